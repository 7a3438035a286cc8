#include "app_window.h"

#include "app/app_options.h"
#include "bridge/platform_bridge.h"
#include "core/desktop_os.h"
#include "core/environment.h"
#include "core/windowed_android.h"
#include "main/main.h"
#include "ui/qt_translations.h"
#include "ui/rounded_picture.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QTimer>

#include <cstdio>

#ifdef Q_OS_ANDROID
#include "android_os/qt_android_os.h"
#endif

namespace {

// For the start-up benchmark only (ZORVIK_EXIT_AFTER_FIRST_PAINT=1): once the
// window's first paint is done, prints "first paint" and quits.
class FirstPaintExit : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // Queued, so that it runs after the whole window has been painted.
            QTimer::singleShot(0, [] {
                std::fputs("first paint\n", stdout);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

} // namespace

AppWindow::AppWindow(const AppOptions& options) {
    if (options.simulate_android)
        os_ = std::make_unique<WindowedAndroid>(options.keyboard_share);
    else
#ifdef Q_OS_ANDROID
        os_ = qt_android_os();
#else
        os_ = std::make_unique<DesktopOs>();
#endif
    const Environment env{Deployment(options.deployment_dir), options.data_dir, os_.get(), &clock_};
    bridge_ = std::make_unique<PlatformBridge>(*os_, options.data_dir);

    window_.setWindowTitle(QStringLiteral("Zorvik"));
    // Decoded once for the window and the header's brand icon alike.
    window_.setWindowIcon(
        QIcon(RoundedPicture::load(QStringLiteral(":/platform/assets/app_icon.png"))));
    window_.resize(options.simulate_android ? QSize(400, 860) : QSize(1000, 760));
    main_ = new Main(*bridge_, env);
    window_.setCentralWidget(&main_->shell());
    main_->start();
}

AppWindow::~AppWindow() {
    // Its teardown ends the requests in flight, whose answers may still redraw
    // the page: the window must be whole then, not half-way through its own
    // destructor as it is when it deletes its children.
    delete main_;
}

int run_app(const QStringList& arguments, const std::function<void(AppWindow&)>& shown) {
    QApplication::setApplicationName(QStringLiteral("Zorvik"));
    QApplication::setOrganizationName(QStringLiteral("Zorvik"));
    QApplication::setApplicationVersion(QStringLiteral(ZORVIK_VERSION));
    // The installed menu entry's name, by which desktops give the window its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.zorvik.Zorvik"));

    const AppOptions options = AppOptions::parse(arguments);
    if (!options.error.isEmpty()) {
        qCritical("%s", qPrintable(options.error));
        return 2;
    }
    if (const QString info = options.info(); !info.isEmpty()) {
        std::fputs(info.toLocal8Bit().constData(), stdout);
        return 0;
    }
    // The data folder holds the session token: nobody else may look inside.
    QDir().mkpath(options.data_dir);
    install_qt_translations();
    QFile::setPermissions(options.data_dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    AppWindow app(options);
    FirstPaintExit first_paint;
    if (qEnvironmentVariableIntValue("ZORVIK_EXIT_AFTER_FIRST_PAINT") == 1)
        app.window().installEventFilter(&first_paint);
    app.window().show();
    if (shown)
        shown(app);
    return QApplication::exec();
}
