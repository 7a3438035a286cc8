// Runs one package operation on a data folder and kills itself with SIGKILL
// at the write point named by ZORVIK_CRASH_AT ("name" or "name#n" for its
// n-th time), so that the crash test can inspect what a real crash leaves.
// "save.written" and "refresh.written" are the moments the registry's or the
// catalog's temporary file is complete and not yet renamed into place.
//
//   package_crash_helper DATA_DIR DEPLOYMENT_DIR install|activate|refresh GAME_ID

#include "core/clock.h"
#include "core/simulated_android.h"
#include "kill_points.h"
#include "network/network.h"
#include "packages/packages.h"
#include "support/wait.h"

#include <QGuiApplication>
#include <QHash>

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    SimulatedAndroid os;
    SystemClock clock;
    Environment env{Deployment(args[2]), args[1], &os, &clock};
    QObject root;
    Network net(env);
    net.attach(&root);
    Packages packs(env);
    packs.setup(&net);

    const QString crash_at = qEnvironmentVariable("ZORVIK_CRASH_AT");
    const QString point = crash_at.section(u'#', 0, 0);
    const int nth = crash_at.contains(u'#') ? crash_at.section(u'#', 1).toInt() : 1;
    if (point == u"save.written")
        KillPoints::arm(KillPoints::At::BeforeRename, "packages.cfg.tmp", nth);
    else if (point == u"refresh.written")
        KillPoints::arm(KillPoints::At::BeforeRename, "catalog.tmp", nth);
    QHash<QString, int> seen;
    packs.write_point = [&](const char* point) {
        const QString name = QString::fromLatin1(point);
        const int count = ++seen[name];
        if (crash_at == name || crash_at == name + u'#' + QString::number(count))
            ::kill(::getpid(), SIGKILL);
    };

    QString answer;
    if (args[3] == u"install")
        answer = test::wait_for(packs.install(args[4]), 30000).value_or(u"timed out"_qs);
    else if (args[3] == u"activate")
        answer = packs.activate(args[4]);
    else if (args[3] == u"refresh")
        answer = test::wait_for(packs.refresh(), 30000).value_or(u"timed out"_qs);
    else
        return 2;
    std::fputs(answer.toUtf8().constData(), stdout);
    return 0;
}
