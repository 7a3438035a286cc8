#include "qt_android_os.h"

#include "android_os.h"

#include <QCoreApplication>
#include <QJniEnvironment>
#include <QtCore/qcoreapplication_platform.h>

// The only lines that need Qt for Android: where the JavaVM and the activity come from.
std::unique_ptr<Os> qt_android_os() {
    return std::make_unique<AndroidOs>(QJniEnvironment::javaVM(),
                                       QNativeInterface::QAndroidApplication::context());
}
