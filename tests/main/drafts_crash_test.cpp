/*
 * Kills a separate helper process that has typed a draft and checks what is left in drafts.cfg.
 * The helper prints a line after its last key, which starts the clock for the kill. The test then
 * reads the file itself and, in the second test, starts an app in this process on the same data
 * and deployment folders to see the draft return.
 */
#include "messaging_fixture.h"

#include <QProcess>

using test::MessagingApp;
using test::q;

class DraftsCrashTest : public QObject {
    Q_OBJECT
    TestServer server;

private slots:
    void initTestCase() { QVERIFY(server.listen()); }

    void a_draft_is_written_once_typing_has_paused_for_0_4_s_data() {
        QTest::addColumn<int>("kill_after_ms");
        QTest::addColumn<bool>("saved");
        // With a save due 400 ms after the last key, 80 ms falls well before it and 700 ms leaves
        // about 300 ms to spare for a slow machine.
        QTest::newRow("killed while the save waits") << 80 << false;
        QTest::newRow("killed after the pause") << 700 << true;
    }
    void a_draft_is_written_once_typing_has_paused_for_0_4_s() {
        QFETCH(int, kill_after_ms);
        QFETCH(bool, saved);
        server.on("POST", "/api/chat", Answer::json(q("{'messages':[]}")));
        test::DeploymentFolder deployment(server);
        QTemporaryDir data;
        QProcess helper;
        helper.start(QStringLiteral(DRAFT_CRASH_HELPER),
                     {data.path(), deployment.folder.path(), u"好"_qs});
        // The helper's output comes only after the last key, so its first bytes mark the moment
        // from which the delay counts.
        QVERIFY(helper.waitForReadyRead(30000));
        QTest::qWait(kill_after_ms);
        helper.kill();
        QVERIFY(helper.waitForFinished(10000));
        ConfigStore stored;
        // Loading must succeed in both rows; what tells them apart is whether the store holds a
        // section.
        QVERIFY(stored.load(data.filePath(u"drafts.cfg"_qs)));
        QCOMPARE(stored.sections().size(), saved ? 1 : 0);
    }

    void a_draft_survives_a_kill_after_typing_stops_and_comes_back_after_a_restart() {
        server.on("POST", "/api/chat", Answer::json(q("{'messages':[]}")));
        // The server gives out no state, so the account and contacts are the ones set by hand in
        // both processes.
        server.on("POST", "/api/state", Answer::json(q("{'error':'offline'}"), 503));
        test::DeploymentFolder deployment(server);
        QTemporaryDir data;
        QProcess helper;
        helper.start(QStringLiteral(DRAFT_CRASH_HELPER),
                     {data.path(), deployment.folder.path(), u"明天八点见"_qs});
        QVERIFY2(
            helper.waitForReadyRead(30000),
            qPrintable(helper.errorString() + QString::fromUtf8(helper.readAllStandardError())));
        QCOMPARE(helper.readLine().trimmed(), QByteArray("typed"));
        // Typing stopped; a little after the save was due the app dies without a word.
        QTest::qWait(700);
        helper.kill();
        QVERIFY(helper.waitForFinished(10000));
        // A killed process is reported as a crash exit, which rules out that an orderly shutdown
        // wrote the draft.
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);

        ConfigStore stored;
        QVERIFY(stored.load(data.filePath(u"drafts.cfg"_qs)));
        QCOMPARE(stored.sections().size(), 1);
        // The section name is taken from the file and compared below with draft_group() of the
        // restarted app. Inside it the key is the friend's id.
        const QString group = stored.sections().first();
        QCOMPARE(stored.get_string(group, u"3"_qs), u"明天八点见"_qs);

        // The next start, same service and account: the draft is in the composer.
        SimulatedAndroid phone;
        SystemClock clock;
        PlatformBridge bridge(phone, data.path());
        Main main(bridge,
                  Environment{Deployment(deployment.folder.path()), data.path(), &phone, &clock});
        main.start();
        main.set_state(test::json(q("{'me':{'id':7,'nickname':'小安'},'contacts':["
                                    "{'id':3,'nickname':'阿明','accepted':true}]}")));
        QCOMPARE(main.flows().chat->draft_group(), group);
        main.flows().contacts->enter_chat(3);
        QLineEdit* field = nullptr;
        for (auto* candidate : main.shell().findChildren<QLineEdit*>())
            if (candidate->placeholderText() == u"发消息…")
                field = candidate;
        QVERIFY(field);
        QCOMPARE(field->text(), u"明天八点见"_qs);
        // Another account of the same service has no draft there.
        main.set_state_value(u"me"_qs, test::json(q("{'id':8,'nickname':'别人'}")));
        QCOMPARE(main.flows().chat->stored_draft(3), QString());
    }
};

QTEST_MAIN(DraftsCrashTest)
#include "drafts_crash_test.moc"
