// Saves one store of a data folder through its owner and is killed with
// SIGKILL at the named stage of the save, so that the store crash test can
// look at what a real crash leaves behind.
//
//   store_crash_helper DATA_DIR STORE STAGE
//
// STORE is session, preferences, drafts, pending or packages; STAGE is
// mid-write, before-rename or after-rename.
//
// Prints "saved" when the save ran to its end without being killed.

#include "bridge/platform_bridge.h"
#include "core/clock.h"
#include "core/config_store.h"
#include "core/simulated_android.h"
#include "kill_points.h"
#include "network/network.h"
#include "packages/packages.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

bool save_through_owner(const QString& store, const Environment& env) {
    const QString path = env.data_path(store + QStringLiteral(".cfg"));
    if (store == u"session") {
        QObject root;
        Network net(env);
        net.attach(&root);
        net.set_token(QStringLiteral("new-token"));
        return true;
    }
    if (store == u"preferences") {
        PlatformBridge bridge(*env.os, env.data_dir);
        bridge.set_preference(QStringLiteral("sound"), false);
        return true;
    }
    if (store == u"packages") {
        Network net(env);
        Packages packs(env);
        packs.setup(&net);
        packs.registry.set(QStringLiteral("chess"), QStringLiteral("active"), QString());
        return packs.save();
    }
    // The drafts and the pending join are saved by the controller, in this way.
    ConfigStore config;
    config.load(path);
    config.set(store, QStringLiteral("new"), QStringLiteral("new value"));
    return config.save(path);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    SimulatedAndroid os;
    SystemClock clock;
    const Environment env{Deployment(), args[1], &os, &clock};
    const QString store = args[2];
    const QByteArray file = (store + QStringLiteral(".cfg")).toUtf8();
    if (args[3] == u"mid-write")
        KillPoints::arm(KillPoints::At::MidWrite, file);
    else if (args[3] == u"before-rename")
        KillPoints::arm(KillPoints::At::BeforeRename, file + ".tmp");
    else if (args[3] == u"after-rename")
        KillPoints::arm(KillPoints::At::AfterRename, file + ".tmp");
    else
        return 2;
    const bool saved = save_through_owner(store, env);
    std::fputs(saved ? "saved" : "save failed", stdout);
    return 0;
}
