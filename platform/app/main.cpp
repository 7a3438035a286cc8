#include "main/main.h"
#include "app/app_options.h"
#include "bridge/platform_bridge.h"
#include "core/clock.h"
#include "core/desktop_os.h"
#include "core/environment.h"
#include "core/simulated_android.h"
#include "ui/rounded_picture.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QIcon>
#include <QMainWindow>
#include <QSslSocket>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <thread>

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

int main(int argc, char** argv) {
    qputenv("QML_DISABLE_DISK_CACHE", "1");
    QApplication app(argc, argv);
    // Loading the TLS backend (the plugin, OpenSSL and its configuration) takes
    // several milliseconds; a thread does it while the window is being built,
    // and the first certificate the UI thread makes waits only for what is left.
    std::jthread tls_backend([] { QSslSocket::supportsSsl(); });
    QApplication::setApplicationName(QStringLiteral("Zorvik"));
    QApplication::setOrganizationName(QStringLiteral("Zorvik"));
    QApplication::setApplicationVersion(QStringLiteral(ZORVIK_VERSION));

    const AppOptions options = AppOptions::parse(app.arguments());
    if (!options.error.isEmpty()) {
        qCritical("%s", qPrintable(options.error));
        return 2;
    }
    QDir().mkpath(options.data_dir);

    SystemClock clock;
    std::unique_ptr<Os> os;
    if (options.simulate_android)
        os = std::make_unique<SimulatedAndroid>();
    else
        os = std::make_unique<DesktopOs>();

    Environment env{Deployment(options.deployment_dir), options.data_dir, os.get(), &clock};
    PlatformBridge bridge(*os, options.data_dir);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Zorvik"));
    // Decoded once for the window and the header's brand icon alike.
    window.setWindowIcon(
        QIcon(RoundedPicture::load(QStringLiteral(":/platform/assets/app_icon.png"))));
    window.resize(options.simulate_android ? QSize(400, 860) : QSize(1000, 760));
    auto* controller = new Main(bridge, env);
    window.setCentralWidget(controller);
    controller->start();
    FirstPaintExit first_paint;
    if (qEnvironmentVariableIntValue("ZORVIK_EXIT_AFTER_FIRST_PAINT") == 1)
        window.installEventFilter(&first_paint);
    window.show();
    return app.exec();
}
