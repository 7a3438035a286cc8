#pragma once

#include "bridge/platform_bridge.h"
#include "core/clock.h"
#include "core/desktop_os.h"
#include "core/simulated_android.h"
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

    // The control a user could reach by its text or accessible name: one
    // that a wipe or rebuild has put away does not count.
    template <typename T = QAbstractButton> T* find(const QString& name) const {
        for (T* control : ui->findChildren<T*>())
            if ((control->accessibleName() == name ||
                 control->property("text").toString() == name) &&
                !put_away(control))
                return control;
        return nullptr;
    }
    // Hidden on purpose, by itself or with a container (a control built a
    // moment ago is hidden only until its first show).
    bool put_away(const QWidget* widget) const {
        for (; widget && widget != ui.get(); widget = widget->parentWidget())
            if (widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->isHidden())
                return true;
        return false;
    }
};
