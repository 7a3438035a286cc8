#include "app/app_options.h"
#include "app/app_window.h"

#include <QApplication>
#include <QSslSocket>

#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    // Answered before the toolkit starts: a terminal without a display can ask too.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const QString info = AppOptions::parse(arguments).info(); !info.isEmpty()) {
        std::fputs(info.toLocal8Bit().constData(), stdout);
        return 0;
    }
    qputenv("QML_DISABLE_DISK_CACHE", "1");
    QApplication app(argc, argv);
    // Loading the TLS backend (the plugin, OpenSSL and its configuration) takes
    // several milliseconds; a thread does it while the window is being built,
    // and the first certificate the UI thread makes waits only for what is left.
    std::jthread tls_backend([] { QSslSocket::supportsSsl(); });
    return run_app(QApplication::arguments());
}
