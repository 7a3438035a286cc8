#pragma once

#include "../packages/fixtures.h"
#include "bridge/platform_bridge.h"
#include "core/clock.h"
#include "core/desktop_os.h"
#include "core/simulated_android.h"
#include "main/catalog_check.h"
#include "main/main.h"
#include "network/network.h"
#include "packages/packages.h"
#include "support/app_screen.h"
#include "support/json_text.h"
#include "support/test_app.h"
#include "support/test_server.h"
#include "support/wait.h"
#include "ui/confirm_dialog.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace settings {

inline const fixture::SigningKey& signing_key() {
    static const fixture::SigningKey key = fixture::SigningKey::rsa();
    return key;
}

// The systems an app may run on: a scripted phone, or a desktop that
// records a quit instead of ending the test; a clock the test moves.
struct Devices {
    SimulatedAndroid android;
    struct Desktop : DesktopOs {
        void quit() override {}
    } desktop;
    ManualClock clock;
};

// A deployment that points at `server` and trusts the test signing key.
struct Deployment {
    QTemporaryDir folder;
    explicit Deployment(const TestServer& server) {
        write_deployment(folder.path(), server.base_url(), TestCa::get().ca_pem,
                         signing_key().public_pem());
    }
};

enum class On { Phone, PhoneWithNotifications, Desktop };

// One signed-in app on a phone or a desktop against the test server, after
// its start-up catalog check; `before` runs just ahead of the start.
struct App : Devices, Deployment, test::TestApp<>, test::OnScreen<App> {
    TestServer& server;

    App(TestServer& service, On on, std::function<void(App&)> before = {})
        : Deployment(service), TestApp(folder.path(), {}, system(on), &clock), server(service) {
        if (before)
            before(*this);
        main->shell().resize(400, 860);
        main->start();
        main->shell().show();
        QTRY_VERIFY_WITH_TIMEOUT(!main->flows().catalog->checking_catalog, 10000);
        main->net()->token = QStringLiteral("signed-in");
        main->set_state(
            test::json(test::q("{'me':{'id':1,'nickname':'小安'},'room':{},'contacts':[]}")));
    }
    Os* system(On on) {
        android.with_notifications = on == On::PhoneWithNotifications;
        return on == On::Desktop ? static_cast<Os*>(&desktop) : &android;
    }

    void go(const QString& view) { main->go(view); }
    // preferences.cfg as the next start would read it.
    ConfigStore stored_preferences() const {
        ConfigStore store;
        store.load(bridge->preferences_path());
        return store;
    }
    QString install(const QString& id) {
        return test::wait_for(main->packs()->install(id), 20000).value_or(u"<timed out>"_qs);
    }
};

} // namespace settings
