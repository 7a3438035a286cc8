// Time of drawing a chat thread of 2001 messages in the real chat view: the
// first draw, scrolled to its end as an opened chat is, a reload that brings
// one new message, one older page of 40 put in front, and a render of the
// chat view (as any change of the account's state brings), each with every
// event it posts handled and the window painted, as the event loop would
// before the screen shows it. The targets are two 60 Hz frames (33 ms), one
// frame for the older page. For comparison the whole thread is also drawn
// again from nothing.
//   bench_chat [messages] [rounds]
#include "main/main.h"
#include "bridge/platform_bridge.h"
#include "core/clock.h"
#include "core/desktop_os.h"
#include "core/environment.h"
#include "main/messaging/chat_thread.h"
#include "main/views.h"
#include "network/network.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr double FRAME_MS = 1000.0 / 60;

QJsonObject message(qint64 id, qint64 own) {
    const bool mine = id % 3 == 0;
    return {
        {u"id"_qs, id},
        {u"stamp"_qs, 1'798'000'000 + id * (id % 7 == 0 ? 400 : 20)},
        {u"sender"_qs, mine ? own : 3},
        {u"room_id"_qs, QString()},
        {u"body"_qs,
         id % 5 == 0
             ? u"这是一条比较长的消息，用来看看换行以后气泡的高度是不是也对，第 %1 条"_qs.arg(id)
             : u"消息 %1"_qs.arg(id)}};
}

// Counts paints, so a figure that painted nothing shows as such.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
} painted;

// What the event loop does after a draw before the screen shows it: every
// posted event (layout and polish requests, deferred shows, update requests
// of each new control), then one paint of the window. A layout request
// handled in one pass posts the next one up (a block, the thread, the page,
// the scroll area), so the passes go on until the scroll area has its range.
void frame(QWidget& window) {
    for (int pass = 0; pass < 5; ++pass)
        QCoreApplication::sendPostedEvents();
    const int before = painted.paints;
    window.repaint();
    if (painted.paints == before) {
        std::fprintf(stderr, "bench_chat: the window did not paint\n");
        std::exit(1);
    }
}

double time_ms(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// `frames`: the target in 60 Hz frames, 0 for none.
void report(const char* what, const std::vector<double>& ms, int frames) {
    const double m = median(ms);
    const double target = frames * FRAME_MS;
    std::printf("%-36s %8.1f ms", what, m);
    if (frames > 0)
        std::printf("   (%s %.1f ms)", m < target ? "under" : "OVER", target);
    std::printf("\n");
}

// Where the opened chat goes once its rows are drawn: to its end.
void scroll_to_end(Main& main) {
    main.shell().lay_out_page();
    QScrollBar* bar = main.shell().scroller->verticalScrollBar();
    bar->setValue(bar->maximum());
}

} // namespace

int main(int argc, char** argv) {
    // Headless unless QT_QPA_PLATFORM says otherwise, like every benchmark.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(41, std::atoi(argv[1])) : 2000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    QTemporaryDir data;
    DesktopOs os;
    SystemClock clock;
    PlatformBridge bridge(os, data.path());
    Main main(bridge, Environment{Deployment(data.path()), data.path(), &os, &clock});
    main.shell().resize(420, 860);
    main.start();
    main.shell().show();
    // A window paints only once the platform has shown it.
    QElapsedTimer shown;
    shown.start();
    while (!(main.shell().windowHandle() && main.shell().windowHandle()->isExposed()) &&
           shown.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The first page's entering fade is over by the time a user opens older messages.
    while (main.shell().page_opacity() < 1.0 && shown.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    app.installEventFilter(&painted);
    main.net()->token = u"bench"_qs;
    main.set_state(QJsonObject{{u"me"_qs, QJsonObject{{u"id"_qs, 7}, {u"nickname"_qs, u"小安"_qs}}},
                               {u"room"_qs, QJsonObject()},
                               {u"contacts"_qs, QJsonArray{QJsonObject{{u"id"_qs, 3},
                                                                       {u"nickname"_qs, u"阿明"_qs},
                                                                       {u"accepted"_qs, true}}}}});
    main.set_peer(3);
    main.set_view(Views::CHAT);
    ChatThread& chat = *main.flows().chat;

    std::vector<double> first, reload, older, rendered, rebuilt;
    qsizetype controls = 0;
    for (int round = 0; round < rounds; ++round) {
        chat.forget_thread();
        main.render();
        frame(main.shell());
        QJsonArray rows;
        for (qint64 id = 41; id <= count; ++id)
            rows.append(message(id, 7));
        chat.state().thread_rows = rows;
        chat.state().chat_history_end = false;
        first.push_back(time_ms([&] {
            chat.draw_thread();
            frame(main.shell());
            scroll_to_end(main);
            frame(main.shell());
        }));
        controls = chat.thread_view()->controls().size();
        if (!chat.thread_view()->control(chat.thread_view()->count() - 1)) {
            std::fprintf(stderr, "bench_chat: the thread's end was not drawn\n");
            return 1;
        }
        chat.state().thread_rows.append(message(count + 1, 7));
        reload.push_back(time_ms([&] {
            chat.draw_thread();
            frame(main.shell());
        }));
        QJsonArray page;
        for (qint64 id = 1; id <= 40; ++id)
            page.append(message(id, 7));
        for (const QJsonValue& row : chat.state().thread_rows)
            page.append(row);
        chat.state().thread_rows = page;
        chat.state().chat_history_end = true;
        older.push_back(time_ms([&] {
            chat.draw_thread();
            frame(main.shell());
        }));
        // Any change of the account's state renders the view on show again;
        // the thread moves to the new page with its rows.
        rendered.push_back(time_ms([&] {
            main.render();
            frame(main.shell());
        }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QJsonArray all = chat.state().thread_rows;
        chat.forget_thread();
        chat.state().thread_rows = all;
        rebuilt.push_back(time_ms([&] {
            chat.draw_thread();
            frame(main.shell());
            scroll_to_end(main);
            frame(main.shell());
        }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf(
        "chat thread of %d messages, median of %d rounds; %d rows are controls at its end\n",
        count + 1, rounds, int(controls));
    report("first draw, scrolled to the end", first, 2);
    report("reload with one new message", reload, 2);
    report("one older page of 40 in front", older, 1);
    report("the chat view rendered again", rendered, 2);
    report("whole thread drawn again from nothing", rebuilt, 0);
    return 0;
}
