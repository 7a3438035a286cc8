#include "app_window.h"

#include "app/app_options.h"
#include "bridge/platform_bridge.h"
#include "core/desktop_os.h"
#include "core/environment.h"
#include "core/windowed_android.h"
#include "main/main.h"

#include <QApplication>
#include <QDir>

AppWindow::AppWindow(const AppOptions& options) {
    if (options.simulate_android)
        os_ = std::make_unique<WindowedAndroid>();
    else
        os_ = std::make_unique<DesktopOs>();
    const Environment env{Deployment(options.deployment_dir), options.data_dir, os_.get(), &clock_};
    bridge_ = std::make_unique<PlatformBridge>(*os_, options.data_dir);

    window_.setWindowTitle(QStringLiteral("Zorvik"));
    window_.resize(options.simulate_android ? QSize(400, 860) : QSize(1000, 760));
    main_ = new Main(*bridge_, env);
    window_.setCentralWidget(main_);
    main_->start();
}

AppWindow::~AppWindow() = default;

int run_app(const QStringList& arguments, const std::function<void(AppWindow&)>& shown) {
    QApplication::setApplicationName(QStringLiteral("Zorvik"));
    QApplication::setOrganizationName(QStringLiteral("Zorvik"));
    QApplication::setApplicationVersion(QStringLiteral(ZORVIK_VERSION));

    const AppOptions options = AppOptions::parse(arguments);
    if (!options.error.isEmpty()) {
        qCritical("%s", qPrintable(options.error));
        return 2;
    }
    QDir().mkpath(options.data_dir);

    AppWindow app(options);
    app.window().show();
    if (shown)
        shown(app);
    return QApplication::exec();
}
