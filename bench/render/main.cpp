// Time per `render` of a page of 200 rows built with the widget kit: wipe the
// page, build the rows, lay them out and paint the visible part once, as a
// view change does. The target is one 60 Hz frame (16.7 ms). For comparison
// the same rows are also built with a style sheet set on every widget (the
// approach the kit avoids). Then the app's real views at realistic sizes
// (pages.cpp), each a full `render` of a `Main` staged with fixture data
// against the same frame: the first render of the view, a re-render with
// the snapshot unchanged and, where a view has one, a re-render after one
// record changed. Rows built with `kept` show what a render costs when most
// rows are unchanged.
// The wiped page is destroyed at the end of the frame, after the render; that
// time is shown on its own.
//   bench_render [renders] [--kit-only | --views-only] [--view NAME]
// --view measures only the views whose name starts with NAME ("messages, 2000").
// --kit-only measures the kit rows alone, for instruction counts under
// valgrind --tool=callgrind --toggle-collect='*render_once*' (a few renders
// are enough there).
#include "main/main.h"
#include "bridge/platform_bridge.h"
#include "core/clock.h"
#include "core/desktop_os.h"
#include "core/environment.h"
#include "pages.h"
#include "staging.h"
#include "ui/ui.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int ROWS = 200;
constexpr double FRAME_MS = 1000.0 / 60;

// A row is drawn by four controls: the row, the avatar, the name with its
// muted preview painted as one text pair, and the button.
void kit_rows(Ui& ui) {
    for (int i = 0; i < ROWS; ++i) {
        QWidget* row = ui.line(ui.page);
        ui.avatar(row, i % 8 + 1);
        ui.text_pair(row, QStringLiteral("好友 %1 号").arg(i),
                     QStringLiteral("最近一条消息的预览文字，第 %1 条").arg(i));
        ui.button(row, QStringLiteral("邀请"), {});
    }
}

// The same rows built with `kept`: a render whose rows are unchanged moves
// them to the new page; `changed` rows a render get new text and are rebuilt.
int kept_changes = 0;
int kept_round = 0;
void kept_rows(Ui& ui) {
    ++kept_round;
    for (int i = 0; i < ROWS; ++i) {
        const bool fresh = i < kept_changes;
        const QString preview = QStringLiteral("最近一条消息的预览文字，第 %1 条").arg(i) +
                                (fresh ? QString::number(kept_round) : QString());
        ui.kept(ui.page, QString::number(i) + u'|' + preview, [&](QWidget* parent) {
            QWidget* row = ui.line(parent);
            ui.avatar(row, i % 8 + 1);
            ui.text_pair(row, QStringLiteral("好友 %1 号").arg(i), preview);
            ui.button(row, QStringLiteral("邀请"), {});
            return row;
        });
    }
}

// The same rows with the name and preview as two labels in a column.
void column_rows(Ui& ui) {
    for (int i = 0; i < ROWS; ++i) {
        QWidget* row = ui.line(ui.page);
        ui.avatar(row, i % 8 + 1);
        QWidget* texts = new QWidget;
        Ui::append(row, texts);
        ui.single_line(texts, QStringLiteral("好友 %1 号").arg(i), 16);
        ui.label(texts, QStringLiteral("最近一条消息的预览文字，第 %1 条").arg(i), 13, Ui::MUTED);
        ui.button(row, QStringLiteral("邀请"), {});
    }
}

// The same rows, each widget carrying its own style sheet.
void sheet_rows(Ui& ui) {
    for (int i = 0; i < ROWS; ++i) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        auto* avatar = new QLabel;
        avatar->setFixedSize(46, 46);
        avatar->setStyleSheet(QStringLiteral("background: #7aa2ff; border-radius: 12px;"));
        layout->addWidget(avatar);
        auto* name = new QLabel(QStringLiteral("好友 %1 号").arg(i));
        name->setStyleSheet(QStringLiteral("color: #121d37; font-size: 16px;"));
        layout->addWidget(name, 1);
        auto* preview = new QLabel(QStringLiteral("最近一条消息的预览文字，第 %1 条").arg(i));
        preview->setStyleSheet(QStringLiteral("color: #52617b; font-size: 13px;"));
        layout->addWidget(preview, 1);
        auto* button = new QPushButton(QStringLiteral("邀请"));
        button->setStyleSheet(QStringLiteral("QPushButton { background: #edf1ff; color: #354de8; "
                                             "border-radius: 12px; padding: 10px; }"
                                             "QPushButton:hover { background: #e0e7ff; } "
                                             "QPushButton:pressed { background: #d4dfff; }"));
        layout->addWidget(button);
        Ui::append(ui.page, row);
    }
}

// Where the time of the kit's renders goes, summed over the measured renders.
struct Phases {
    double wipe = 0, build = 0, show_and_layout = 0, paint = 0, destroy = 0;
    int count = 0;
    int paints = 0;
} phases;

// Paint events delivered, to check that a render paints the window once.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
} painted;

// `render` rebuilds the page; it may mark where its wipe ends (t1) and its
// build ends (t2) on `timer`, or leave both at 0 to count all as build.
using Render = std::function<void(const QElapsedTimer& timer, qint64& t1, qint64& t2)>;

double render_once(Ui& ui, QWidget& window, const Render& render) {
    const int paints_before = painted.paints;
    QElapsedTimer timer;
    timer.start();
    qint64 t1 = 0;
    qint64 t2 = 0;
    render(timer, t1, t2);
    if (t2 == 0)
        t2 = timer.nsecsElapsed();
    // Layout first, as the event loop does before it paints.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window.layout()->activate();
    ui.page->layout()->activate();
    ui.scroller->widget()->layout()->activate();
    const qint64 t4 = timer.nsecsElapsed();
    // The frame's one paint of the window, then what else is pending (the
    // update request finds nothing left to paint).
    window.repaint();
    QApplication::sendPostedEvents();
    const double ms = timer.nsecsElapsed() / 1e6;
    phases.wipe += t1 / 1e6;
    phases.build += (t2 - t1) / 1e6;
    phases.show_and_layout += (t4 - t2) / 1e6;
    phases.paint += ms - t4 / 1e6;
    ++phases.count;
    phases.paints += painted.paints - paints_before;
    // The wiped rows are destroyed at the end of the frame, outside the render.
    timer.restart();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    phases.destroy += timer.nsecsElapsed() / 1e6;
    return ms;
}

struct Figures {
    double median;
    double best;
};

Figures figures_of(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front()};
}

// The path of Main::render: the page is wiped, built and shown by the same helper.
Render kit_render(Ui& ui, const std::function<void(Ui&)>& build) {
    return [&ui, build](const QElapsedTimer& timer, qint64& t1, qint64& t2) {
        ui.rebuild_page([&] {
            t1 = timer.nsecsElapsed();
            build(ui);
            t2 = timer.nsecsElapsed();
        });
    };
}

Figures measure(Ui& ui, QWidget& window, int renders, const std::function<void(Ui&)>& build) {
    const Render render = kit_render(ui, build);
    render_once(ui, window, render); // warm caches (fonts, pictures, icons)
    phases = {};
    std::vector<double> times;
    for (int i = 0; i < renders; ++i)
        times.push_back(render_once(ui, window, render));
    return figures_of(times);
}

void report(const QString& name, const Figures& figures) {
    const double n = std::max(1, phases.count);
    std::printf("  %-30s median %7.2f ms   best %7.2f ms   %s\n", qPrintable(name), figures.median,
                figures.best, figures.median < FRAME_MS ? "within the frame" : "OVER the frame");
    if (phases.wipe > 0)
        std::printf("    of which wipe %.2f, build %.2f, show and layout %.2f, paint %.2f ms;"
                    " destroying the wiped page later %.2f ms\n",
                    phases.wipe / n, phases.build / n, phases.show_and_layout / n, phases.paint / n,
                    phases.destroy / n);
    else
        std::printf("    of which render %.2f, layout %.2f, paint %.2f ms;"
                    " destroying the wiped page later %.2f ms\n",
                    phases.build / n, phases.show_and_layout / n, phases.paint / n,
                    phases.destroy / n);
    std::printf("    %.0f controls painted per render\n", phases.paints / n);
}

// The real views, each on a new `Main` in a desktop-sized window. A first
// render is the render after the view is staged on a fresh app (nothing to
// keep); each round stages the view on a new app, so the first renders are as
// many as the re-renders.
void measure_views(int renders, const QString& only) {
    const auto render_main = [](Main& main) {
        return Render([&main](const QElapsedTimer&, qint64&, qint64&) { main.render(); });
    };
    for (const ViewStage& stage : view_stages()) {
        if (!stage.name.startsWith(only))
            continue;
        std::vector<double> first;
        std::vector<double> again;
        std::vector<double> changed;
        Phases first_phases, again_phases, changed_phases;
        const int apps = std::max(1, std::min(renders, 8));
        for (int app = 0; app < apps; ++app) {
            QTemporaryDir deployment;
            QTemporaryDir data;
            if (!Staging::write_closed_endpoint(deployment.path())) {
                std::fprintf(stderr, "cannot write a deployment folder\n");
                return;
            }
            SystemClock clock;
            DesktopOs os;
            Environment env{Deployment(deployment.path()), data.path(), &os, &clock};
            PlatformBridge bridge(os, data.path());
            QMainWindow window;
            window.resize(1000, 760);
            auto* main = new Main(bridge, env, &window);
            window.setCentralWidget(&main->shell());
            main->start();
            window.show();
            // Start-up's requests fail against the closed port and redraw first.
            Staging::settle(200);
            stage.stage(*main);
            // Past the page-enter fade: its opacity effect paints the whole
            // page off-screen, every row and not only those in view.
            Staging::settle(400);
            const Render render = render_main(*main);
            // The first render of the view on this app: the staged page is
            // wiped and built again with nothing kept from before... which
            // `kept` would find, so the page is first left for another view.
            main->set_view(u"none"_qs);
            main->render();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            main->set_view(stage.view);
            phases = first_phases;
            first.push_back(render_once(main->shell(), window, render));
            first_phases = phases;
            const int rounds = std::max(1, renders / apps);
            for (int i = 0; i < rounds; ++i) {
                phases = again_phases;
                again.push_back(render_once(main->shell(), window, render));
                again_phases = phases;
                if (!stage.change)
                    continue;
                stage.change(*main, app * rounds + i);
                phases = changed_phases;
                changed.push_back(render_once(main->shell(), window, render));
                changed_phases = phases;
            }
            delete main;
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        phases = first_phases;
        report(stage.name + u", first render"_qs, figures_of(first));
        phases = again_phases;
        report(stage.name + u", again, unchanged"_qs, figures_of(again));
        if (!changed.empty()) {
            phases = changed_phases;
            report(stage.name + u", again, "_qs + stage.change_name, figures_of(changed));
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int renders = 30;
    bool kit_only = false;
    bool views_only = false;
    QString only;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--view" && i + 1 < argc)
            only = QString::fromLocal8Bit(argv[++i]);
        else if (QByteArray(argv[i]) == "--kit-only")
            kit_only = true;
        else if (QByteArray(argv[i]) == "--views-only")
            views_only = true;
        else
            renders = std::max(1, atoi(argv[i]));
    }
    QTemporaryDir data;
    SystemClock clock;
    DesktopOs os;
    Environment env{Deployment(), data.path(), &os, &clock};
    PlatformBridge bridge(os, data.path());

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* ui = new Ui(bridge, env);
    layout->addWidget(ui);
    ui->build_shell([] {});
    window.resize(1000, 760);
    window.show();
    QApplication::processEvents();

    app.installEventFilter(&painted);
    std::printf("render of %d rows, %d renders each, target %.1f ms (one 60 Hz frame)\n", ROWS,
                renders, FRAME_MS);
    if (!views_only) {
        const Figures kit = measure(*ui, window, renders, kit_rows);
        report(QStringLiteral("kit rows"), kit);
        if (kit_only)
            return 0;
        kept_changes = 0;
        report(QStringLiteral("kit rows kept, none changed"),
               measure(*ui, window, renders, kept_rows));
        kept_changes = 1;
        report(QStringLiteral("kit rows kept, one changed"),
               measure(*ui, window, renders, kept_rows));
        report(QStringLiteral("kit rows, column of 2 labels"),
               measure(*ui, window, renders, column_rows));
        const Figures sheets = measure(*ui, window, renders, sheet_rows);
        std::printf("  per-widget style sheets:  median %7.2f ms   best %7.2f ms\n", sheets.median,
                    sheets.best);
    }
    std::printf("the real views, each a full render of the app:\n");
    measure_views(renders, only);
    return 0;
}
