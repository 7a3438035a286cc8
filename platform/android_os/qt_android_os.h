#pragma once

#include "core/os.h"

#include <memory>

// The Android Os for Qt's own JavaVM and activity (Android builds only).
std::unique_ptr<Os> qt_android_os();
