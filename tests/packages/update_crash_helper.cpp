// Downloads a platform update into a data folder and kills itself with
// SIGKILL at the moment named by ZORVIK_CRASH_AT, so that the crash test can
// look at what a real crash leaves of the installer file:
//   mid-download   half of the first write to platform-update.part
//   before-rename  the verified file is complete, not yet moved into place
//   after-rename   just after it was moved
//
//   update_crash_helper DATA_DIR DEPLOYMENT_DIR RELEASE_JSON

#include "core/clock.h"
#include "core/simulated_android.h"
#include "kill_points.h"
#include "network/network.h"
#include "packages/packages.h"
#include "support/wait.h"

#include <QGuiApplication>
#include <QJsonDocument>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    SimulatedAndroid os;
    SystemClock clock;
    Environment env{Deployment(args[2]), args[1], &os, &clock};
    QObject root;
    Network net(env);
    net.attach(&root);
    Packages packs(env);
    packs.setup(&net);

    const QString point = qEnvironmentVariable("ZORVIK_CRASH_AT");
    if (point == u"mid-download")
        KillPoints::arm(KillPoints::At::MidWrite, "platform-update.part");
    else if (point == u"before-rename")
        KillPoints::arm(KillPoints::At::BeforeRename, "platform-update.part");
    else if (point == u"after-rename")
        KillPoints::arm(KillPoints::At::AfterRename, "platform-update.part");
    else
        return 2;

    const QJsonObject release = QJsonDocument::fromJson(args[3].toUtf8()).object();
    const QString answer = test::wait_for(packs.download_update(release, packs.UPDATE_FILE), 30000)
                               .value_or(u"timed out"_qs);
    std::fputs(answer.toUtf8().constData(), stdout);
    return 0;
}
