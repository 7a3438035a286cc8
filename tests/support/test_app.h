#pragma once

#include "bridge/platform_bridge.h"
#include "core/clock.h"
#include "core/config_store.h"
#include "core/simulated_android.h"
#include "main/main.h"

#include <QTemporaryDir>

#include <memory>

namespace test {

// One app on a data folder of its own: the bridge with its preferences and
// the controller `M` (Main or a test's subclass of it), on a simulated phone
// unless another Os is given, pointed at the deployment folder `deployment`.
template <typename M = Main> struct TestApp {
    QTemporaryDir data;
    SimulatedAndroid phone;
    SystemClock system_clock;
    std::unique_ptr<PlatformBridge> bridge;
    std::unique_ptr<M> main;

    explicit TestApp(const QString& deployment, const QString& token = {}, Os* os = nullptr,
                     Clock* clock = nullptr) {
        if (!token.isEmpty()) {
            ConfigStore session;
            session.set(QStringLiteral("account"), QStringLiteral("token"), token);
            session.save(data.filePath(QStringLiteral("session.cfg")));
        }
        Os& system = os ? *os : phone;
        bridge = std::make_unique<PlatformBridge>(system, data.path());
        main = std::make_unique<M>(*bridge, Environment{Deployment(deployment), data.path(),
                                                        &system, clock ? clock : &system_clock});
        main->shell().resize(400, 860);
    }
};

} // namespace test

#include "support/test_server.h"

namespace test {

// A deployment overlay pointing at `endpoint` and trusting `ca_pem`, in a
// scratch folder that lives as long as this object.
struct DeploymentFolder {
    QTemporaryDir folder;
    DeploymentFolder(const QString& endpoint, const QByteArray& ca_pem) {
        write_deployment(folder.path(), endpoint, ca_pem);
    }
    explicit DeploymentFolder(const TestServer& server)
        : DeploymentFolder(server.base_url(), TestCa::get().ca_pem) {}
};

} // namespace test
