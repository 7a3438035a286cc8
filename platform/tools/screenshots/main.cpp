// Renders views of the app to PNG files, as a phone (400 × 860) and as a
// desktop window (1000 × 760):
//   zorvik-screenshots [--out DIR] [--state FILE] VIEW…
// The view "kit" shows one of each widget-kit builder, "kit-end" the end of it.
// The app is pointed at a loopback port that nothing listens on, so the
// pictures never depend on a service that happens to run on this machine.
#include "main/main.h"
#include "bridge/platform_bridge.h"
#include "core/clock.h"
#include "core/desktop_os.h"
#include "core/environment.h"
#include "core/simulated_android.h"
#include "kit_gallery.h"
#include "main/account/auth_screens.h"
#include "messaging_views.h"
#include "profile_views.h"
#include "rooms_views.h"
#include "settings_views.h"
#include "staging.h"
#include "ui/qt_translations.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMainWindow>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

struct Options {
    QString out = QStringLiteral("build/screenshots");
    QString state = QStringLiteral(":/screenshots/state.json");
    QStringList views;
};

Options parse(const QStringList& args) {
    Options options;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--out" && i + 1 < args.size())
            options.out = args[++i];
        else if (args[i] == u"--state" && i + 1 < args.size())
            options.state = args[++i];
        else
            options.views << args[i];
    }
    return options;
}

QJsonObject read_fixture(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The window and, where they are, the dialogs open over it, as a user sees them.
QImage with_dialogs(QWidget& window) {
    QImage shot = window.grab().toImage();
    QPainter painter(&shot);
    const QPoint origin = window.mapToGlobal(QPoint());
    for (QWidget* open : QApplication::topLevelWidgets()) {
        if (open == &window || !open->isVisible() || !open->isWindow())
            continue;
        const QPoint at = open->mapToGlobal(QPoint()) - origin;
        painter.save();
        if (!open->mask().isEmpty())
            painter.setClipRegion(open->mask().translated(at));
        painter.drawPixmap(at, open->grab());
        painter.restore();
    }
    return shot;
}

bool shoot(const Options& options, const QJsonObject& fixture, const QString& view, bool phone) {
    QTemporaryDir deployment;
    if (!Staging::write_closed_endpoint(deployment.path())) {
        std::fprintf(stderr, "cannot write a deployment folder\n");
        return false;
    }
    QTemporaryDir data;
    SystemClock clock;
    std::unique_ptr<Os> os;
    const QSize size = phone ? QSize(400, 860) : QSize(1000, 760);
    if (phone) {
        auto android = std::make_unique<SimulatedAndroid>();
        android->window = size * 2.7;
        android->safe = QMargins(0, 24 * 27 / 10, 0, 16 * 27 / 10);
        os = std::move(android);
    } else {
        os = std::make_unique<DesktopOs>();
    }
    if (settings_views::owns(view))
        settings_views::before_start(view, deployment.path(), data.path(), *os);
    Environment env{Deployment(deployment.path()), data.path(), os.get(), &clock};
    PlatformBridge bridge(*os, data.path());
    QMainWindow window;
    window.resize(size);
    auto* main = new Main(bridge, env);
    window.setCentralWidget(main);
    main->start();
    window.show();
    main->state = fixture.value(QStringLiteral("state")).toObject();
    const bool kit = view.startsWith(u"kit");
    // "register" is the sign-in view in its registration mode.
    const bool registering = view == u"register";
    main->flows().auth->reg_mode = registering;
    const QString rooms = rooms_view(*main, view);
    if (settings_views::owns(view))
        settings_views::show(*main, view);
    else if (is_messaging_view(view))
        stage_messaging_view(*main, view);
    else
        main->go(kit                ? QStringLiteral("home")
                 : registering      ? QStringLiteral("auth")
                 : !rooms.isEmpty() ? rooms
                                    : profile_view_target(view));
    // Let start-up work that redraws the view (a catalog check, say) run first.
    Staging::settle(300);
    rooms_view_shown(*main, view);
    stage_profile_view(*main, view);
    if (kit) {
        Ui::wipe(main->page);
        show_kit_gallery(*main);
    }
    if (view == u"kit-end") {
        Staging::settle(100);
        main->scroller->verticalScrollBar()->setValue(
            main->scroller->verticalScrollBar()->maximum());
    }
    Staging::settle(300);
    const QString path =
        QDir(options.out)
            .filePath(QStringLiteral("%1-%2.png")
                          .arg(view, phone ? QStringLiteral("phone") : QStringLiteral("desktop")));
    if (!with_dialogs(window).save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QML_DISABLE_DISK_CACHE", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zorvik"));
    install_qt_translations();
    const Options options = parse(app.arguments());
    if (options.views.isEmpty()) {
        std::fprintf(stderr, "usage: zorvik-screenshots [--out DIR] [--state FILE] VIEW…\n");
        return 2;
    }
    const QJsonObject fixture = read_fixture(options.state);
    if (fixture.isEmpty()) {
        std::fprintf(stderr, "cannot read the state fixture %s\n", qPrintable(options.state));
        return 2;
    }
    QDir().mkpath(options.out);
    bool ok = true;
    for (const QString& view : options.views)
        for (bool phone : {true, false})
            ok = shoot(options, fixture, view, phone) && ok;
    return ok ? 0 : 1;
}
