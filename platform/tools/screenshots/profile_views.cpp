/*
 * Brings the profile pages into the state they are pictured in. profile_view_target names the page
 * to open for a shot, and stage_profile_view then works on that page, so the two must agree on the
 * shot names. Lists get made-up data in the profile flow's state, followed by render(); the
 * editor, crop and dialog shots go through the flows' own calls or a button click. A settle comes
 * before anything is scrolled or zoomed, because scroll ranges and sizes depend on a finished
 * layout.
 */
#include "profile_views.h"
#include "staging.h"

#include "avatar_crop/avatar_crop.h"
#include "main/account/auth_screens.h"
#include "main/account/crop_page.h"
#include "main/account/profile_editor.h"
#include "main/account/profile_screens.h"
#include "main/main.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>

namespace {

// ranking() wraps around this list, so place 31 has the first name again, but recent_matches()
// indexes it directly: its opponent numbers must stay below the list's size.
const QStringList NICKNAMES = {
    u"阿泽"_qs, u"Mia"_qs,      u"小安"_qs,       u"飞行员老王"_qs, u"Kenji"_qs, u"糖糖"_qs,
    u"北风"_qs, u"Lucas"_qs,    u"一只小熊猫"_qs, u"Nora"_qs,       u"海盐"_qs,  u"阿杰"_qs,
    u"Ivy"_qs,  u"晴天"_qs,     u"Omar"_qs,       u"豆豆"_qs,       u"Sofia"_qs, u"老周"_qs,
    u"青柠"_qs, u"Theo"_qs,     u"星河"_qs,       u"木子"_qs,       u"Ada"_qs,   u"小鱼干"_qs,
    u"Ravi"_qs, u"橘子汽水"_qs, u"阿宁"_qs,       u"Hugo"_qs,       u"夏天"_qs,  u"一路向北"_qs};

// One page of a believable ranking: wins fall as the position grows.
QJsonObject ranking(int offset) {
    QJsonArray players;
    for (int i = 0; i < ProfileScreens::RANK_PAGE_SIZE; ++i) {
        const int position = offset + i + 1;
        // Wins drop by one per place and stay at 1 from place 63 on. The total is never below the
        // wins: place 1 has 63 wins in 63 + 7 + 3 = 73 games, and place 4 has 60 in 60 + 28 % 23 +
        // 0 = 65.
        const int wins = std::max(1, 64 - position);
        const int total = wins + (position * 7) % 23 + (position == 4 ? 0 : 3);
        players.append(QJsonObject{{u"position"_qs, position},
                                   {u"id"_qs, 100 + position},
                                   {u"nickname"_qs, NICKNAMES[(position - 1) % NICKNAMES.size()]},
                                   {u"avatar"_qs, (position - 1) % 8 + 1},
                                   {u"avatar_hash"_qs, QString()},
                                   {u"wins"_qs, wins},
                                   {u"total"_qs, total}});
    }
    return {{u"mine"_qs, QJsonObject{{u"position"_qs, 17}, {u"wins"_qs, 12}, {u"total"_qs, 20}}},
            {u"players"_qs, players},
            {u"has_more"_qs, true}};
}

// Five matches of the last days, newest first, against a few friends.
QJsonArray recent_matches() {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The age in seconds also serves as match_id, so no two matches may have the same age. 26 *
    // 3600 puts the second one just over a day back.
    const struct {
        const char* result;
        const char* reason;
        int opponent;
        qint64 ago;
    } played[] = {{"win", "destroyed", 0, 1800},
                  {"loss", "timeout", 3, 26 * 3600},
                  {"win", "timeout", 5, 2 * 86400},
                  {"draw", "place_timeout", 0, 3 * 86400},
                  {"loss", "destroyed", 9, 5 * 86400}};
    QJsonArray matches;
    for (const auto& match : played)
        matches.append(
            QJsonObject{{u"match_id"_qs, QString::number(match.ago)},
                        {u"game_id"_qs, u"bomb_plane"_qs},
                        {u"result"_qs, QString::fromLatin1(match.result)},
                        {u"reason"_qs, QString::fromLatin1(match.reason)},
                        {u"ended_at"_qs, now - match.ago},
                        {u"opponent"_qs, QJsonObject{{u"id"_qs, 200 + match.opponent},
                                                     {u"nickname"_qs, NICKNAMES[match.opponent]},
                                                     {u"avatar"_qs, match.opponent % 8 + 1},
                                                     {u"avatar_hash"_qs, QString()}}}});
    return matches;
}

// A landscape "photo": sky, sun, hills and a lake, wider than it is tall so
// that the crop view has something to pan along.
QImage sample_photo() {
    QImage photo(1800, 1200, QImage::Format_RGBA8888);
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 760);
    sky.setColorAt(0, QColor(0x2b, 0x4c, 0x9b));
    sky.setColorAt(0.6, QColor(0xf2, 0x9e, 0x6b));
    sky.setColorAt(1, QColor(0xfb, 0xd3, 0x8a));
    painter.fillRect(photo.rect(), sky);
    QRadialGradient sun(QPointF(1180, 560), 170);
    sun.setColorAt(0, QColor(0xff, 0xf4, 0xc9));
    sun.setColorAt(0.55, QColor(0xff, 0xd2, 0x7a));
    // The same colour with alpha 0: a gradient's last colour continues past its radius, so filling
    // the whole photo leaves the sky beyond the sun untouched.
    sun.setColorAt(1, QColor(0xff, 0xd2, 0x7a, 0));
    painter.fillRect(photo.rect(), sun);
    // A ridge is two added sine waves, closed along the bottom edge. y grows downwards, so the
    // line stays between base - 1.3 * height and base + 0.3 * height, for the first ridge between
    // 466 and 754. The step of 30 divides 1800, so the last point lies on the right edge.
    const auto hills = [&](int base, int height, int phase, QColor color) {
        QPainterPath path(QPointF(0, 1200));
        for (int x = 0; x <= 1800; x += 30)
            path.lineTo(x, base - height * (0.5 + 0.5 * std::sin((x + phase) / 260.0)) -
                               height * 0.3 * std::sin((x + phase) / 97.0));
        path.lineTo(1800, 1200);
        painter.fillPath(path, color);
    };
    hills(700, 180, 0, QColor(0x6b, 0x5a, 0x8e));
    hills(780, 140, 400, QColor(0x3f, 0x4a, 0x7a));
    QLinearGradient lake(0, 820, 0, 1200);
    lake.setColorAt(0, QColor(0xe8, 0x9f, 0x7c));
    lake.setColorAt(1, QColor(0x24, 0x33, 0x62));
    // Painting order is depth: the lake covers the feet of the two ridges behind it, and the last
    // ridge is drawn over the lake.
    painter.fillRect(QRect(0, 820, 1800, 380), lake);
    hills(900, 90, 900, QColor(0x1d, 0x2a, 0x45));
    return photo;
}

ProfileEditor& editor(Main& main) {
    return *main.flows().editor;
}

void show_portrait(Main& main) {
    const QImage photo = sample_photo();
    editor(main).apply_crop(photo, QRect(780, 300, 700, 700));
    // waitForDone() blocks this thread, so anything the pool posts back to it can only be handled
    // in the settle that follows; the other order could picture the page too early.
    QThreadPool::globalInstance()->waitForDone();
    Staging::settle(50);
}

void show_crop(Main& main, bool zoomed) {
    editor(main).open_crop(sample_photo(), QRect(), {});
    // The gestures below are in screen pixels: the control must have its size.
    main.shell().shell_inset->layout()->activate();
    Staging::settle(100);
    AvatarCrop* canvas = editor(main).crop_page().canvas();
    if (zoomed && canvas) {
        canvas->slider_zoom(2.4);
        const QPointF middle = canvas->frame().center();
        // The zoom is read back after slider_zoom and passed on unchanged, so this step only pans,
        // 60 pixels left and 25 down.
        canvas->transform_photo(canvas->zoom(), middle, middle + QPointF(-60, 25));
    }
}

} // namespace

// Leaderboard and crop shots are matched by prefix, so a new variant of either needs no change
// here. A name that matches no case is taken to be the page itself.
QString profile_view_target(const QString& shot) {
    if (shot.startsWith(u"leaderboard"))
        return QStringLiteral("leaderboard");
    if (shot == u"profile-matches")
        return QStringLiteral("profile");
    if (shot == u"edit-portrait" || shot == u"edit-file-dialog" || shot.startsWith(u"crop"))
        return QStringLiteral("edit");
    if (shot == u"confirm")
        return QStringLiteral("profile");
    return shot;
}

void stage_profile_view(Main& main, const QString& shot) {
    if (shot.startsWith(u"leaderboard")) {
        const int offset = shot == u"leaderboard-2" ? ProfileScreens::RANK_PAGE_SIZE : 0;
        ProfileScreens::State& state = main.flows().profile->state();
        state.rank_offset = offset;
        state.rank_data = ranking(offset);
        state.rank_error.clear();
        main.render();
        // The second page is pictured at its end, with the paging row.
        if (offset > 0) {
            Staging::settle(100);
            QScrollBar* bar = main.shell().scroller->verticalScrollBar();
            bar->setValue(bar->maximum());
        }
    } else if (shot == u"profile-matches") {
        ProfileScreens::State& state = main.flows().profile->state();
        // List, error and loaded flag are set together before render(), so the page is not drawn
        // from a mix of old and new values.
        state.recent_matches = recent_matches();
        state.matches_error.clear();
        state.matches_loaded = true;
        main.render();
        Staging::settle(100);
        QScrollBar* bar = main.shell().scroller->verticalScrollBar();
        bar->setValue(bar->maximum());
    } else if (shot == u"edit-portrait") {
        show_portrait(main);
    } else if (shot == u"edit-file-dialog") {
        // The button is found by its visible text, so a changed label would leave the dialog
        // closed without any error.
        for (auto* button : main.shell().page->findChildren<QPushButton*>())
            if (button->text() == u"上传头像")
                button->click();
    } else if (shot == u"confirm") {
        main.flows().auth->sign_out();
    } else if (shot.startsWith(u"crop")) {
        show_crop(main, shot == u"crop-zoomed");
    }
}
