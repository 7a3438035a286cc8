// How the controller moves between views: go with its history rules, the
// saved place of each tab, and the back chain that ends in asking to quit.
#include "main.h"

#include "core/clock.h"
#include "core/os.h"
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

QStringList to_list(const QJsonValue& value) {
    QStringList out;
    for (const QJsonValue& entry : value.toArray())
        out << entry.toString();
    return out;
}

// Whether a builder left `widget` on show. A page built a moment ago has not
// been shown yet, so Qt's own visibility would skip every field on it.
bool shown_in(const QWidget* widget, const QWidget* page) {
    for (; widget && widget != page; widget = widget->parentWidget())
        if (widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->isHidden())
            return false;
    return widget == page;
}

} // namespace

void Main::go(const QString& target, bool remember) {
    const bool changed = view != target;
    if (changed && remember && target == ROOM && tab_name != HOME) {
        tab_pages[tab_name] = place(false);
        history = {HOME};
        remember = false;
    }
    if (const QString tab = tab_of(target); !tab.isEmpty())
        tab_name = tab;
    if (changed && remember && target == EDIT) {
        saved_edit = {};
        edit_composition = {};
    }
    if (clears_history(target)) {
        history.clear();
    } else if (changed && remember) {
        if (const qsizetype at = history.indexOf(target); at >= 0)
            history = history.mid(0, at);
        else if (can_return_to(view))
            history.append(view);
    }
    view = target;
    if (mobile_messages)
        QTimer::singleShot(0, this, [this] { sync_notifications(); });
    tell(QString());
    if (scroller)
        scroller->verticalScrollBar()->setValue(0);
    render();
    if (changed)
        enter_page();
    if (changed && view == LEADERBOARD)
        load_rankings(rank_offset);
}

QJsonObject Main::place(bool whole) const {
    QJsonObject saved{{u"page"_qs, view},
                      {u"history"_qs, to_json(history)},
                      {u"scroll"_qs, scroller ? scroller->verticalScrollBar()->value() : 0},
                      {u"peer"_qs, peer}};
    if (whole) {
        saved[u"room"_qs] =
            room().isEmpty() ? QString() : room().value(u"id"_qs).toVariant().toString();
        saved[u"fields"_qs] = to_json(field_texts());
        saved[u"query"_qs] = query_text;
        saved[u"results"_qs] = search_results;
    }
    return saved;
}

QStringList Main::field_texts() const {
    QStringList texts;
    if (page)
        for (QLineEdit* field : page->findChildren<QLineEdit*>())
            if (shown_in(field, page))
                texts << field->text();
    return texts;
}

void Main::refill_fields(const QStringList& texts) {
    if (!page)
        return;
    qsizetype next = 0;
    for (QLineEdit* field : page->findChildren<QLineEdit*>()) {
        if (next >= texts.size())
            break;
        if (shown_in(field, page))
            field->setText(texts[next++]);
    }
}

QCoro::Task<> Main::switch_tab(QString dest) {
    if (dest == tab_name)
        co_return;
    tab_pages[tab_name] = place(true);
    QJsonObject saved = tab_pages.value(dest).toObject();
    const QString room_id =
        room().isEmpty() ? QString() : room().value(u"id"_qs).toVariant().toString();

    QString target = saved.value(u"page"_qs).toString();
    if (target.isEmpty())
        target = dest == HOME && !room().isEmpty() ? ROOM : dest;
    if ((target == ROOM || target == CONFIGURE) &&
        saved.value(u"room"_qs).toString(room_id) != room_id) {
        saved = {};
        target = room().isEmpty() ? HOME : ROOM;
    }
    if (target == ROOM && room().isEmpty())
        target = HOME;
    if ((target == CHAT || target == CHAT_SETTINGS) && saved.value(u"peer"_qs).toInteger() != 0 &&
        contact(saved.value(u"peer"_qs).toInteger()).isEmpty()) {
        saved = {};
        target = MESSAGES;
    }
    history = to_list(saved.value(u"history"_qs));
    if (target == ROOM && history.isEmpty())
        history = {HOME};
    if (target == FIND) {
        query_text = saved.value(u"query"_qs).toString();
        search_results = saved.value(u"results"_qs).toArray();
    }
    if (target == CHAT || target == CHAT_SETTINGS) {
        peer = saved.value(u"peer"_qs).toInteger();
        chat_draft = drafts.get_string(draft_group(), QString::number(peer));
    }
    tab_name = dest;
    go(target, false);
    refill_fields(to_list(saved.value(u"fields"_qs)));

    QPointer<Main> self = this;
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self || view != target || tab_name != dest)
        co_return;
    if (scroller) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        scroller->verticalScrollBar()->setValue(int(saved.value(u"scroll"_qs).toInteger()));
    }
    if (target == CHAT)
        load_chat();
}

void Main::window_back() {
    const qint64 now = env.clock->now_ms();
    if (now - last_system_back_ms < 200)
        return;
    last_system_back_ms = now;
    if (env.os->mobile() && env.os->keyboard_height() > 0) {
        env.os->hide_keyboard();
        return;
    }
    go_back();
}

void Main::go_back() {
    if (update_open())
        return close_update(true);
    if (tutorial) {
        QMetaObject::invokeMethod(tutorial, "dismiss");
        return;
    }
    if (env.os->mobile())
        env.os->hide_keyboard();
    if (crop_open())
        return close_crop();
    if (dialog && dialog->isVisible()) {
        dialog->reject();
        return;
    }
    if (game_running())
        return close_game();
    if (view == AUTH && reg_mode) {
        if (!auth_busy) {
            reg_mode = false;
            go(AUTH);
        }
        return;
    }
    if (view == EDIT && me().value(u"nickname"_qs).toString().isEmpty()) {
        confirm(
            u"返回登录"_qs, u"离开资料设置，返回登录页？"_qs,
            [this] {
                net->set_token(QString());
                reg_mode = false;
                signed_out();
            },
            u"返回登录"_qs);
        return;
    }
    if (!history.isEmpty()) {
        const QString last = history.takeLast();
        go(last == ROOM && room().isEmpty() ? HOME : last, false);
        if (last == CHAT)
            load_chat();
        return;
    }
    if (view == FIND || view == CHAT)
        return go(MESSAGES);
    if (view == CONFIGURE)
        return go(config_room.isEmpty() ? HOME : ROOM);
    if (view == PASSWORD || view == SETTINGS || view == EDIT)
        return go(PROFILE);
    if (view == PROFILE || view == MESSAGES) {
        switch_tab(HOME);
        return;
    }
    if (view == ROOM)
        return go(HOME);
    confirm(
        u"退出Zorvik"_qs, u"确定退出Zorvik？"_qs, [this] { env.os->quit(); }, u"退出"_qs);
}
