#include "main/main.h"
#include "app/app_options.h"
#include "bridge/platform_bridge.h"
#include "core/clock.h"
#include "core/desktop_os.h"
#include "core/environment.h"
#include "core/simulated_android.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>

#include <memory>

int main(int argc, char** argv) {
    qputenv("QML_DISABLE_DISK_CACHE", "1");
    QApplication app(argc, argv);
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
    window.resize(options.simulate_android ? QSize(400, 860) : QSize(1000, 760));
    auto* controller = new Main(bridge, env);
    window.setCentralWidget(controller);
    controller->start();
    window.show();
    return app.exec();
}
