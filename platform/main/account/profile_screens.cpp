/*
 * Builds the profile page and the leaderboard from JSON records and fetches what they show.
 * Entering either view starts a load: a coroutine posts the request, puts the answer or its error
 * into state_ and asks the controller to render. The page builders read state_ without changing
 * it, so one pass draws the loading, failed, empty or filled form from whatever is there. Each
 * load takes a number from its own counter, and its answer is dropped once that counter has moved
 * on or the view has changed.
 */
#include "profile_screens.h"

#include "core/environment.h"
#include "core/protocol/reader.h"
#include "main/account/auth_screens.h"
#include "main/controller.h"
#include "main/flows.h"
#include "main/messaging/contacts.h"
#include "main/views.h"
#include "network/network.h"
#include "ui/lazy_list.h"
#include "ui/shell.h"

#include <QBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

const QColor SHIELD_ACCENT(0x08, 0x7d, 0x73);
const QColor EXIT_ACCENT(0xbd, 0x3b, 0x56);
// A leaderboard row's height before it is built: its 32-pixel avatar.
constexpr int RANK_ROW_ESTIMATE = 32;

// Gives null when the widget has no layout or one that is not a box layout. natural() tests for
// that; the callers that use the result directly rely on ui_.line() rows having a box layout.
QBoxLayout* box_of(QWidget* widget) {
    return qobject_cast<QBoxLayout*>(widget->layout());
}

// A plain container whose children stack in a column `spacing` apart.
QWidget* column(QWidget* parent, int spacing) {
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    Shell::append(parent, column);
    return column;
}

qint64 number(const QJsonObject& record, const QString& key) {
    return Protocol::integer_or(record.value(key));
}

} // namespace

// The callbacks hold a bare `this`, so the pages must not be drawn once this object is gone.
ProfileScreens::ProfileScreens(Controller& main) : Flow(main) {
    main_.add_page(Views::PROFILE, [this] { profile_page(); });
    main_.add_page(Views::LEADERBOARD, [this] { ranking_page(); });
}

// Neither task is awaited here: the page can be drawn at once from the state at hand, and the load
// renders again when its answer is in.
void ProfileScreens::entered(const QString& view) {
    if (view == Views::LEADERBOARD)
        reload_rankings();
    if (view == Views::PROFILE)
        reload_matches();
}

void ProfileScreens::signed_out() {
    // First, so that a leaderboard answer still on its way is dropped.
    ++rank_request_;
    ++matches_request_;
    // Also puts the leaderboard back to offset 0 and clears matches_loaded, so the next account
    // starts on the first page and sees none of the previous one's matches.
    state_ = {};
}

// Adding half the divisor before the division does the rounding: 1 win in 8 is (200 + 8) / 16 =
// 13, from 12.5, and 1 in 3 is (200 + 3) / 6 = 33. No matches must return early, as the divisor
// would be zero.
QString ProfileScreens::win_rate(qint64 wins, qint64 total) {
    if (total <= 0)
        return QStringLiteral("—");
    // In whole numbers, so that an exact half always goes up.
    const qint64 percent = (200 * wins + total) / (2 * total);
    return QStringLiteral("%1%").arg(percent);
}

// The label must already sit in its row, since the stretch is set on the parent's layout. A
// minimum width set afterwards still widens it, and the label is returned so that calls can be
// chained.
QLabel* ProfileScreens::natural(QLabel* text) {
    text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (QWidget* row = text->parentWidget(); row && box_of(row))
        box_of(row)->setStretchFactor(text, 0);
    return text;
}

void ProfileScreens::profile_page() {
    Controller& m = main_;
    const QJsonObject me = m.me();
    ui_.label(ui_.view_page(), QStringLiteral("我的"), 28);
    identity_card(me);
    // These totals come from the controller's state, not from load_matches(), so they are drawn
    // even while the match list is loading or has failed.
    statistics_card(m.state().value(u"online_summary"_qs).toObject());
    recent_matches_card();
    menu_card();
}

QCoro::Task<> ProfileScreens::load_matches() {
    // Numbered before the wait, which makes this the newest load. With loads 4 and 5 both under
    // way, the answer to 4 is dropped even if it comes last.
    const int ticket = ++matches_request_;
    QPointer<ProfileScreens> self = this;
    const Protocol::Matches recent{RECENT_MATCHES};
    const Result<Protocol::MatchList> answer = co_await main_.net()->post(recent);
    // `self` has to be tested first: the object may be destroyed during the wait, and the other
    // two tests read its members.
    if (!self || ticket != matches_request_ || main_.view() != Views::PROFILE)
        co_return;
    // A failure replaces the error text alone. Matches loaded earlier stay, so the card shows the
    // error above the old list; the next success clears it.
    state_.matches_error = answer.error.value_or(QString());
    if (state_.matches_error.isEmpty()) {
        state_.recent_matches = answer.body.matches;
        state_.matches_loaded = true;
    }
    main_.render();
}

// Apart from a draw in "place_timeout", any result other than "win" is worded as a loss. An
// unknown reason gives an empty string, for which match_row() leaves the line out.
QString ProfileScreens::match_reason(const QString& reason, const QString& result) {
    const bool won = result == u"win";
    if (reason == u"destroyed")
        return won ? QStringLiteral("你击落了对方全部 3 架飞机")
                   : QStringLiteral("对方击落了你全部 3 架飞机");
    if (reason == u"timeout")
        return won ? QStringLiteral("对方用完了时间") : QStringLiteral("你用完了时间");
    if (reason == u"place_timeout") {
        if (result == u"draw")
            return QStringLiteral("双方都没有按时布阵");
        return won ? QStringLiteral("对方没有按时布阵") : QStringLiteral("你没有按时布阵");
    }
    return QString();
}

void ProfileScreens::recent_matches_card() {
    QWidget* card = ui_.card(ui_.view_page());
    ui_.label(card, QStringLiteral("最近对局"), 19);
    if (!state_.matches_error.isEmpty())
        ui_.label(card, state_.matches_error, 14, Shell::MUTED);
    const QJsonArray& matches = state_.recent_matches;
    // Not loaded with no error means the first answer is still due. After a failed first load the
    // error label above stands alone, because claiming that there are no matches would be wrong.
    if (!state_.matches_loaded) {
        if (state_.matches_error.isEmpty())
            ui_.label(card, QStringLiteral("正在加载对局记录…"), 15, Shell::MUTED);
        return;
    }
    if (matches.isEmpty()) {
        ui_.label(card, QStringLiteral("还没有对局记录"), 15, Shell::MUTED);
        return;
    }
    // The limit holds here as well as in the request, so a longer answer cannot stretch the card.
    for (qsizetype i = 0; i < matches.size() && i < RECENT_MATCHES; ++i) {
        if (i > 0)
            ui_.divider(card);
        match_row(card, matches[i].toObject());
    }
}

void ProfileScreens::match_row(QWidget* list, const QJsonObject& match) {
    Controller& m = main_;
    QWidget* row = ui_.line(list);
    const QJsonObject opponent = match.value(u"opponent"_qs).toObject();
    ui_.player_avatar(row, opponent, 32);
    QWidget* words = column(row, 1);
    words->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The names column takes the spare width, which pushes the outcome and the time, both kept at
    // their natural width, to the end of the row.
    box_of(row)->setStretchFactor(words, 1);
    const QString nickname = opponent.value(u"nickname"_qs).toString();
    ui_.single_line(words, nickname.isEmpty() ? QStringLiteral("玩家") : nickname, 15);
    const QString result = match.value(u"result"_qs).toString();
    const QString reason = match_reason(match.value(u"reason"_qs).toString(), result);
    if (!reason.isEmpty())
        ui_.single_line(words, reason, 13, Shell::MUTED);
    const bool won = result == u"win";
    // Anything that is neither "win" nor "loss", a missing result included, is shown as a draw.
    const QString outcome = won                 ? QStringLiteral("胜")
                            : result == u"loss" ? QStringLiteral("负")
                                                : QStringLiteral("平");
    natural(ui_.single_line(row, outcome, 16, won ? Shell::BLUE : Shell::MUTED));
    QLabel* when = natural(ui_.single_line(
        row, m.flows().contacts->message_time(number(match, u"ended_at"_qs)), 13, Shell::MUTED));
    // A common minimum width with right alignment lines short times up from row to row; a longer
    // text can still widen its label.
    when->setMinimumWidth(38);
    when->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void ProfileScreens::identity_card(const QJsonObject& me) {
    QWidget* card = ui_.card(ui_.view_page(), Shell::WHITE, 0, 22, 0);
    QWidget* banner = ui_.art_card(card, 118);
    QWidget* row = ui_.line(banner);
    box_of(row)->setSpacing(14);
    ui_.player_avatar(row, me, 58);
    QWidget* names = column(row, 2);
    names->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    box_of(row)->setStretchFactor(names, 1);
    box_of(row)->setAlignment(names, Qt::AlignVCenter);
    ui_.single_line(names, me.value(u"nickname"_qs).toString(), 24, Shell::WHITE);
    QWidget* id_row = ui_.line(names);
    box_of(id_row)->setSpacing(2);
    const QString short_id = me.value(u"short_id"_qs).toString();
    // At its natural width the ID does not take up the row's free space ahead of the copy button.
    natural(ui_.single_line(id_row, u"ID  "_qs + short_id, 14, Shell::WHITE));
    ui_.copy_id_button(id_row, short_id);

    auto* footer = new QWidget(card);
    auto* footer_layout = new QHBoxLayout(footer);
    footer_layout->setContentsMargins(15, 8, 15, 8);
    footer_layout->setSpacing(10);
    footer_layout->addStretch(0);
    Shell::append(card, footer);
    const QString username = me.value(u"username"_qs).toString();
    QLabel* account = ui_.single_line(footer, u"账号  "_qs + username, 14, Shell::MUTED);
    // A tooltip needs a hovering pointer, so it is set off mobile only.
    if (!ui_.mobile())
        account->setToolTip(username);
    QPushButton* edit = ui_.button(footer, QStringLiteral("编辑资料"),
                                   Action(this, [this] { main_.go(Views::EDIT); }));
    edit->setFont(ui_.theme().font(14));
}

// The total is the sum of the three counts, so draws lower the win rate: 5 wins, 3 losses and 2
// draws make 10 matches at 50%.
void ProfileScreens::statistics_card(const QJsonObject& summary) {
    const qint64 wins = number(summary, u"wins"_qs);
    const qint64 losses = number(summary, u"losses"_qs);
    const qint64 draws = number(summary, u"draws"_qs);
    QWidget* card = ui_.card(ui_.view_page());
    ui_.label(card, QStringLiteral("联机战绩"), 19);
    stat_line(card, wins + losses + draws, wins, number(summary, u"best_streak"_qs));
    ui_.label(card, QStringLiteral("%1 胜\u3000%2 负\u3000%3 和").arg(wins).arg(losses).arg(draws),
              14, Shell::MUTED);
}

void ProfileScreens::stat_line(QWidget* parent, qint64 total, qint64 wins, qint64 best) {
    QWidget* row = ui_.line(parent);
    // Without matches the middle figure is the dash from win_rate(), while the outer two remain
    // plain numbers.
    const std::pair<QString, QString> figures[] = {
        {QString::number(total), QStringLiteral("对局场次")},
        {win_rate(wins, total), QStringLiteral("胜率")},
        {QString::number(best), QStringLiteral("最高连胜")}};
    for (const auto& [value, caption] : figures) {
        auto* figure = new QWidget(row);
        auto* layout = new QVBoxLayout(figure);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(1);
        // Ignored: the three columns share the row by their stretch alone.
        figure->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        Shell::append(row, figure);
        ui_.single_line(figure, value, 27, Shell::BLUE)->setAlignment(Qt::AlignCenter);
        ui_.single_line(figure, caption, 13, Shell::MUTED)->setAlignment(Qt::AlignCenter);
    }
}

void ProfileScreens::menu_card() {
    QWidget* card = ui_.card(ui_.view_page(), Shell::WHITE, 8, 18, 0);
    ui_.menu_action(card, QStringLiteral("通用设置"), QStringLiteral("settings"), Shell::BLUE,
                    Action(this, [this] { main_.go(Views::SETTINGS); }));
    ui_.divider(card);
    ui_.menu_action(card, QStringLiteral("修改密码"), QStringLiteral("shield"), SHIELD_ACCENT,
                    Action(this, [this] { main_.go(Views::PASSWORD); }));
    ui_.divider(card);
    // The auth flow carries out the sign-out; this class just drops its own data in signed_out().
    ui_.menu_action(card, QStringLiteral("退出登录"), QStringLiteral("exit"), EXIT_ACCENT,
                    Action(this, [this] { main_.flows().auth->sign_out(); }));
}

// Works like load_matches(), but with a counter of its own, so loading one list never cancels the
// other.
QCoro::Task<> ProfileScreens::load_rankings(int offset) {
    const int ticket = ++rank_request_;
    QPointer<ProfileScreens> self = this;
    const auto page = Protocol::Leaderboard{offset};
    const Result<Protocol::Record> answer = co_await main_.net()->post(page);
    if (!self || ticket != rank_request_ || main_.view() != Views::LEADERBOARD)
        co_return;
    // After a failure rank_data and rank_offset both keep describing the page on screen, so a
    // refresh asks for that page again, not for the one that failed to load.
    state_.rank_error = answer.error.value_or(QString());
    if (state_.rank_error.isEmpty()) {
        state_.rank_data = answer.response().to_json();
        // Only a change of page scrolls to the top; a refresh keeps the reader's place. The
        // comparison needs the old offset, so it has to come before the assignment below.
        if (QScrollBar* bar = ui_.page_scroll_bar(); bar && state_.rank_offset != offset)
            bar->setValue(0);
        state_.rank_offset = offset;
    }
    main_.render();
}

void ProfileScreens::ranking_page() {
    ui_.set_heading(QStringLiteral("排行榜"));
    QWidget* title = ui_.line(ui_.view_page());
    ui_.single_line(title, QStringLiteral("全服胜场榜"), 23);
    ui_.button(title, QStringLiteral("刷新"), Action(this, [this] { reload_rankings(); }));
    ui_.label(ui_.view_page(), QStringLiteral("累计胜场优先，胜场相同按胜率排名。"), 14,
              Shell::MUTED);
    if (!state_.rank_error.isEmpty())
        ui_.label(ui_.view_page(), state_.rank_error, 14, Shell::MUTED);
    const QJsonObject& data = state_.rank_data;
    // Empty until a load succeeds. Later failures find data here, so the error is shown above the
    // last good page.
    if (data.isEmpty()) {
        if (state_.rank_error.isEmpty())
            ui_.label(ui_.view_page(), QStringLiteral("正在加载排名…"), 15, Shell::MUTED);
        return;
    }
    own_rank_card(data.value(u"mine"_qs).toObject());
    ranking_list(data.value(u"players"_qs).toArray());
    const bool has_more = data.value(u"has_more"_qs).toBool();
    // A later page keeps the row even when nothing follows it, as it holds the way back. A single
    // page has no row.
    if (state_.rank_offset > 0 || has_more)
        paging_row(has_more);
}

void ProfileScreens::own_rank_card(const QJsonObject& mine) {
    QWidget* card = ui_.card(ui_.view_page(), Shell::TINT, 14, 14, 4);
    ui_.label(card, QStringLiteral("我的排名"), 14, Shell::BLUE);
    // An answer without "mine" arrives here as an empty object and is read as not ranked yet.
    if (mine.isEmpty()) {
        ui_.label(card, QStringLiteral("完成首场有效联机对局后上榜"), 16);
        return;
    }
    ui_.label(card,
              QStringLiteral("第 %1 名\u3000·\u3000%2 胜 / %3 场")
                  .arg(number(mine, u"position"_qs))
                  .arg(number(mine, u"wins"_qs))
                  .arg(number(mine, u"total"_qs)),
              18);
}

void ProfileScreens::ranking_list(const QJsonArray& players) {
    QWidget* list = ui_.card(ui_.view_page(), Shell::WHITE, 12, 14, 5);
    if (players.isEmpty()) {
        ui_.label(list, QStringLiteral("本页暂无上榜玩家"), 15, Shell::MUTED);
        return;
    }
    QList<LazyList::Row> rows;
    // Room for a divider per player, one more than needed: 30 players give 59 rows.
    rows.reserve(players.size() * 2);
    for (qsizetype i = 0; i < players.size(); ++i) {
        // The builder below captures this entry by value, because it may run after this function
        // has returned.
        const QJsonObject entry = players[i].toObject();
        // The index keeps keys distinct even if an id is missing or repeated, and toVariant()
        // accepts an id sent as a number or as a string. A player who moves to another place gets
        // a new key.
        const QString key = u"ranking|%1|"_qs.arg(i) + entry.value(u"id"_qs).toVariant().toString();
        if (i > 0)
            rows.append({key + u"|divider"_qs,
                         {},
                         {},
                         [this](QWidget* parent) { return ui_.divider(parent); },
                         1});
        // A row shows its entry alone: an unchanged one keeps its control.
        rows.append({key,
                     entry,
                     {},
                     [this, entry](QWidget* parent) { return ranking_row(parent, entry); },
                     RANK_ROW_ESTIMATE});
    }
    ui_.lazy_list(list, u"rankings"_qs)->show_rows(std::move(rows));
}

QWidget* ProfileScreens::ranking_row(QWidget* list, const QJsonObject& entry) {
    QWidget* row = ui_.line(list);
    // The place comes from the entry, not from its index in the list, so the numbering carries on
    // across pages and the blue of the first three appears just where they are listed.
    const qint64 position = number(entry, u"position"_qs);
    QLabel* place = ui_.single_line(row, QString::number(position), 16,
                                    position <= 3 ? Shell::BLUE : Shell::MUTED);
    place->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The minimum width keeps the avatars aligned below one another for short and longer place
    // numbers.
    place->setMinimumWidth(34);
    box_of(row)->setStretchFactor(place, 0);
    ui_.player_avatar(row, entry, 32);
    ui_.single_line(row, entry.value(u"nickname"_qs).toString(), 15);
    const qint64 wins = number(entry, u"wins"_qs);
    natural(ui_.single_line(row, QStringLiteral("%1 胜").arg(wins), 15));
    QLabel* rate =
        natural(ui_.single_line(row, win_rate(wins, number(entry, u"total"_qs)), 13, Shell::MUTED));
    rate->setMinimumWidth(38);
    rate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return row;
}

void ProfileScreens::paging_row(bool has_more) {
    QWidget* row = ui_.line(ui_.view_page());
    // Copied into the buttons, so that they lead to the neighbours of the page they were drawn
    // with, even if the state changes before a click.
    const int offset = state_.rank_offset;
    ui_.button(row, QStringLiteral("上一页"),
               Action(this, [this, offset] { load_rankings(offset - RANK_PAGE_SIZE); }))
        ->setEnabled(offset > 0);
    // Whole-number division turns the offset into a page counted from 1: offset 60 with 30 per
    // page is 1 + 2 = 3.
    ui_.single_line(row, QStringLiteral("第 %1 页").arg(1 + offset / RANK_PAGE_SIZE), 14,
                    Shell::MUTED)
        ->setAlignment(Qt::AlignCenter);
    ui_.button(row, QStringLiteral("下一页"),
               Action(this, [this, offset] { load_rankings(offset + RANK_PAGE_SIZE); }))
        ->setEnabled(has_more);
}
