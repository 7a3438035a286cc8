/*
 * Builds the conversation list, the player search page and one chat's settings page, and carries
 * out the friend operations started from them. The pages are drawn from the controller's contacts
 * and from the search text and results kept here, so a new render can rebuild them without asking
 * the server. Button actions start coroutines; those that still use this object after their wait
 * first check that it exists. Opening a conversation hands over to ChatThread, which loads the
 * messages. Id 0 means the system channel throughout, which has no entry among the contacts.
 */
#include "contacts.h"

#include "core/clock.h"
#include "core/environment.h"
#include "core/protocol/reader.h"
#include "main/controller.h"
#include "main/flows.h"
#include "main/messaging/chat_thread.h"
#include "main/views.h"
#include "network/network.h"
#include "ui/icons.h"
#include "ui/kit_button.h"
#include "ui/kit_label.h"
#include "ui/kit_panel.h"
#include "ui/lazy_list.h"
#include "ui/rounded_picture.h"
#include "ui/shell.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>

using namespace Views;

namespace {

// Also colours the caption of the delete button on the settings page.
const QColor BADGE_RED(0xe5, 0x3e, 0x4a);
// Row heights derive from this: 46 plus 8 pixels of margin above and below gives 62, used both in
// list_row and as the minimum height in conversation_row. The two must change together.
constexpr int ROW_AVATAR = 46;
// The divider between friends starts past the avatar column.
constexpr int DIVIDER_INDENT = ROW_AVATAR + 22;

qint64 id_of(const QJsonObject& record) {
    return Protocol::integer_or(record.value(u"id"_qs));
}

void paint_text(KitLabel* label, const QColor& color) {
    label->set_color(color);
}

// Counts up to 99 are written out, 100 and more become "99+". The caller makes no badge for zero
// or less.
QString badge_text(qint64 unread) {
    return unread >= 100 ? u"99+"_qs : QString::number(unread);
}

} // namespace

// The builders hold a bare pointer to this object, so none of them may run once it is gone.
Contacts::Contacts(Controller& main) : Flow(main) {
    main_.add_page(MESSAGES, [this] { messages_page(); });
    main_.add_page(FIND, [this] { find_page(); });
    main_.add_page(CHAT_SETTINGS, [this] { chat_settings_page(); });
}

// Gives HH:MM for a stamp of the current day, month/day for another day and an empty text for a
// stamp of zero or less. Both times are UTC seconds; the offset is added to each so that the day
// changes at local midnight.
QString Contacts::message_time(qint64 stamp, qint64 now, int offset_seconds) {
    if (stamp <= 0)
        return {};
    // Day arithmetic on the shifted seconds, as a date in UTC would do: the
    // list asks for a time text per row.
    constexpr qint64 DAY = 86400;
    // QDate counts in Julian days, and this is the one of 1 January 1970, so day 0 gives 1/1.
    constexpr qint64 UNIX_EPOCH_JULIAN_DAY = 2440588;
    // With an offset of 28800, stamp 57600 (16:00 UTC) becomes 86400, the first second of day 1.
    const qint64 local = stamp + offset_seconds;
    // Rounds down also below zero, which a small stamp with a negative offset can reach. Plain
    // division would cut -1 / 86400 to 0 and count the last second of 1969 as 1 January; this form
    // gives -(86400 / 86400) = -1.
    const qint64 day = local >= 0 ? local / DAY : -((-local + DAY - 1) / DAY);
    const qint64 shifted_now = now + offset_seconds;
    const qint64 today = shifted_now >= 0 ? shifted_now / DAY : -((-shifted_now + DAY - 1) / DAY);
    if (day == today) {
        // Because the day was rounded down, this lies between 0 and 86399. For example 45000 gives
        // hour 12 and minute 750 % 60 = 30, shown as 12:30.
        const qint64 seconds = local - day * DAY;
        return QString::asprintf("%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60));
    }
    // Later days than today come here too. Neither padding nor year is written: day 1 reads 1/2.
    const QDate date = QDate::fromJulianDay(day + UNIX_EPOCH_JULIAN_DAY);
    return QString::asprintf("%d/%d", date.month(), date.day());
}

int Contacts::time_zone_offset() const {
    // The offset in force now serves every stamp.
    return QTimeZone::systemTimeZone().offsetFromUtc(
        QDateTime::fromSecsSinceEpoch(main_.env().clock->unix_seconds()));
}

// Asks the system for the time zone on each call; a caller with many rows should fetch the offset
// once, as messages_page does.
QString Contacts::message_time(qint64 stamp) const {
    return message_time(stamp, main_.env().clock->unix_seconds(), time_zone_offset());
}

// Friend requests go above the list. The list itself holds the system channel and accepted friends
// only, so a pending contact has no row to open a chat from.
void Contacts::messages_page() {
    Controller& m = main_;
    // The cast is unchecked: set_kind belongs to KitButton, so ui_.button has to return one.
    auto* add = static_cast<KitButton*>(
        ui_.button(ui_.view_actions(), u"添加好友"_qs, Action(this, [this] { main_.go(FIND); })));
    add->set_kind(u"menu"_qs);
    // The header is on screen already: what is added to it must be shown.
    add->show();
    ui_.divider(ui_.view_page());
    request_cards();

    // Asking the system for its time zone is slow: once per drawing.
    const qint64 now = m.env().clock->unix_seconds();
    const int offset = time_zone_offset();
    const auto time_of = [&](const QJsonObject& info) {
        return message_time(Protocol::integer_or(info.value(u"stamp"_qs), 0), now, offset);
    };
    const QJsonObject system = m.state().value(u"system"_qs).toObject();
    // The system row is added before the friends are sorted, which keeps it on top whatever its
    // stamp.
    QList<LazyList::Row> rows{list_row(0, system, time_of(system))};
    // Newest conversation first; each record's "latest" is read once.
    QList<std::pair<qint64, QJsonObject>> friends;
    for (const QJsonValue& entry : m.state().value(u"contacts"_qs).toArray()) {
        QJsonObject person = entry.toObject();
        if (person.value(u"accepted"_qs).toBool())
            friends.append({Protocol::integer_or(person.value(u"latest"_qs), 0), person});
    }
    // Stable, so friends with equal values, such as those without "latest" that all count as 0,
    // keep the order of the contacts and do not swap places between renders.
    std::stable_sort(friends.begin(), friends.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // One system row plus a divider and a row per friend: three friends make 7.
    rows.reserve(1 + 2 * friends.size());
    for (const auto& entry : std::as_const(friends)) {
        const QJsonObject& person = entry.second;
        const qint64 id = id_of(person);
        // The friend's id in the key keeps divider keys distinct and ties each divider to the row
        // below it. Record and tag are empty because its look depends on neither.
        rows.append({u"divider|%1"_qs.arg(id),
                     {},
                     {},
                     [this](QWidget* parent) {
                         QWidget* indent = new QWidget(parent);
                         auto* layout = new QHBoxLayout(indent);
                         layout->setContentsMargins(DIVIDER_INDENT, 0, 0, 0);
                         ui_.divider(indent);
                         Shell::append(parent, indent);
                         return indent;
                     },
                     1});
        rows.append(list_row(id, person, time_of(person)));
    }
    ui_.lazy_list(ui_.view_page(), u"conversations"_qs)->show_rows(std::move(rows));
}

// A row shows its record and the time text made from its stamp (at the
// screen's pixel ratio): while these stay the same, the row keeps its control.
LazyList::Row Contacts::list_row(qint64 id, const QJsonObject& info, const QString& time) {
    // The time is part of the tag because it can change while the record does not, as when 12:30
    // turns into a date at midnight. The pixel ratio is there because row_picture renders its icon
    // for it; without it a kept row would show a pixmap made for another screen.
    const QString tag = time + u'|' + QString::number(ui_.pixel_ratio());
    // The builder captures copies, since it is stored in the row and the locals of messages_page
    // do not last that long.
    return {u"conversation|%1"_qs.arg(id), info, tag,
            [this, id, info, time](QWidget* parent) {
                return conversation_row(parent, id, info, time);
            },
            ROW_AVATAR + 16};
}

void Contacts::request_cards() {
    Controller& m = main_;
    const qint64 own = id_of(m.me());
    QWidget* card = nullptr;
    for (const QJsonValue& entry : m.state().value(u"contacts"_qs).toArray()) {
        const QJsonObject person = entry.toObject();
        // Requests sent by this account are left out, as only the receiver can answer them;
        // result_card shows those as pending.
        if (person.value(u"accepted"_qs).toBool() ||
            Protocol::integer_or(person.value(u"sender"_qs)) == own)
            continue;
        // The card is made at the first request found, so without requests the page gets neither
        // card nor title.
        if (!card) {
            card = ui_.card(ui_.view_page());
            ui_.label(card, u"新的朋友"_qs, 18);
        }
        const qint64 id = id_of(person);
        QWidget* row = ui_.line(card);
        ui_.player_avatar(row, person, 40);
        QLabel* name = ui_.single_line(row, person.value(u"nickname"_qs).toString());
        name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        Shell::append(row, name);
        // Goes into the accessible names, so that a screen reader can tell the buttons of several
        // requests apart.
        const QString request = person.value(u"nickname"_qs).toString() + u"的好友申请"_qs;
        ui_.button(row, u"同意"_qs, Action(this, [this, id] { answer_request(true, id); }), true)
            ->setAccessibleName(u"同意 "_qs + request);
        ui_.button(row, u"拒绝"_qs, Action(this, [this, id] { answer_request(false, id); }))
            ->setAccessibleName(u"拒绝 "_qs + request);
        const QString note = person.value(u"note"_qs).toString();
        if (!note.isEmpty())
            ui_.label(card, note, 14, Shell::MUTED);
    }
}

// Uses no member after the wait and ignores the result, so it needs no check that this object
// still exists. Code added after the wait would need one.
QCoro::Task<> Contacts::answer_request(bool accept, qint64 id) {
    if (accept) {
        const Protocol::Accept answer{{id}};
        co_await main_.mutate(answer);
    } else {
        const Protocol::Decline answer{{id}};
        co_await main_.mutate(answer);
    }
}

// The system channel is not a player and gets a drawn tile of the same size instead of an avatar,
// which keeps the text columns aligned.
QWidget* Contacts::row_picture(QWidget* parent, qint64 id, const QJsonObject& info) {
    if (id != 0)
        return ui_.player_avatar(parent, info, ROW_AVATAR);
    auto* tile = new KitPanel(Shell::box(Shell::BLUE, 13, 0), parent);
    tile->setFixedSize(ROW_AVATAR, ROW_AVATAR);
    auto* layout = new QHBoxLayout(tile);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(tile);
    icon->setPixmap(Icons::tinted(u"announce"_qs, QSize(24, 24), Shell::WHITE, ui_.pixel_ratio()));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    Shell::append(parent, tile, Qt::AlignVCenter);
    return tile;
}

// The whole row is one button with labels laid over it: name and time on the first line, snippet
// and unread badge on the second. Name and snippet take the spare width and are elided, so time
// and badge keep their natural size.
QWidget* Contacts::conversation_row(QWidget* parent, qint64 id, const QJsonObject& info,
                                    const QString& when) {
    const QString title = id == 0 ? u"系统"_qs : info.value(u"nickname"_qs).toString();
    QString snippet = info.value(u"preview"_qs).toString();
    // The pair is replaced first; otherwise "a\r\nb" would end up with two spaces instead of one.
    snippet.replace(u"\r\n"_qs, u" "_qs).replace(u'\n', u' ').replace(u'\r', u' ');
    if (snippet.isEmpty())
        snippet = id == 0 ? SYSTEM_WELCOME : info.value(u"presence"_qs).toString();

    auto* row = static_cast<KitButton*>(
        ui_.button(parent, QString(), Action(this, [this, id] { enter_chat(id); })));
    row->set_kind(u"menu"_qs);
    // The button has no text of its own, so without this a screen reader would have nothing to
    // read for the row.
    row->setAccessibleName(title + u"，"_qs + snippet);
    row->setMinimumHeight(ROW_AVATAR + 16);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 8, 8, 8);
    layout->setSpacing(12);
    QWidget* picture = row_picture(row, id, info);
    layout->addWidget(picture, 0, Qt::AlignVCenter);

    auto* text = new QWidget(row);
    auto* column = new QVBoxLayout(text);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    layout->addWidget(text, 1);

    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    auto* name = new KitLabel(title, KitLabel::Mode::Elide, text);
    name->setFont(ui_.bold(16));
    paint_text(name, Shell::INK);
    first->addWidget(name, 1);
    auto* time = new KitLabel(when, KitLabel::Mode::Natural, text);
    time->setFont(ui_.theme().font(12));
    paint_text(time, Shell::MUTED);
    first->addWidget(time, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(8);
    auto* detail = new KitLabel(snippet, KitLabel::Mode::Elide, text);
    detail->setFont(ui_.theme().font(14));
    paint_text(detail, Shell::MUTED);
    second->addWidget(detail, 1);
    // A missing count is taken as 0 and shows no badge.
    const qint64 unread = Protocol::integer_or(info.value(u"unread"_qs), 0);
    if (unread > 0) {
        auto* badge = new KitLabel(badge_text(unread), KitLabel::Mode::Natural, text);
        badge->setObjectName(u"unread_badge"_qs);
        badge->setFont(ui_.bold(12));
        badge->set_box(StyleBox(BADGE_RED, 9, 0));
        badge->setContentsMargins(6, 1, 6, 1);
        badge->setAlignment(Qt::AlignCenter);
        // Keeps a badge with a single digit from becoming narrower than twice the 9 given to its
        // box.
        badge->setMinimumWidth(18);
        paint_text(badge, Shell::WHITE);
        second->addWidget(badge, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    column->addLayout(second);
    // Lets clicks on the labels and picture reach the button beneath. The search goes through
    // nested children as well, so it has to come after every part has been added.
    for (QWidget* part : row->findChildren<QWidget*>())
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    return row;
}

// The order matters: peer, draft and empty thread are set before the page changes, so that it does
// not open with the previous conversation's text or rows. The load comes last and is not waited
// for, so the page can appear before its messages.
void Contacts::enter_chat(qint64 id) {
    Controller& m = main_;
    ChatThread* chat = m.flows().chat;
    m.set_peer(id);
    chat->state().chat_draft = chat->stored_draft(id);
    chat->forget_thread();
    m.go(CHAT);
    chat->load_chat();
}

void Contacts::find_page() {
    ui_.label(ui_.view_page(), u"添加好友"_qs, 24);
    QWidget* row = ui_.line(ui_.view_page());
    // A render can delete the field while the action still refers to it; the guarded pointer then
    // turns null and the search is skipped.
    QPointer<QLineEdit> query = ui_.field(row, u"昵称或六位数字 ID"_qs, 32);
    query->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Shell::append(row, query);
    // Puts the last searched text back, since each drawing makes a new field.
    query->setText(query_text);
    auto run = [this, query] {
        if (query)
            search(query->text());
    };
    connect(query, &QLineEdit::returnPressed, this, run);
    ui_.button(row, u"搜索"_qs, Action(this, run), true);
    for (const QJsonValue& user : state_.search_results)
        result_card(user.toObject());
}

// Takes the text by value because the coroutine goes on after the caller's string is gone.
QCoro::Task<> Contacts::search(QString text) {
    Controller& m = main_;
    query_text = text.trimmed();
    // Numbers the searches so that only the newest counts. If search 1 is answered after search 2
    // has started, it finds 2 here and its answer is dropped.
    const int version = ++search_version;
    QPointer<Contacts> self = this;
    const Protocol::Search asked{query_text};
    const Result<Protocol::Users> answer = co_await m.net()->post(asked);
    // The check of self must come first, as the version is a member. An answer that arrives after
    // the user has left the page is dropped too, without a message.
    if (!self || search_version != version || m.view() != FIND)
        co_return;
    // On failure the earlier results stay as they were.
    if (m.failed(answer))
        co_return;
    // Stored before the render, because find_page draws its cards from this array.
    state_.search_results = answer.body.users;
    m.render();
    if (state_.search_results.isEmpty())
        ui_.tell(u"没有找到匹配的玩家"_qs);
}

// The relation to the player decides the lower part: no contact record gives the request form, an
// accepted one a note that they are friends, any other a note that a request is pending, whichever
// side sent it.
void Contacts::result_card(const QJsonObject& user) {
    Controller& m = main_;
    const qint64 id = id_of(user);
    QWidget* card = ui_.card(ui_.view_page());
    QWidget* row = ui_.line(card);
    ui_.player_avatar(row, user, 46);
    QLabel* name = ui_.text_pair(row, user.value(u"nickname"_qs).toString(),
                                 u"ID  "_qs + user.value(u"short_id"_qs).toVariant().toString());
    name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    Shell::append(row, name);
    const QJsonObject relation = m.contact(id);
    if (relation.isEmpty()) {
        // Guarded because the action may run after the field is gone; the request then carries an
        // empty note.
        QPointer<QLineEdit> note = ui_.field(card, u"申请附言（可选）"_qs, 30);
        ui_.button(
            card, u"发送好友申请"_qs,
            Action(this, [this, id,
                          note] { send_request(id, note ? note->text().trimmed() : QString()); }),
            true);
    } else if (relation.value(u"accepted"_qs).toBool()) {
        ui_.label(card, u"已是好友"_qs, 14, Shell::MUTED);
    } else {
        ui_.label(card, u"申请待处理"_qs, 14, Shell::MUTED);
    }
}

QCoro::Task<> Contacts::send_request(qint64 id, QString note) {
    QPointer<Contacts> self = this;
    const Protocol::Request friend_request{id, note};
    const bool sent = co_await main_.mutate(friend_request);
    if (!self || !sent)
        co_return;
    // Draws the results again so that result_card looks up the relation anew. On another page the
    // redraw is skipped, but the confirmation is still shown.
    if (main_.view() == FIND)
        main_.render();
    ui_.tell(u"好友申请已发送"_qs);
}

void Contacts::chat_settings_page() {
    Controller& m = main_;
    ui_.set_heading(u"聊天设置"_qs);
    // The id and record are copied into the delete action, so it applies to the friend shown here
    // even if the current peer changes before the user confirms.
    const qint64 id = m.peer();
    const QJsonObject person = m.contact(id);
    QWidget* card = ui_.card(ui_.view_page());
    QWidget* row = ui_.line(card);
    ui_.player_avatar(row, person, 56);
    ui_.label(row, person.value(u"nickname"_qs).toString(u"好友"_qs), 18);
    QPushButton* remove =
        ui_.button(ui_.view_page(), u"删除好友"_qs, Action(this, [this, id, person] {
                       const QString name = person.value(u"nickname"_qs).toString(u"这位好友"_qs);
                       ui_.confirm(
                           u"删除好友"_qs, u"确定删除%1？"_qs.arg(name),
                           [this, id] { remove_friend(id); }, u"删除"_qs);
                   }));
    remove->setAccessibleName(u"删除好友"_qs);
    auto* layout = new QHBoxLayout(remove);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new KitLabel(u"删除好友"_qs, KitLabel::Mode::Natural, remove);
    caption->setAlignment(Qt::AlignCenter);
    // The caption covers the button, so clicks have to pass through it.
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    paint_text(caption, BADGE_RED);
    layout->addWidget(caption);
}

// Leaves for the conversation list only after a successful removal; otherwise the user stays on
// the current page.
QCoro::Task<> Contacts::remove_friend(qint64 id) {
    QPointer<Contacts> self = this;
    const Protocol::Remove removal{{id}};
    const bool removed = co_await main_.mutate(removal);
    if (self && removed)
        main_.go(MESSAGES);
}

// Writes the search whatever page is open; restore_place decides whether to use it.
void Contacts::save_place(QJsonObject& place) const {
    place[u"query"_qs] = query_text;
    place[u"results"_qs] = state_.search_results;
}

// Takes the search back only when the saved page is the search page. The "page" entry is not
// written by save_place, so it must already be in the record from elsewhere. Missing entries give
// an empty text and no results.
void Contacts::restore_place(const QJsonObject& place) {
    if (place.value(u"page"_qs).toString() != FIND)
        return;
    query_text = place.value(u"query"_qs).toString();
    state_.search_results = place.value(u"results"_qs).toArray();
}
