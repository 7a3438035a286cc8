// The operator's commands against a running service with connected event
// sockets: what they change reaches the open apps within a second.
#include "service_test.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTest>

namespace {

// A failed login carries no token, so the result is then an empty string.
QString login(ServiceHarness& service, const QString& user, const QString& password) {
    return service.post(u"login"_qs, {{u"username"_qs, user}, {u"password"_qs, password}})
        .json.value(u"token"_qs)
        .toString();
}

// What the running service answers to one line on its admin socket.
QByteArray notice(ServiceHarness& service, const QByteArray& line) {
    // Speaks to the admin socket directly, without the command line tool, so that tests can also
    // send lines the tool would not. One line goes out and one comes back; the answer may arrive
    // in pieces, so it is collected until the newline appears and then trimmed.
    QLocalSocket socket;
    socket.connectToServer(service.dir() + u"/run/admin.sock"_qs);
    // The text matches no real answer, so a test comparing the result fails with a readable
    // message.
    if (!socket.waitForConnected(2000))
        return "no connection";
    socket.write(line + '\n');
    QByteArray answer;
    spin_until([&] {
        answer += socket.readAll();
        return answer.contains('\n');
    });
    return answer.trimmed();
}

} // namespace

class AdminNoticeTests : public ServiceTest {
    Q_OBJECT

private slots:
    void a_password_reset_revokes_the_accounts_open_sockets_at_once() {
        const QString first = service->make_user(u"reset_me"_qs, u"甲"_qs);
        // A second session of the same account, so the reset has to end more than the session that
        // was opened first. The password must match the one make_user() registers with.
        const QString second = login(*service, u"reset_me"_qs, u"secret1"_qs);
        const QString bystander = service->make_user(u"bystander"_qs, u"乙"_qs);
        EventClient phone(*service);
        EventClient desktop(*service);
        EventClient other(*service);
        // All three sockets are open before the reset; one opened later would not show whether the
        // notice reached it.
        QVERIFY(phone.open(first) && desktop.open(second) && other.open(bystander));

        const CommandResult reset =
            service->command({u"reset-password"_qs, service->dir(), u"reset_me"_qs}, "another1\n");
        QCOMPARE(reset.exit_code, 0);
        // Started after the command has returned, so the second allowed below includes the two
        // refused requests as well as both closings.
        QElapsedTimer since;
        since.start();
        // The old tokens are refused from now on.
        QCOMPARE(service->post(u"state"_qs, {}, first).status, 401);
        QCOMPARE(service->post(u"renew"_qs, {}, second).status, 401);
        QVERIFY(phone.wait_closed(1000) && desktop.wait_closed(1000));
        // Each wait_closed() may take a full second by itself, so the total is checked separately.
        QVERIFY2(since.elapsed() < 1000, qPrintable(QString::number(since.elapsed())));
        QCOMPARE(phone.count_of(u"revoked"_qs), 1);
        QCOMPARE(desktop.count_of(u"revoked"_qs), 1);
        // The bystander must notice nothing: the socket stays open and no event arrives.
        QCOMPARE(other.socket.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(other.count_of(u"revoked"_qs), 0);
    }

    // The command succeeds in both cases, because the password is reset either way. Only its
    // output tells the operator whether a running service was informed, so the wording is what
    // gets checked.
    void a_password_reset_says_so_when_no_running_service_took_the_notice() {
        QVERIFY(!service->register_user(u"reset_offline"_qs).isEmpty());
        const CommandResult told = service->command(
            {u"reset-password"_qs, service->dir(), u"reset_offline"_qs}, "another1\n");
        QCOMPARE(told.exit_code, 0);
        QCOMPARE(told.out,
                 QByteArray("the password of reset_offline was reset; its sessions have ended\n"));
        QCOMPARE(service->stop(), 0);
        const CommandResult untold = service->command(
            {u"reset-password"_qs, service->dir(), u"reset_offline"_qs}, "another2\n");
        QCOMPARE(untold.exit_code, 0);
        QVERIFY2(untold.out.contains("no running service took the notice"), untold.out.constData());
    }

    void a_publisher_grant_pushes_state_to_the_account_at_once() {
        const QString writer = service->make_user(u"writer"_qs, u"管理员"_qs);
        EventClient events(*service);
        QVERIFY(events.open(writer));

        QCOMPARE(service->command({u"grant-publisher"_qs, service->dir(), u"writer"_qs}).exit_code,
                 0);
        // The single event must be the state push. The follow-up request then shows that the new
        // right is already visible to a client that reacts to it.
        QVERIFY(events.wait_for_count(1, 1000));
        QCOMPARE(events.count_of(u"state"_qs), 1);
        QCOMPARE(
            service->post(u"state"_qs, {}, writer).json[u"system"_qs][u"can_publish"_qs].toBool(),
            true);
        QCOMPARE(events.socket.state(), QAbstractSocket::ConnectedState);
    }

    void a_notice_is_checked_against_the_database_before_anyone_is_told() {
        const QString token = service->make_user(u"valid"_qs, u"甲"_qs);
        EventClient events(*service);
        QVERIFY(events.open(token));
        const qint64 id = service->user_id(token);

        // A notice for a session that is still valid ends nothing.
        QCOMPARE(notice(*service, "sessions " + QByteArray::number(id)), QByteArray("ok"));
        QCOMPARE(notice(*service, "drop everything"), QByteArray("unknown"));
        // The command is known but -1 is no usable id, so the answer is the same as for an unknown
        // line.
        QCOMPARE(notice(*service, "sessions -1"), QByteArray("unknown"));
        QCOMPARE(notice(*service, "profile " + QByteArray::number(id)), QByteArray("ok"));
        // The profile notice doubles as a marker: it was sent after the sessions notice, so once
        // its event is here, a wrongly sent "revoked" would have had its chance to arrive too.
        QVERIFY(events.wait_for_count(1, 1000));
        QCOMPARE(events.count_of(u"revoked"_qs), 0);
        QCOMPARE(events.socket.state(), QAbstractSocket::ConnectedState);
        QVERIFY(service->post(u"state"_qs, {}, token).ok());

        // Only the service's owner can reach the socket.
        const QFileInfo folder(service->dir() + u"/run"_qs);
        // Qt reports the current user's rights in the User bits besides the Owner bits. They are
        // masked out so that the comparison is about owner, group and others: rwx for the owner
        // and nothing else.
        QCOMPARE(folder.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QFileInfo socket(service->dir() + u"/run/admin.sock"_qs);
        QVERIFY(socket.exists());
        // Only read and write for group and others are looked at; other bits on the socket file do
        // not matter to this check.
        QCOMPARE(socket.permissions() &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
    }

    void commands_still_work_while_the_service_is_stopped() {
        const QString token = service->make_user(u"offline"_qs, u"甲"_qs);
        // From here on the commands have no service to talk to and must do their work on the
        // database alone, which the two queries below then confirm.
        QCOMPARE(service->stop(), 0);
        QCOMPARE(service->command({u"grant-publisher"_qs, service->dir(), u"offline"_qs}).exit_code,
                 0);
        QCOMPARE(
            service->command({u"reset-password"_qs, service->dir(), u"offline"_qs}, "another1\n")
                .exit_code,
            0);
        QCOMPARE(service->sql_value(u"SELECT can_publish FROM users WHERE username = 'offline'"_qs)
                     .toInt(),
                 1);
        // Counts the whole table, so the test relies on no other account having a session in this
        // database.
        QCOMPARE(service->sql_value(u"SELECT COUNT(*) FROM sessions"_qs).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(AdminNoticeTests)
#include "admin_notice_tests.moc"
