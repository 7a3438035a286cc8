/*
 * Shows one conversation, with a contact or, when the peer is 0, the system channel. load_chat()
 * fetches a page, merges it by id into state_.thread_rows, oldest first, and draw_thread() turns
 * the rows into items for the ThreadView. Text typed in the composer passes through set_draft()
 * into state_ and the drafts, and submit_message() and send_chat() post it and load the thread
 * again. A load notes the peer and chat_version before it waits and checks them afterwards, so an
 * outdated answer does not touch the rows.
 */
#include "chat_thread.h"

#include "core/clock.h"
#include "core/environment.h"
#include "core/os.h"
#include "core/protocol/reader.h"
#include "core/sha256.h"
#include "main/controller.h"
#include "main/flows.h"
#include "main/messaging/contacts.h"
#include "main/messaging/invitations.h"
#include "main/views.h"
#include "network/network.h"
#include "ui/kit_label.h"
#include "ui/kit_panel.h"
#include "ui/rounded_picture.h"
#include "ui/shell.h"

#include <QFile>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace Views;

namespace {

constexpr int AVATAR = 34;
// message_row() adds 18 to the text's width for this padding on both sides, so the two numbers
// have to change together.
constexpr int BUBBLE_PAD_X = 9;
constexpr int BUBBLE_FONT = 16;
// Neighbours this far apart get a time line between them.
constexpr qint64 SEPARATOR_GAP = 300;

qint64 id_of(const QJsonValue& row) {
    return Protocol::integer_or(row.toObject().value(u"id"_qs));
}

// Pages arrive newest first while thread_rows runs oldest first; the merging relies on first()
// being the oldest row and last() the newest.
QJsonArray reversed(const QJsonArray& messages) {
    QJsonArray out;
    for (auto it = messages.end(); it != messages.begin();)
        out.append(*--it);
    return out;
}

} // namespace

ChatThread::ChatThread(Controller& main) : Flow(main) {
    if (QFile::exists(path()))
        drafts.load(path());
    draft_timer = new QTimer(this);
    draft_timer->setSingleShot(true);
    // Each edit restarts the timer, so the file is written 400 ms after the last change and not on
    // every keystroke.
    draft_timer->setInterval(400);
    connect(draft_timer, &QTimer::timeout, this, &ChatThread::flush_drafts);
    Os& os = *main_.env().os;
    // The process may not live until the timer fires after these signals, so a pending write is
    // done at once.
    connect(&os, &Os::paused, this, &ChatThread::flush_if_due);
    connect(&os, &Os::exiting, this, &ChatThread::flush_if_due);
    main_.add_page(CHAT, [this] { chat_page(); });
}

QString ChatThread::path() const {
    return main_.data_path(QStringLiteral("drafts.cfg"));
}

// The task is dropped and not awaited: the load carries on by itself and the caller does not wait
// for it.
void ChatThread::load_chat() {
    load_chat(false);
}

// A `before` of 0 asks for the newest page, another value for the messages older than that id. The
// request is a local of the coroutine, so it lives until the answer is in.
QCoro::Task<Result<Protocol::MessagePage>> ChatThread::fetch(qint64 target, qint64 before) {
    if (target == 0) {
        const Protocol::Announcements page{before};
        co_return co_await main_.net()->post(page);
    }
    const Protocol::Chat page{target, before};
    co_return co_await main_.net()->post(page);
}

ChatThread::~ChatThread() {
    // A resumed load finds its number moved on and ends at once.
    closing_ = true;
    // A QPointer to this object is still set while the destructor's body runs, so the new number
    // is what stops a resumed load. turns_ is emptied first, so the loop does not walk a list that
    // changes under it.
    ++chat_version;
    for (const std::coroutine_handle<> waiting : std::exchange(turns_, {}))
        waiting.resume();
}

// Parks the coroutine until the event loop comes round. The handle is also kept in turns_, so the
// destructor can resume it when the timer, which is bound to the chat, will no longer fire. It is
// erased before it is resumed, because the resumed code may queue another turn and change the
// list.
void ChatThread::NextTurn::await_suspend(std::coroutine_handle<> waiting) {
    chat.turns_.push_back(waiting);
    QTimer::singleShot(0, &chat, [this_chat = &chat, waiting] {
        auto& turns = this_chat->turns_;
        if (const auto it = std::find(turns.begin(), turns.end(), waiting); it != turns.end()) {
            turns.erase(it);
            waiting.resume();
        }
    });
}

// The peer is checked as well as the view, since moving from one chat to another leaves the view
// at CHAT.
bool ChatThread::still(qint64 target, int version) const {
    return main_.view() == CHAT && main_.peer() == target && chat_version == version;
}

// Loads the newest page, or with `older` the page before the first row shown. Each call raises
// chat_version and so outdates any load still waiting; only the latest may write the rows. They
// are replaced only once every page needed has arrived, so a failure half way leaves the thread as
// it was.
QCoro::Task<> ChatThread::load_chat(bool older) {
    Controller& m = main_;
    if (m.view() != CHAT)
        co_return;
    const qint64 target = m.peer();
    const int version = ++chat_version;
    const qint64 cursor =
        older && !state_.thread_rows.isEmpty() ? id_of(state_.thread_rows.first()) : 0;
    QPointer<ChatThread> self = this;
    const Result<Protocol::MessagePage> answer = co_await fetch(target, cursor);
    // failed() comes last because it shows the error: a load that is no longer wanted ends without
    // a message.
    if (!self || !still(target, version) || m.failed(answer))
        co_return;
    QJsonArray batch = reversed(answer.body.messages);

    if (older) {
        QJsonArray rows = batch;
        for (const QJsonValue& row : std::as_const(state_.thread_rows))
            rows.append(row);
        state_.thread_rows = rows;
        // A short page means nothing older is left. A history that ends exactly on a page boundary
        // takes one more, empty page to find that out.
        state_.chat_history_end = batch.size() < PAGE_SIZE;
    } else {
        // Taken before the merge, to tell new messages from those already shown. It is -1 for an
        // empty thread, so the first load of a chat is not read aloud.
        const qint64 newest = state_.thread_rows.isEmpty() ? -1 : id_of(state_.thread_rows.last());
        bool full = batch.size() == PAGE_SIZE;
        // Messages may be missing between the rows shown and the new batch.
        while (!state_.thread_rows.isEmpty() && full &&
               id_of(batch.first()) > id_of(state_.thread_rows.last())) {
            // With pages of 30, rows ending at 40 and a batch of 61 to 90, this fetches 31 to 60
            // and puts it in front. The batch then starts at 31, which is not past 40, so the gap
            // is closed and the loop ends.
            const Result<Protocol::MessagePage> page = co_await fetch(target, id_of(batch.first()));
            if (!self || !still(target, version) || m.failed(page))
                co_return;
            const QJsonArray messages = page.body.messages;
            full = messages.size() == PAGE_SIZE;
            if (messages.isEmpty())
                break;
            QJsonArray joined = reversed(messages);
            for (const QJsonValue& row : std::as_const(batch))
                joined.append(row);
            batch = joined;
        }
        QJsonArray rows;
        if (!batch.isEmpty()) {
            // The batch replaces the shown rows from its oldest id on, so an overlap is not
            // doubled: with rows 1 to 40 and a batch of 31 to 90, rows 1 to 30 are kept.
            const qint64 oldest = id_of(batch.first());
            for (const QJsonValue& row : std::as_const(state_.thread_rows))
                if (id_of(row) < oldest)
                    rows.append(row);
        }
        const bool retained = !rows.isEmpty();
        for (const QJsonValue& row : std::as_const(batch))
            rows.append(row);
        state_.thread_rows = rows;
        // When older rows were kept, what was known about the start of the history still holds;
        // otherwise the last page fetched decides it.
        if (!retained)
            state_.chat_history_end = !full;
        if (newest >= 0)
            announce_arrivals(batch, newest);
    }

    // Measured before the redraw changes the range; restore_scroll() needs the old height and
    // position to keep the reader's place.
    QScrollBar* bar = ui_.page_scroll_bar();
    const int position = bar ? bar->value() : 0;
    const int height = bar ? bar->maximum() + bar->pageStep() : 0;
    const bool near_end = bar && bar->maximum() - position < NEAR_END;
    draw_thread();
    // Gives events queued by the redraw two turns of the event loop before the scroll range is
    // read. The chat may be left or loaded again meanwhile, hence the check that follows.
    co_await next_turn();
    co_await next_turn();
    if (!self || m.view() != CHAT || chat_version != version)
        co_return;
    restore_scroll(older, near_end, height, position);
    // A sync that changes the snapshot makes Main::decide() load this chat again. Syncing only
    // while unread messages are counted keeps the two from calling each other without end.
    if (Protocol::integer_or(conversation_record().value(u"unread"_qs), 0) > 0)
        co_await m.sync();
}

// Older rows push the content down, so the position moves by the growth: at 20 with a height of
// 1000 that becomes 1600, the bar goes to 620. For new messages the view follows to the end only
// if it was already near it; otherwise it stays where the reader left it.
void ChatThread::restore_scroll(bool older, bool near_end, int height, int position) {
    if (!ui_.page_scroll_bar())
        return;
    ui_.lay_out_page();
    QScrollBar* bar = ui_.page_scroll_bar();
    if (older)
        bar->setValue(position + (bar->maximum() + bar->pageStep() - height));
    else if (near_end)
        bar->setValue(bar->maximum());
}

QJsonObject ChatThread::conversation_record() const {
    if (main_.peer() == 0)
        return main_.state().value(u"system"_qs).toObject();
    return main_.contact(main_.peer());
}

void ChatThread::view_changed(const QString& view) {
    // The thread stays under the page only while its chat is on show.
    if (view != CHAT && view_) {
        // Clearing view_ at once makes the next draw_thread() build a fresh view, while the old
        // one is deleted later from the event loop.
        QWidget* gone = std::exchange(view_, nullptr);
        gone->hide();
        gone->deleteLater();
    }
}

// With no rows left, the next load counts as a first one and announces nothing. The draft is not
// touched.
void ChatThread::forget_thread() {
    state_.thread_rows = {};
    state_.chat_history_end = false;
    if (view_)
        view_->clear();
}

// The view is made on the first draw and reused by later ones, until view_changed() drops it.
void ChatThread::draw_thread() {
    if (!ui_.view_page())
        return;
    if (!view_) {
        view_ = new ThreadView(ui_.under_page());
        ui_.keep_under_page(view_);
    }
    view_->show_items(thread_items());
    if (view_->isHidden())
        view_->show();
}

QList<ThreadView::Item> ChatThread::thread_items() const {
    Controller& m = main_;
    QList<ThreadView::Item> items;
    const QJsonArray& rows = state_.thread_rows;
    // A time line and a row per message at most, with the button or welcome on top.
    items.reserve(2 * rows.size() + 2);
    const qint64 target = m.peer();
    // The builders below need a non-const object, to load older messages and to bind the button's
    // Action to it.
    auto* self = const_cast<ChatThread*>(this);
    if (!state_.chat_history_end && !rows.isEmpty())
        items.append({u"older"_qs, {}, {}, [self](QWidget* parent) -> QWidget* {
                          return self->ui_.button(parent, u"查看更早消息"_qs,
                                                  Action(self, [self] { self->load_chat(true); }));
                      }});
    if (target == 0 && state_.chat_history_end)
        items.append({u"welcome"_qs, {}, {}, [this](QWidget* parent) { return welcome(parent); }});
    if (rows.isEmpty()) {
        // An empty thread is only called empty once a load has set chat_history_end, so the text
        // does not show while the first page is on its way.
        if (target != 0 && state_.chat_history_end)
            items.append({u"empty"_qs, {}, {}, [self](QWidget* parent) -> QWidget* {
                              QLabel* text =
                                  self->ui_.label(parent, u"还没有聊天记录"_qs, 14, Shell::MUTED);
                              text->setAlignment(Qt::AlignCenter);
                              return text;
                          }});
        return items;
    }
    const qint64 own = Protocol::integer_or(m.me().value(u"id"_qs));
    // A page 400 wide leaves 336 for a bubble. The floor of 100 also keeps the limit above the
    // smallest bubble width in message_row(), as std::clamp requires.
    const int limit = std::max(100, (ui_.view_page() ? ui_.view_page()->width() : 400) - 64);
    // Puts the conversation into each row's key: message 42 of peer 7 is "7:42" and its time line
    // "7:time:42", so equal ids in two chats do not clash.
    const QString prefix = QString::number(target) + u':';
    // Asking the system for its time zone is slow: once per drawing.
    const qint64 now = m.env().clock->unix_seconds();
    const int offset = m.flows().contacts->time_zone_offset();
    qint64 previous = 0;
    for (qsizetype at = 0; at < rows.size(); ++at) {
        const QJsonObject item = rows[at].toObject();
        const qint64 stamp = Protocol::integer_or(item.value(u"stamp"_qs));
        const QString id = QString::number(Protocol::integer_or(item.value(u"id"_qs)));
        // The gap is measured from the previous message, not from the last time line: stamps 1000,
        // 1200 and 1400 share one line, and 1700 starts another because it is exactly 300 later.
        if (at == 0 || stamp - previous >= SEPARATOR_GAP) {
            const QString time = Contacts::message_time(stamp, now, offset);
            items.append({prefix + u"time:"_qs + id, {}, time, [this, time](QWidget* parent) {
                              return separator(parent, time);
                          }});
        }
        previous = stamp;
        if (target == 0) {
            items.append({prefix + id, item, {}, [this, item](QWidget* parent) {
                              return announcement(parent, item);
                          }});
            continue;
        }
        const bool mine = Protocol::integer_or(item.value(u"sender"_qs)) == own;
        QString tag = mine ? u"mine "_qs : u"other "_qs;
        // The tag holds what the row's look depends on besides the message: the width limit for a
        // text bubble, as in "mine 336", or the card's state for an invitation.
        if (item.value(u"room_id"_qs).toString().isEmpty())
            tag += QString::number(limit);
        else
            tag += QString::fromUtf8(
                QJsonDocument(m.flows().invitations->card_state(item, mine)).toJson());
        // The builder holds copies because it is returned inside the item and must not refer to
        // locals of this loop.
        items.append({prefix + id, item, tag, [this, item, mine, limit](QWidget* parent) {
                          return message_row(parent, item, mine, limit);
                      }});
    }
    return items;
}

// Messages that arrive while the chat is open are spoken, with their sender.
void ChatThread::announce_arrivals(const QJsonArray& batch, qint64 newest) const {
    Controller& m = main_;
    const qint64 own = id_of(m.me());
    for (const QJsonValue& row : batch) {
        const QJsonObject item = row.toObject();
        // One's own messages are skipped in a chat with a contact, but in the system channel
        // announcements are spoken whoever sent them.
        if (id_of(item) <= newest || (m.peer() != 0 && item.value(u"sender"_qs).toInteger() == own))
            continue;
        ui_.announce(author(item) + u"："_qs + item.value(u"body"_qs).toString());
    }
}

QString ChatThread::author(const QJsonObject& item) const {
    Controller& m = main_;
    if (m.peer() == 0)
        return u"系统公告"_qs;
    const qint64 sender = item.value(u"sender"_qs).toInteger();
    const QJsonObject person = sender == id_of(m.me()) ? m.me() : m.contact(m.peer());
    return person.value(u"nickname"_qs).toString();
}

QWidget* ChatThread::separator(QWidget* parent, const QString& text) const {
    QLabel* line = ui_.label(parent, text, 12, Shell::MUTED);
    line->setAlignment(Qt::AlignCenter);
    return line;
}

QWidget* ChatThread::welcome(QWidget* parent) const {
    QWidget* card = ui_.card(parent, Shell::WHITE, 14, 16, 6);
    ui_.label(card, u"系统"_qs, 16, Shell::BLUE)->setFont(ui_.bold(16));
    ui_.label(card, Contacts::SYSTEM_WELCOME, 15);
    return card->parentWidget();
}

QWidget* ChatThread::announcement(QWidget* parent, const QJsonObject& item) const {
    QWidget* card = ui_.card(parent, Shell::WHITE, 14, 16, 6);
    ui_.label(card, u"系统公告"_qs, 15, Shell::BLUE)->setFont(ui_.bold(15));
    ui_.label(card, item.value(u"body"_qs).toString(), 15);
    return card->parentWidget();
}

// The spacer takes the free width, so it goes before the bubble in one's own rows and after it in
// the other person's; the avatar sits on the opposite side.
QWidget* ChatThread::message_row(QWidget* parent, const QJsonObject& item, bool mine,
                                 int bubble_limit) const {
    Controller& m = main_;
    QWidget* row = ui_.line(parent);
    row->layout()->setSpacing(8);
    const QJsonObject person = mine ? m.me() : m.contact(main_.peer());
    auto avatar = [&] {
        QWidget* picture = ui_.player_avatar(row, person, AVATAR);
        static_cast<QBoxLayout*>(row->layout())->setAlignment(picture, Qt::AlignTop);
    };
    if (mine)
        chat_spacer(row);
    else
        avatar();
    if (item.value(u"room_id"_qs).toString().isEmpty()) {
        const QString body = item.value(u"body"_qs).toString();
        const QFont font = ui_.theme().font(BUBBLE_FONT);
        // Fits the bubble to its text on one line: a width of 100.2 gives 101 + 18 = 119, a width
        // of 5 is raised to 38, and a text wider than the limit wraps inside it.
        const int width =
            std::clamp(int(std::ceil(one_line_size(body, font).width())) + 18, 38, bubble_limit);
        auto* bubble =
            new KitPanel(mine ? Shell::box(Shell::BLUE, 14, 0)
                              : Shell::outline(Shell::box(Shell::WHITE, 14, 0), Shell::LINE),
                         row);
        bubble->setFixedWidth(width);
        bubble->setAccessibleName(author(item));
        auto* inside = new QVBoxLayout(bubble);
        inside->setContentsMargins(BUBBLE_PAD_X, 8, BUBBLE_PAD_X, 8);
        auto* text = new KitLabel(body, KitLabel::Mode::Wrap, bubble);
        text->setFont(font);
        text->setAccessibleName(body);
        Shell::set_text_color(text, mine ? Shell::WHITE : Shell::INK);
        inside->addWidget(text);
        Shell::append(row, bubble, Qt::AlignTop);
    } else {
        m.flows().invitations->invitation_card(row, item, mine);
    }
    if (mine)
        avatar();
    else
        chat_spacer(row);
    return row;
}

void ChatThread::chat_spacer(QWidget* row) const {
    auto* spacer = new QWidget(row);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    Shell::append(row, spacer);
}

void ChatThread::chat_page() {
    draw_thread();
    composer();
}

// Both field pointers are cleared first, since at most one kind of field is built, and in the
// system channel none without the right to publish. The text comes from state_.chat_draft, so a
// redraw of the page does not lose it.
void ChatThread::composer() {
    Controller& m = main_;
    chat_field = nullptr;
    announcement_field = nullptr;
    if (m.peer() == 0) {
        if (!m.state().value(u"system"_qs).toObject().value(u"can_publish"_qs).toBool())
            return;
        auto* field = new QPlainTextEdit(ui_.view_composer());
        field->setPlaceholderText(u"输入公告内容…"_qs);
        field->setAccessibleName(u"输入公告内容…"_qs);
        // Filled before the signal is connected, so putting the draft back does not count as an
        // edit.
        field->setPlainText(state_.chat_draft);
        field->setWordWrapMode(QTextOption::WordWrap);
        field->setMinimumHeight(60);
        field->setMaximumHeight(120);
        Shell::apply(field, Shell::outline(Shell::box(Shell::FIELD_IDLE, 12, 6), Shell::LINE));
        field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        connect(field, &QPlainTextEdit::textChanged, this, [this, field] {
            // A field left from an earlier build of the page may still report a change; only the
            // current one may write the draft.
            if (announcement_field == field)
                set_draft(field->toPlainText());
        });
        Shell::append(ui_.view_composer(), field);
        announcement_field = field;
        ui_.button(ui_.view_composer(), u"发布"_qs, Action(this, [this] { submit_message(); }),
                   true);
        ui_.show_composer();
        return;
    }
    ui_.icon_button(ui_.view_actions(), u"聊天设置"_qs, u"settings"_qs,
                    Action(this, [this] { main_.go(CHAT_SETTINGS); }))
        ->show();
    QLineEdit* field = ui_.field(ui_.view_composer(), u"发消息…"_qs, 200);
    field->setText(state_.chat_draft);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Shell::append(ui_.view_composer(), field);
    connect(field, &QLineEdit::textChanged, this, [this, field](const QString& text) {
        if (chat_field == field)
            set_draft(text);
    });
    connect(field, &QLineEdit::returnPressed, this, [this] { submit_message(); });
    chat_field = field;
    ui_.button(ui_.view_composer(), u"发送"_qs, Action(this, [this] { submit_message(); }), true);
    ui_.icon_button(ui_.view_composer(), u"发起游戏邀请"_qs, u"gamepad"_qs,
                    Action(this, [this] { main_.flows().invitations->offer_game_invite(); }));
    ui_.show_composer();
}

// Messages to a contact go out at once, while an announcement must first pass the length limit and
// a confirmation. send_chat() reads the draft again and repeats the checks, because the
// confirmation runs it later.
QCoro::Task<> ChatThread::submit_message() {
    Controller& m = main_;
    const QString body = state_.chat_draft.trimmed();
    if (state_.sending || body.isEmpty())
        co_return;
    if (m.peer() != 0) {
        co_await send_chat();
        co_return;
    }
    if (body.size() > ANNOUNCEMENT_LIMIT) {
        ui_.tell(u"公告最多 1000 字"_qs);
        co_return;
    }
    ui_.confirm(
        u"发布系统公告"_qs, u"所有账号都能在系统会话中看到这条公告。"_qs, [this] { send_chat(); },
        u"发布"_qs);
}

QCoro::Task<> ChatThread::send_chat() {
    Controller& m = main_;
    const QString body = state_.chat_draft.trimmed();
    if (body.isEmpty() || state_.sending)
        co_return;
    // Set before the first wait, so a second press of the button or Enter cannot send the text
    // twice.
    state_.sending = true;
    const qint64 target = m.peer();
    // A failed send leaves `outgoing` in place, so trying the same text to the same peer again
    // carries the same nonce. A changed text or peer gets a new one.
    if (!state_.outgoing || state_.outgoing->body != body || state_.outgoing->peer != target)
        state_.outgoing = Protocol::Send{target, body, Controller::nonce()};
    // Taken before the wait, because the account it is derived from may have changed when the
    // answer comes.
    const QString group = draft_group();
    const Protocol::Send outgoing = *state_.outgoing;
    QPointer<ChatThread> self = this;
    Result<Protocol::Nothing> answer;
    if (target == 0) {
        const Protocol::Publish announcement{outgoing.body, outgoing.nonce};
        answer = co_await m.net()->post(announcement);
    } else {
        answer = co_await m.net()->post(outgoing);
    }
    if (!self)
        co_return;
    state_.sending = false;
    if (m.failed(answer))
        co_return;
    state_.outgoing.reset();
    const QString key = QString::number(target);
    // The stored draft goes even when the user has moved to another chat, but only if it is still
    // the text that was sent: after sending "hi", a draft that has grown to "hi there" stays.
    if (drafts.has_key(group, key) && drafts.get_string(group, key).trimmed() == body) {
        drafts.erase_key(group, key);
        flush_drafts();
    }
    if (m.view() != CHAT || m.peer() != target)
        co_return;
    if (state_.chat_draft.trimmed() == body) {
        // Clearing the field also runs set_draft() with an empty text through its change signal.
        state_.chat_draft.clear();
        if (chat_field)
            chat_field->clear();
        if (announcement_field)
            announcement_field->clear();
    }
    co_await load_chat(false);
}

// Keeps the text under the current peer, so the peer must be set before the field reports edits.
// An empty text removes the entry instead of storing a blank one.
void ChatThread::set_draft(const QString& value) {
    state_.chat_draft = value;
    const QString group = draft_group();
    const QString key = QString::number(main_.peer());
    if (value.isEmpty())
        drafts.erase_key(group, key);
    else
        drafts.set(group, key, value);
    draft_timer->start();
}

void ChatThread::flush_drafts() {
    // Stopped first, so that after a direct call nothing is left due and flush_if_due() does not
    // write the same drafts again.
    draft_timer->stop();
    drafts.save(path());
}

void ChatThread::flush_if_due() {
    if (draft_timer->isActive())
        flush_drafts();
}

// Separates drafts by service and account: account 7 gets the endpoint's hash followed by "_7", so
// two accounts on one device do not see each other's texts. Without a profile the id counts as 0.
QString ChatThread::draft_group() const {
    return Sha256::of(main_.net()->endpoint.toUtf8()) + u'_' +
           QString::number(Protocol::integer_or(main_.me().value(QStringLiteral("id")), 0));
}

QString ChatThread::stored_draft(qint64 peer) const {
    return drafts.get_string(draft_group(), QString::number(peer));
}

// Looks the draft up by the controller's current peer, so that has to be restored before this
// runs. The settings page counts too, because going back from it leads to the chat.
void ChatThread::restore_place(const QJsonObject& place) {
    const QString page = place.value(u"page"_qs).toString();
    if (page == CHAT || page == CHAT_SETTINGS)
        state_.chat_draft = stored_draft(main_.peer());
}
