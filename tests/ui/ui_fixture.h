#pragma once

#include "bridge/platform_bridge.h"
#include "core/clock.h"
#include "core/desktop_os.h"
#include "core/simulated_android.h"
#include "support/screen.h"
#include "ui/ui.h"

#include <QAbstractButton>
#include <QTemporaryDir>

#include <memory>

// A Ui of its own, as a phone or a desktop, on a clock the test moves.
struct UiFixture {
    QTemporaryDir data;
    ManualClock clock;
    SimulatedAndroid phone;
    DesktopOs desktop;
    std::unique_ptr<PlatformBridge> bridge;
    std::unique_ptr<Ui> ui;

    explicit UiFixture(bool mobile, QSize size = {400, 860}) {
        Os* os = mobile ? static_cast<Os*>(&phone) : static_cast<Os*>(&desktop);
        bridge = std::make_unique<PlatformBridge>(*os, data.path());
        ui = std::make_unique<Ui>(*bridge, Environment{Deployment(), data.path(), os, &clock});
        ui->resize(size);
    }

    test::Screen screen() const { return test::Screen(*ui); }
};
