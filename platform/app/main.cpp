#include "app/app_window.h"

#include <QApplication>
#include <QSslSocket>

#include <thread>

int main(int argc, char** argv) {
    qputenv("QML_DISABLE_DISK_CACHE", "1");
    QApplication app(argc, argv);
    // Loading the TLS backend (the plugin, OpenSSL and its configuration) takes
    // several milliseconds; a thread does it while the window is being built,
    // and the first certificate the UI thread makes waits only for what is left.
    std::jthread tls_backend([] { QSslSocket::supportsSsl(); });
    return run_app(QApplication::arguments());
}
