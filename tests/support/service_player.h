#pragma once

#include "bridge/platform_bridge.h"
#include "core/clock.h"
#include "core/config_store.h"
#include "core/simulated_android.h"
#include "main/main.h"
#include "support/app_screen.h"

#include <QDir>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace test {

// One person's app against a real service: signed in with `token` (or at the
// sign-in screen without one), started and shown on a simulated phone.
struct ServicePlayer : OnScreen<ServicePlayer> {
    struct Options {
        // A data folder that outlives the app, so that a restart finds the
        // same files; a scratch folder of the player's own when empty.
        QString data_dir;
        // In a window of its own, where a game's scene takes the controller's place.
        bool in_window = false;
    };

    QTemporaryDir scratch;
    QString data_dir;
    QString token;
    SimulatedAndroid phone;
    SystemClock clock;
    QWidget window;
    std::unique_ptr<PlatformBridge> bridge;
    std::unique_ptr<Main> main;

    ServicePlayer(const QString& deployment, const QString& signed_in)
        : ServicePlayer(deployment, signed_in, Options{}) {}
    ServicePlayer(const QString& deployment, const QString& signed_in, const Options& options)
        : data_dir(options.data_dir.isEmpty() ? scratch.path() : options.data_dir),
          token(signed_in) {
        if (!token.isEmpty()) {
            ConfigStore session;
            session.set(QStringLiteral("account"), QStringLiteral("token"), token);
            session.save(QDir(data_dir).filePath(QStringLiteral("session.cfg")));
        }
        bridge = std::make_unique<PlatformBridge>(phone, data_dir);
        main = std::make_unique<Main>(
            *bridge, Environment{Deployment(deployment), data_dir, &phone, &clock});
        if (options.in_window) {
            auto* layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(&main->shell());
            window.resize(400, 860);
        } else {
            main->shell().resize(400, 860);
        }
        main->start();
        if (options.in_window)
            window.show();
        else
            main->shell().show();
    }
    ServicePlayer(const ServicePlayer&) = delete;
    ServicePlayer& operator=(const ServicePlayer&) = delete;
};

} // namespace test
