#include "app/app_window.h"

#include <QApplication>

int main(int argc, char** argv) {
    qputenv("QML_DISABLE_DISK_CACHE", "1");
    QApplication app(argc, argv);
    return run_app(QApplication::arguments());
}
