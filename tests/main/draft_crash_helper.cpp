// Types a draft into a friend's chat and keeps running until it is killed,
// so that the draft test can see what a SIGKILL leaves in drafts.cfg.
//
//   draft_crash_helper DATA_DIR DEPLOYMENT_DIR TEXT
//
// Prints "typed" once the last key went in.
#include "bridge/platform_bridge.h"
#include "core/clock.h"
#include "core/simulated_android.h"
#include "main/main.h"
#include "main/messaging/contacts.h"
#include "network/network.h"

#include <QApplication>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLineEdit>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    SimulatedAndroid phone;
    SystemClock clock;
    PlatformBridge bridge(phone, args[1]);
    Main main(bridge, Environment{Deployment(args[2]), args[1], &phone, &clock});
    main.shell().resize(400, 860);
    main.start();
    main.shell().show();
    main.net()->token = QStringLiteral("signed-in");
    main.set_state(QJsonObject{{u"me"_qs, QJsonObject{{u"id"_qs, 7}, {u"nickname"_qs, u"小安"_qs}}},
                               {u"contacts"_qs, QJsonArray{QJsonObject{{u"id"_qs, 3},
                                                                       {u"nickname"_qs, u"阿明"_qs},
                                                                       {u"accepted"_qs, true}}}}});
    main.flows().contacts->enter_chat(3);
    QLineEdit* field = nullptr;
    for (auto* candidate : main.shell().findChildren<QLineEdit*>())
        if (candidate->placeholderText() == u"发消息…")
            field = candidate;
    if (!field)
        return 3;
    // One key per character, as a keyboard's input method hands them over.
    for (const QChar c : args[3]) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &release);
    }
    std::printf("typed\n");
    std::fflush(stdout);
    return app.exec();
}
