/*
 * Draws the home view, which is the game catalog above a card for creating, joining or returning
 * to a room, and carries out what its buttons start. A game's status text serves as both the
 * caption of its button and the key that picks the action: download, activate and configure, or
 * just show the text. The page is thrown away on each redraw, so the typed room code and the
 * running download are kept in state_, outside the widgets. Network and package work runs in
 * coroutines that check whether this object still exists before they touch it again.
 */
#include "home_screen.h"

#include "core/environment.h"
#include "core/protocol/reader.h"
#include "main/catalog_check.h"
#include "main/controller.h"
#include "main/flows.h"
#include "main/rooms/join_flow.h"
#include "main/rooms/room_rules.h"
#include "main/views.h"
#include "network/network.h"
#include "packages/packages.h"
#include "ui/rounded_picture.h"
#include "ui/shell.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// A cover whose height follows its width at 1.65 to 1.
class CoverFrame : public QWidget {
public:
    explicit CoverFrame(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    static constexpr double RATIO = 1.65;
    bool hasHeightForWidth() const override { return true; }
    // A width of 160 gives 160 / 1.65 = 96.97, rounded to 97, which is the size game_card() asks
    // of the cover. A width of 320 gives 194.
    int heightForWidth(int width) const override { return qRound(width / RATIO); }
    QSize sizeHint() const override { return QSize(160, heightForWidth(160)); }
    QSize minimumSizeHint() const override { return QSize(40, heightForWidth(40)); }

    // Laid out by hand: a layout inside would answer for the height instead.
    void hold(QWidget* picture) {
        delete layout();
        // Any size limits the picture came with are lifted, since they would clamp the geometry
        // set here and on each resize.
        picture->setMinimumSize(1, 1);
        picture->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        picture->setGeometry(rect());
        picture_ = picture;
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // The picture may be deleted before the frame, in which case the pointer is null.
        if (picture_)
            picture_->setGeometry(rect());
    }

private:
    QPointer<QWidget> picture_;
};

int max_players(const QJsonObject& game) {
    // A game that does not state its number of players counts as one for 2.
    return int(Protocol::integer_or(game.value(u"max_players"_qs), 2));
}

bool is_room_code(const QString& code) {
    // The code stays text, so leading zeros survive: "0420" is valid, "420" is not.
    static const QRegularExpression four_digits(u"^[0-9]{4}$"_qs);
    return four_digits.match(code).hasMatch();
}

} // namespace

HomeScreen::HomeScreen(Controller& main) : Flow(main) {
    main_.add_page(Views::HOME, [this] { home_page(); });
    connect(main_.packs(), &Packages::progress, this, [this](const QString& game, int percent) {
        // Progress of a game other than the one on display is ignored, and so is progress that
        // comes once the label is gone.
        if (game == state_.download_id && state_.download_label)
            state_.download_label->setText(u"正在下载  %1%"_qs.arg(percent));
    });
}

void HomeScreen::stretch(QPushButton* button) {
    // Only the horizontal policy changes. The stretch factor is set only if the parent has a box
    // layout.
    button->setSizePolicy(QSizePolicy::Expanding, button->sizePolicy().verticalPolicy());
    if (QWidget* row = button->parentWidget())
        if (auto* box = qobject_cast<QBoxLayout*>(row->layout()))
            box->setStretchFactor(button, 1);
}

void HomeScreen::home_page() {
    catalog_cards(true);
    room_card();
}

// The interactive flag only decides whether game cards get a button. The refresh button of an
// empty catalog is there either way.
void HomeScreen::catalog_cards(bool interactive) {
    Controller& m = main_;
    ui_.label(ui_.view_page(), u"游戏"_qs, 20);
    const QJsonArray games = m.packs()->catalog.value(u"games"_qs).toArray();
    if (games.isEmpty()) {
        QWidget* empty = ui_.card(ui_.view_page());
        // A wholly empty catalog means there is none to show, whereas one with an empty game list
        // is reported as having no published games.
        ui_.label(empty, m.packs()->catalog.isEmpty() ? u"目录暂不可用"_qs : u"暂无已发布游戏"_qs,
                  16, Shell::MUTED);
        ui_.button(empty, u"刷新目录"_qs, Action(this, [this] { refresh_catalog(); }));
        return;
    }
    auto* grid = new QWidget(ui_.view_page());
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Equal stretch keeps both columns the same width whatever the cards contain.
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    Shell::append(ui_.view_page(), grid);
    for (qsizetype i = 0; i < games.size(); ++i) {
        auto* cell = new QWidget(grid);
        // Cards fill the grid row by row, so the fourth (i = 3) lands in row 1, column 1. Top
        // alignment keeps a shorter card from being stretched to its neighbour's height.
        layout->addWidget(cell, int(i / 2), int(i % 2), Qt::AlignTop);
        game_card(cell, games[i].toObject(), interactive);
    }
    // One game keeps its card at half width.
    if (games.size() == 1)
        layout->addWidget(new QWidget(grid), 0, 1);
}

void HomeScreen::game_card(QWidget* parent, const QJsonObject& game, bool interactive) {
    Controller& m = main_;
    QWidget* card = ui_.card(parent, Shell::WHITE, 12, 18, 8);
    auto* frame = new CoverFrame(card);
    Shell::append(card, frame);
    frame->hold(ui_.game_cover(frame, game, QSize(160, 97)));
    const QString id = game.value(u"id"_qs).toString();
    const QString name = game.value(u"name"_qs).toString();
    ui_.text_pair(card, name.isEmpty() ? id : name, u"%1 人联机"_qs.arg(max_players(game)), 18, 13);
    if (!interactive)
        return;
    // game_action() compares this text with its own literals, so a changed wording in the package
    // status must be changed there too. The press acts on the status that was drawn, not on a
    // newer one.
    const QString label = m.packs()->status(id);
    ui_.button(card, label, Action(this, [this, id, label] { game_action(id, label); }),
               label == u"进入")
        ->setAccessibleName(label + u' ' + (name.isEmpty() ? id : name));
}

QCoro::Task<> HomeScreen::refresh_catalog() {
    QPointer<HomeScreen> self = this;
    co_await main_.flows().catalog->load_catalog();
    // Only the offline view is redrawn from here, and only if it is still showing after the wait.
    if (self && main_.view() == Views::OFFLINE)
        main_.render();
}

void HomeScreen::room_card() {
    Controller& m = main_;
    QWidget* card = ui_.card(ui_.view_page());
    const QJsonObject room = m.room();
    if (!room.isEmpty()) {
        // Once the user is in a room the typed code has served its purpose and must not reappear
        // after leaving.
        state_.typed_code.clear();
        ui_.label(card, u"房号  "_qs + room.value(u"code"_qs).toString(), 20);
        ui_.button(card, u"返回等待房"_qs, Action(this, [this] { main_.go(Views::ROOM); }), true);
        return;
    }
    QWidget* title = ui_.line(card);
    QLabel* heading = ui_.label(title, u"好友房"_qs, 20);
    heading->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (auto* box = qobject_cast<QBoxLayout*>(title->layout()))
        box->setStretchFactor(heading, 1);
    // An empty game makes a room with no game chosen yet.
    ui_.button(title, u"创建房间"_qs, Action(this, [this] { create_room({}); }));

    QWidget* join = ui_.line(card);
    // The join button's action holds this guarded pointer, so a press handled after the field is
    // gone does nothing.
    QPointer<QLineEdit> code = ui_.field(join, u"四位房号"_qs, 4);
    code->setInputMethodHints(Qt::ImhDigitsOnly);
    // A redraw, after a refused join for one, keeps what the user typed.
    code->setText(state_.typed_code);
    // Connected after the text is restored, so only later changes are written back.
    connect(code, &QLineEdit::textChanged, this,
            [this](const QString& text) { state_.typed_code = text; });
    code->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (auto* box = qobject_cast<QBoxLayout*>(join->layout()))
        box->setStretchFactor(code, 1);
    ui_.button(join, u"加入"_qs,
               Action(this,
                      [this, code] {
                          if (code)
                              join_by_code(code->text());
                      }),
               true);

    // These buttons appear only while an earlier join is still unfinished.
    if (main_.flows().join->has_pending()) {
        QWidget* pending = ui_.line(card);
        ui_.button(pending, u"继续上次入房"_qs,
                   Action(this, [this] { main_.flows().join->resume_join(); }));
        // Forgetting the join redraws home.
        ui_.button(pending, u"取消上次入房"_qs,
                   Action(this, [this] { main_.flows().join->forget_join(); }));
    }
}

QCoro::Task<> HomeScreen::join_by_code(QString code) {
    Controller& m = main_;
    // The field limits the length and the hint only suggests a digit keyboard, so short or
    // non-digit input is turned away here, before any request.
    if (!is_room_code(code)) {
        ui_.tell(u"请输入四位数字房号"_qs);
        co_return;
    }
    QPointer<HomeScreen> self = this;
    const auto lookup = Protocol::Lookup{code};
    const Result<Protocol::RoomRef> info = co_await m.net()->post(lookup);
    if (!self || m.failed(info))
        co_return;
    // The lookup only finds the room. Entering it is left to the join flow.
    m.flows().join->begin_join(info.body.record, 0);
}

void HomeScreen::show_download(const QString& id) {
    // The id ties the label and the cancel button to this download. A later call overwrites all
    // three, and download_game() relies on that to see whether the line is still its own.
    state_.download_id = id;
    state_.download_label = ui_.label(ui_.view_page(), u"正在下载…"_qs, 14, Shell::MUTED);
    state_.download_cancel = ui_.button(ui_.view_page(), u"取消下载"_qs,
                                        Action(this, [this, id] { main_.packs()->cancel(id); }));
}

QCoro::Task<QString> HomeScreen::download_game(QString id) {
    Controller& m = main_;
    show_download(id);
    QPointer<HomeScreen> self = this;
    const QString error = co_await m.packs()->install(id);
    // The caller is still waiting for a result, so the error is handed back even when this object
    // is gone.
    if (!self)
        co_return error;
    // Unless another download took the line over meanwhile.
    if (state_.download_id == id) {
        // Either widget may already have gone with a redrawn page.
        for (QWidget* shown : {static_cast<QWidget*>(state_.download_label.data()),
                               static_cast<QWidget*>(state_.download_cancel.data())})
            if (shown) {
                shown->hide();
                shown->deleteLater();
            }
        state_ = {};
    }
    if (error.isEmpty()) {
        ui_.sound(u"download_done"_qs);
        // The id stands in for a package without a name.
        const QString name = m.packs()->installed(id).value(u"name"_qs).toString(id);
        ui_.announce(name + u" 下载完成"_qs);
    }
    co_return error;
}

QCoro::Task<> HomeScreen::game_action(QString id, QString action) {
    Controller& m = main_;
    if (action == u"下载" || action == u"更新") {
        QPointer<HomeScreen> self = this;
        const QString error = co_await download_game(id);
        if (!self)
            co_return;
        // Redrawn after a failure as well as a success, so the card's button shows the game's
        // present status.
        m.render();
        ui_.tell(error);
    } else if (action == u"进入") {
        // The package has to be active before its options are read. If activation fails no room is
        // made and the reason is shown.
        const QString error = m.packs()->activate(id);
        if (error.isEmpty())
            choose_config(m.packs()->installed(id));
        else
            ui_.tell(error);
    } else if (action == u"重启生效") {
        ui_.tell(u"新版已下载，重新打开Zorvik即可激活"_qs);
    } else {
        // Any other status has no action of its own, so its text is the whole answer.
        ui_.tell(action);
    }
}

void HomeScreen::choose_config(const QJsonObject& game, const QString& room_id) {
    // With no options to choose and no existing room, the settings view is skipped and the room is
    // created at once.
    if (game.value(u"room_options"_qs).toArray().isEmpty() && room_id.isEmpty()) {
        create_room(game);
        return;
    }
    // Editing an existing room starts from its present settings, a new room from none.
    const QJsonObject values =
        room_id.isEmpty() ? QJsonObject() : main_.room().value(u"game_config"_qs).toObject();
    // The rules flow is given its game and values before the view that presents them is opened.
    main_.flows().rules->edit(game, room_id, values);
    main_.go(Views::CONFIGURE);
}

QCoro::Task<> HomeScreen::create_room(QJsonObject game, QJsonObject values) {
    Controller& m = main_;
    Protocol::Create room;
    room.game_id = game.value(u"id"_qs).toString();
    // A game without a rules version sends an empty text, because an undefined value would drop
    // out of the JSON.
    room.rules = game.contains(u"rules_version"_qs) ? game.value(u"rules_version"_qs)
                                                    : QJsonValue(QString());
    room.platform_version = Packages::PLATFORM;
    room.payload = values;
    QPointer<HomeScreen> self = this;
    const Result<Protocol::RoomRef> created = co_await m.net()->post(room);
    if (!self || m.failed(created))
        co_return;
    // The sync comes before the change of view so that the room view has the new room's state to
    // draw from.
    co_await m.sync();
    if (self)
        m.go(Views::ROOM);
}
