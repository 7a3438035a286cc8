// How the controller moves between views: go with its history rules, the
// saved place of each tab, and the back chain that ends in asking to quit.
#include "main.h"

#include "core/clock.h"
#include "core/os.h"
#include "core/protocol/reader.h"
#include "main/account/auth_screens.h"
#include "main/account/profile_editor.h"
#include "main/account/profile_screens.h"
#include "main/messaging/chat_thread.h"
#include "main/messaging/contacts.h"
#include "main/messaging/notifications.h"
#include "main/rooms/game_host.h"
#include "main/rooms/room_rules.h"
#include "main/rooms/room_screen.h"
#include "main/settings/update_offer.h"
#include "main/views.h"
#include "network/network.h"
#include "ui/confirm_dialog.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <QCoroTimer>

using namespace Views;

namespace {

QJsonArray to_json(const QStringList& list) {
    return QJsonArray::fromStringList(list);
}

// A value that is not an array gives an empty list, so a place without saved history or fields
// needs no special case.
QStringList to_list(const QJsonValue& value) {
    QStringList out;
    for (const QJsonValue& entry : value.toArray())
        out << entry.toString();
    return out;
}

// Whether a builder left `widget` on show. A page built a moment ago has not
// been shown yet, so Qt's own visibility would skip every field on it.
bool shown_in(const QWidget* widget, const QWidget* page) {
    // A widget counts as hidden only if show or hide was called on it and it is hidden now; its
    // parents up to the page are tested the same way. A widget outside the page ends at null and
    // gives false.
    for (; widget && widget != page; widget = widget->parentWidget())
        if (widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->isHidden())
            return false;
    return widget == page;
}

} // namespace

void Main::go(const QString& target, bool remember) {
    const bool changed = view_ != target;
    // Entering the room from another tab stores that tab's place and makes Home the only step
    // back. `remember` is cleared so that the code below does not add the left view to this
    // history. It must run before tab_name_ changes.
    if (changed && remember && target == ROOM && tab_name_ != HOME) {
        tab_pages_[tab_name_] = place(false);
        history_ = {HOME};
        remember = false;
    }
    if (const QString tab = tab_of(target); !tab.isEmpty())
        tab_name_ = tab;
    // Flows hear going() while view_ and history_ are still the old ones, and entered() after the
    // new page is rendered.
    for (Flow* flow : std::as_const(flows_.made))
        flow->going(target, changed, remember);
    if (clears_history(target)) {
        history_.clear();
    } else if (changed && remember) {
        // Going to a view already in the history cuts it there, so back never loops: from {A, B,
        // C}, going to B leaves {A}.
        if (const qsizetype at = history_.indexOf(target); at >= 0)
            history_ = history_.mid(0, at);
        else if (can_return_to(view_))
            history_.append(view_);
    }
    view_ = target;
    ui_->tell(QString());
    if (ui_->scroller)
        ui_->scroller->verticalScrollBar()->setValue(0);
    render();
    if (changed)
        ui_->enter_page();
    if (changed)
        for (Flow* flow : std::as_const(flows_.made))
            flow->entered(view_);
}

// The short form leaves out the room, the field texts and what the flows keep; switch_tab then
// falls back on defaults for them.
QJsonObject Main::place(bool whole) const {
    QJsonObject saved{
        {u"page"_qs, view_},
        {u"history"_qs, to_json(history_)},
        {u"scroll"_qs, ui_->scroller ? ui_->scroller->verticalScrollBar()->value() : 0},
        {u"peer"_qs, peer_}};
    if (whole) {
        saved[u"room"_qs] =
            room().isEmpty() ? QString() : room().value(u"id"_qs).toVariant().toString();
        saved[u"fields"_qs] = to_json(field_texts());
        for (const Flow* flow : std::as_const(flows_.made))
            flow->save_place(saved);
    }
    return saved;
}

QStringList Main::field_texts() const {
    QStringList texts;
    if (ui_->page)
        for (QLineEdit* field : ui_->page->findChildren<QLineEdit*>())
            if (shown_in(field, ui_->page))
                texts << field->text();
    return texts;
}

// Texts are matched to fields by position alone, so this must use the same search and the same
// shown_in filter as field_texts. Extra fields keep their content.
void Main::refill_fields(const QStringList& texts) {
    if (!ui_->page)
        return;
    qsizetype next = 0;
    for (QLineEdit* field : ui_->page->findChildren<QLineEdit*>()) {
        if (next >= texts.size())
            break;
        if (shown_in(field, ui_->page))
            field->setText(texts[next++]);
    }
}

QCoro::Task<> Main::switch_tab(QString dest) {
    if (dest == tab_name_)
        co_return;
    // Saved first, while the view, history and fields still belong to the tab being left.
    tab_pages_[tab_name_] = place(true);
    QJsonObject saved = tab_pages_.value(dest).toObject();
    const QString room_id =
        room().isEmpty() ? QString() : room().value(u"id"_qs).toVariant().toString();

    QString target = saved.value(u"page"_qs).toString();
    if (target.isEmpty())
        target = dest == HOME && !room().isEmpty() ? ROOM : dest;
    // A place saved in room 7 is dropped when the user is now in room 9 or in none. A place
    // without a room entry takes the current id as default and passes.
    if ((target == ROOM || target == CONFIGURE) &&
        saved.value(u"room"_qs).toString(room_id) != room_id) {
        saved = {};
        target = room().isEmpty() ? HOME : ROOM;
    }
    if (target == ROOM && room().isEmpty())
        target = HOME;
    // Peer 0, the system channel, has no contact entry and is let through; a chat with a friend
    // who is gone falls back to the conversation list.
    if ((target == CHAT || target == CHAT_SETTINGS) &&
        Protocol::integer_or(saved.value(u"peer"_qs)) != 0 &&
        contact(Protocol::integer_or(saved.value(u"peer"_qs))).isEmpty()) {
        saved = {};
        target = MESSAGES;
    }
    history_ = to_list(saved.value(u"history"_qs));
    if (target == ROOM && history_.isEmpty())
        history_ = {HOME};
    if (target == CHAT || target == CHAT_SETTINGS)
        peer_ = Protocol::integer_or(saved.value(u"peer"_qs));
    QJsonObject restored = saved;
    restored[u"page"_qs] = target;
    // Flows get the page chosen above, which may differ from the saved one; for a dropped place
    // they get nothing else.
    for (Flow* flow : std::as_const(flows_.made))
        flow->restore_place(restored);
    tab_name_ = dest;
    // With `remember` false, the view being left is not added to the history just restored.
    go(target, false);
    refill_fields(to_list(saved.value(u"fields"_qs)));

    QPointer<Main> self = this;
    // The new page has no final layout yet. After one turn of the event loop the user may have
    // moved on, so the view and tab are checked before scrolling.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self || view_ != target || tab_name_ != dest)
        co_return;
    if (ui_->scroller) {
        // Pending layout requests are delivered first, because the scroll bar clamps a value to
        // its current range and would lose a position further down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        ui_->scroller->verticalScrollBar()->setValue(
            int(Protocol::integer_or(saved.value(u"scroll"_qs))));
    }
    if (target == CHAT)
        flows_.chat->load_chat();
}

void Main::window_back() {
    const qint64 now = ui_->env.clock->now_ms();
    // After a back at 1000 ms, one at 1150 is dropped and one at 1200 acts. A dropped one does not
    // move the stamp, so repeated events cannot block back for longer.
    if (now - last_system_back_ms_ < 200)
        return;
    last_system_back_ms_ = now;
    if (ui_->env.os->mobile() && ui_->env.os->keyboard_height() > 0) {
        ui_->env.os->hide_keyboard();
        return;
    }
    go_back();
}

// The back chain: the first step that applies acts and ends it, except that
// hiding the keyboard lets it go on.
void Main::go_back() {
    Flows& f = flows_;
    // Each back() returns true if it used the press, and || stops at the first that does, so the
    // order of calls is the order of priority.
    if (f.update->back() || f.room->back())
        return;
    if (ui_->env.os->mobile())
        ui_->env.os->hide_keyboard();
    if (f.editor->crop_back())
        return;
    if (ui_->dialog && ui_->dialog->isVisible()) {
        ui_->dialog->reject();
        return;
    }
    // History comes last here, so the game, sign-in and editor can undo a step of their own before
    // the view is left.
    if (f.game->back() || f.auth->back() || f.editor->back() || back_in_history())
        return;
    // Reached only with an empty history.
    if (view_ == FIND || view_ == CHAT)
        return go(MESSAGES);
    if (f.rules->back())
        return;
    back_by_view();
}

bool Main::back_in_history() {
    if (history_.isEmpty())
        return false;
    const QString last = history_.takeLast();
    // `remember` is false, or the view being left would be recorded and back would swap between
    // two views. A room that has ended since is replaced by Home.
    go(last == ROOM && room().isEmpty() ? HOME : last, false);
    if (last == CHAT)
        flows_.chat->load_chat();
    return true;
}

void Main::back_by_view() {
    if (view_ == PASSWORD || view_ == SETTINGS || view_ == EDIT)
        return go(PROFILE);
    if (view_ == PROFILE || view_ == MESSAGES) {
        // Unlike a plain go, this stores the tab's place and restores what Home had open, which
        // may be the room.
        switch_tab(HOME);
        return;
    }
    if (view_ == ROOM)
        return go(HOME);
    // Views with no step left, Home among them, ask before quitting.
    ui_->confirm(
        u"退出Zorvik"_qs, u"确定退出Zorvik？"_qs, [this] { ui_->env.os->quit(); }, u"退出"_qs);
}
