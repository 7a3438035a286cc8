/*
 * Drives a running service from outside, through its HTTP actions, event socket and operator
 * commands, and compares what comes back with the database, the files on disk and the log. A test
 * usually creates accounts first. The token it gets for each is then the last argument of post()
 * and decides who is acting. The small helpers ahead of the class build request bodies and take
 * replies apart, so that a test reads as a list of steps. Those steps share one database, so their
 * order matters: reading a chat, for example, clears the unread count that an earlier step
 * checked. Tests that change the schema stop the service first and start it again before they
 * post.
 */
#include "service_test.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

// Writes n in base 16, padded with zeros to 32 characters, so nonce(10) is 31 zeros followed by
// "a". The digits come out in lower case, which matters because the service refuses an upper-case
// nonce. The same n gives the same text each time, and the retry tests rely on that.
QString nonce(int n) {
    return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0'));
}

// Builds the smallest body that names another account. Callers add fields such as "body" or
// "before" to the returned object when an action needs more.
QJsonObject peer(qint64 id) {
    return {{QStringLiteral("peer"), id}};
}

// The text goes in untrimmed and unchecked, so a test can send padded text and see what the
// service makes of it.
QJsonObject message(qint64 to, const QString& text, const QString& nonce_text) {
    return {{QStringLiteral("peer"), to},
            {QStringLiteral("body"), text},
            {QStringLiteral("nonce"), nonce_text}};
}

// A reply without "messages", such as a refusal, gives an empty array, so a size check fails in
// the ordinary way instead of reading something that is not there.
QJsonArray messages_of(const ServiceReply& reply) {
    return reply.json.value(QStringLiteral("messages")).toArray();
}

// Finds one contact in a "state" reply by account id. An empty object means that there is no such
// contact, which the decline step tests with isEmpty(). Fields read from an empty object give
// false, 0 or an empty string, so a check against those values does not show by itself that the
// contact exists.
QJsonObject contact_of(const ServiceReply& state, qint64 id) {
    // toArray() returns the array by value and the loop keeps that value alive until it ends, so c
    // stays valid throughout.
    for (const QJsonValue& c : state.json.value(QStringLiteral("contacts")).toArray())
        if (c.toObject().value(QStringLiteral("id")).toInteger() == id)
            return c.toObject();
    return {};
}

// Makes a real PNG of the wanted size in memory. The profile tests use it to step one pixel away
// from the accepted 256 by 256.
QByteArray png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels. Filling them makes the content defined before it is
    // encoded.
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    // The buffer writes straight into bytes through the pointer it is given, so bytes has to be
    // declared first and outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Gives 64 lower-case hex digits, the form in which the service names portraits and packages in
// its paths and reports hashes in its JSON.
QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Checks an ECDSA/SHA-256 DER signature as the app does, with the deployment's public key.
bool verifies(const QByteArray& public_pem, const QByteArray& data, const QByteArray& signature) {
    // The BIO reads the caller's PEM bytes in place and copies nothing, so public_pem must stay
    // alive until the key has been read. Each OpenSSL object sits in a unique_ptr with its own
    // free function, so the early return releases them too.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(public_pem.constData(), int(public_pem.size())), BIO_free);
    // Text that holds no readable public key gives a null pointer here, which the test below turns
    // into false.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The key is tested first, so a null one never reaches OpenSSL. The null arguments decline the
    // optional key context and engine.
    if (!key || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return false;
    // OpenSSL returns 1 for a match, 0 for a mismatch and possibly a negative number for an error.
    // Comparing with 1 matters: a plain conversion to bool would count a negative result as a
    // valid signature.
    return EVP_DigestVerify(
               ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
               size_t(signature.size()), reinterpret_cast<const unsigned char*>(data.constData()),
               size_t(data.size())) == 1;
}

// A file that cannot be opened reads as an empty array, just like an empty file. Tests that
// compare two reads should keep in mind that two missing files are equal.
QByteArray read(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Replaces the content of an existing file. The QFile is closed, and so flushed, when the function
// returns, which lets a command started right afterwards read the new bytes.
bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data is no test: it
// fills the table for the slot of the same name, which then runs once per row. The inherited
// init() and cleanup() surround each of those runs, so rows share no accounts or messages.
class ServiceTests : public ServiceTest {
    Q_OBJECT

private slots:
    // Follows one friendship from registration to a message that has been read. Alice acts through
    // her second token from the login on, while Bob's event socket stays open so that the pushes
    // can be counted.
    void friends_meet_chat_and_read_marks() {
        const QString alice = service->make_user(QStringLiteral("alice"), QStringLiteral("爱丽丝"));
        const QString bob = service->make_user(QStringLiteral("bob_2"), QStringLiteral("小明"));
        QVERIFY(!alice.isEmpty() && !bob.isEmpty());

        // The password is the one that make_user() gives its accounts. Other tests that log in
        // after make_user() or a plain register_user() rely on the same text.
        const auto login = service->post(QStringLiteral("login"),
                                         {{QStringLiteral("username"), QStringLiteral("alice")},
                                          {QStringLiteral("password"), QStringLiteral("secret1")}});
        QVERIFY(login.ok());
        const QString alice2 = login.json.value(QStringLiteral("token")).toString();
        // A token has 64 characters and each login makes a new one. The first stays a session of
        // its own, so two devices can be signed in at once.
        QCOMPARE(alice2.size(), 64);
        QVERIFY(alice2 != alice);

        const auto bob_state = service->post(QStringLiteral("state"), {}, bob);
        QVERIFY(bob_state.ok());
        const QJsonObject bob_me = bob_state.json.value(QStringLiteral("me")).toObject();
        const qint64 bob_id = bob_me.value(QStringLiteral("id")).toInteger();
        QCOMPARE(bob_me.value(QStringLiteral("username")).toString(), QStringLiteral("bob_2"));
        QCOMPARE(bob_me.value(QStringLiteral("nickname")).toString(), QStringLiteral("小明"));
        QCOMPARE(bob_me.value(QStringLiteral("short_id")).toString().size(), 6);
        // A missing key would also read as an empty object here. The snapshot test further down
        // checks that "room" is really present.
        QCOMPARE(bob_state.json.value(QStringLiteral("room")).toObject(), QJsonObject());
        const qint64 alice_id = service->user_id(alice2);

        // The socket opens before anything is sent to Bob, so the pushes caused by the request and
        // the message are both within its count. It also makes Bob count as online for his
        // friends.
        EventClient bob_events(*service);
        QVERIFY(bob_events.open(bob));

        // Search finds by nickname part and by short ID, never the caller.
        auto found = service->post(QStringLiteral("search"),
                                   {{QStringLiteral("query"), QStringLiteral("明")}}, alice2);
        // Only Bob's nickname 小明 contains the character; Alice's 爱丽丝 does not. One hit therefore
        // means a match on part of a name.
        QCOMPARE(found.json.value(QStringLiteral("users")).toArray().size(), 1);
        QCOMPARE(found.json.value(QStringLiteral("users"))[0][QStringLiteral("id")].toInteger(),
                 bob_id);
        found = service->post(QStringLiteral("search"),
                              {{QStringLiteral("query"), bob_me.value(QStringLiteral("short_id"))}},
                              alice2);
        QCOMPARE(found.json.value(QStringLiteral("users")).toArray().size(), 1);
        // Bob now searches for a piece of his own nickname. He was the single hit for Alice, so
        // the empty list shows that the caller is left out.
        found = service->post(QStringLiteral("search"),
                              {{QStringLiteral("query"), QStringLiteral("明")}}, bob);
        QCOMPARE(found.json.value(QStringLiteral("users")).toArray().size(), 0);

        QJsonObject request = peer(bob_id);
        // The spaces around the note are deliberate: the contact read back below must carry it
        // trimmed.
        request[QStringLiteral("body")] = QStringLiteral("  一起玩吧 ");
        QVERIFY(service->post(QStringLiteral("request"), request, alice2).ok());
        QVERIFY(bob_events.wait_for_count(1));

        // Bob sees the request as a contact that is not yet accepted, with Alice as its sender, so
        // his side can tell an incoming request from one he made. Alice reads as offline although
        // she holds valid tokens, because presence follows the event socket and she has none open.
        auto pending = contact_of(service->post(QStringLiteral("state"), {}, bob), alice_id);
        QCOMPARE(pending.value(QStringLiteral("accepted")).toBool(), false);
        QCOMPARE(pending.value(QStringLiteral("sender")).toInteger(), alice_id);
        QCOMPARE(pending.value(QStringLiteral("note")).toString(), QStringLiteral("一起玩吧"));
        QCOMPARE(pending.value(QStringLiteral("presence")).toString(), QStringLiteral("离线"));

        QVERIFY(service->post(QStringLiteral("accept"), peer(alice_id), bob).ok());
        // Counting on from the number received so far keeps the wait for the message from
        // depending on how many events the request and the acceptance caused.
        const int before_send = int(bob_events.messages.size());
        QVERIFY(service
                    ->post(QStringLiteral("send"),
                           message(bob_id, QStringLiteral(" 你好 "), nonce(1)), alice2)
                    .ok());
        QVERIFY(bob_events.wait_for_count(before_send + 1));
        // Comparing the two counts proves that Bob received "state" events and no other kind up to
        // here.
        QCOMPARE(bob_events.count_of(QStringLiteral("state")), int(bob_events.messages.size()));

        // This has to be read before Bob opens the chat, because opening it sets unread back to 0.
        // The preview shows the trimmed text, 你好 without its spaces.
        auto friend_row = contact_of(service->post(QStringLiteral("state"), {}, bob), alice_id);
        QCOMPARE(friend_row.value(QStringLiteral("accepted")).toBool(), true);
        QCOMPARE(friend_row.value(QStringLiteral("unread")).toInteger(), 1);
        QCOMPARE(friend_row.value(QStringLiteral("preview")).toString(), QStringLiteral("你好"));
        QVERIFY(friend_row.value(QStringLiteral("latest")).toInteger() > 0);
        // The exact time differs from run to run, so only a lower bound is checked. A stamp left
        // at zero or filled from a small counter would fail it.
        QVERIFY(friend_row.value(QStringLiteral("stamp")).toInteger() > 1'700'000'000);
        // Alice's own view: bob is online while his event socket is open.
        QCOMPARE(contact_of(service->post(QStringLiteral("state"), {}, alice2), bob_id)
                     .value(QStringLiteral("presence"))
                     .toString(),
                 QStringLiteral("在线"));

        QJsonObject page = peer(alice_id);
        // A "before" of 0 asks for the newest page. Any other value is a message id, and the page
        // then holds older messages.
        page[QStringLiteral("before")] = 0;
        const auto chat = service->post(QStringLiteral("chat"), page, bob);
        QVERIFY(chat.ok());
        QCOMPARE(messages_of(chat).size(), 1);
        const QJsonObject first = messages_of(chat)[0].toObject();
        QCOMPARE(first.value(QStringLiteral("body")).toString(), QStringLiteral("你好"));
        QCOMPARE(first.value(QStringLiteral("sender")).toInteger(), alice_id);
        QCOMPARE(first.value(QStringLiteral("room_id")).toString(), QString());
        // Nothing but the chat request lies between this state and the one that showed unread 1,
        // so fetching the page is what marked the message as read.
        QCOMPARE(contact_of(service->post(QStringLiteral("state"), {}, bob), alice_id)
                     .value(QStringLiteral("unread"))
                     .toInteger(),
                 0);
        // Reading is Bob's own business: the sender's unread count never moved.
        QCOMPARE(contact_of(service->post(QStringLiteral("state"), {}, alice2), bob_id)
                     .value(QStringLiteral("unread"))
                     .toInteger(),
                 0);
    }

    // Sends 45 numbered messages and reads them back in two pages. The first holds 45 down to 6,
    // which is forty, and the second holds the remaining 5 down to 1.
    void chat_pages_hold_forty_newest_first() {
        const QString a = service->make_user(QStringLiteral("pager"), QStringLiteral("甲"));
        const QString b = service->make_user(QStringLiteral("reader"), QStringLiteral("乙"));
        // Without the friendship each send below would be refused with 403.
        QVERIFY(service->befriend(a, b));
        const qint64 b_id = service->user_id(b);
        // The counter serves as both text and nonce. A nonce used twice would count as a retry and
        // leave fewer than 45 messages.
        for (int i = 1; i <= 45; ++i)
            QVERIFY(
                service
                    ->post(QStringLiteral("send"), message(b_id, QString::number(i), nonce(i)), a)
                    .ok());
        QJsonObject body = peer(b_id);
        body[QStringLiteral("before")] = 0;
        const QJsonArray newest = messages_of(service->post(QStringLiteral("chat"), body, a));
        QCOMPARE(newest.size(), 40);
        QCOMPARE(newest.first()[QStringLiteral("body")].toString(), QStringLiteral("45"));
        QCOMPARE(newest.last()[QStringLiteral("body")].toString(), QStringLiteral("6"));
        // The id of the oldest message on the page, the one reading "6", becomes the bound for the
        // next page. The bound is exclusive: the older page starts at "5" and repeats nothing.
        body[QStringLiteral("before")] = newest.last()[QStringLiteral("id")].toInteger();
        const QJsonArray older = messages_of(service->post(QStringLiteral("chat"), body, a));
        QCOMPARE(older.size(), 5);
        QCOMPARE(older.first()[QStringLiteral("body")].toString(), QStringLiteral("5"));
        QCOMPARE(older.last()[QStringLiteral("body")].toString(), QStringLiteral("1"));
    }

    // Shows that the nonce, not the text, decides whether a send is new. The text stays "hi"
    // throughout Alice's side of the test: nonce 7 twice leaves one message, and nonce 8 adds a
    // second.
    void retried_send_with_the_same_nonce_stores_one_message() {
        const QString a = service->make_user(QStringLiteral("retry_a"), QStringLiteral("甲"));
        const QString b = service->make_user(QStringLiteral("retry_b"), QStringLiteral("乙"));
        QVERIFY(service->befriend(a, b));
        const qint64 b_id = service->user_id(b);
        QVERIFY(
            service->post(QStringLiteral("send"), message(b_id, QStringLiteral("hi"), nonce(7)), a)
                .ok());
        // The retry must succeed as well. A client that lost the first answer then sees an
        // ordinary success and has no duplicate to handle.
        QVERIFY(
            service->post(QStringLiteral("send"), message(b_id, QStringLiteral("hi"), nonce(7)), a)
                .ok());
        QJsonObject body = peer(b_id);
        body[QStringLiteral("before")] = 0;
        QCOMPARE(messages_of(service->post(QStringLiteral("chat"), body, a)).size(), 1);
        QVERIFY(
            service->post(QStringLiteral("send"), message(b_id, QStringLiteral("hi"), nonce(8)), a)
                .ok());
        QCOMPARE(messages_of(service->post(QStringLiteral("chat"), body, a)).size(), 2);
        // A nonce belongs to its sender: the other side may use the same digits.
        QVERIFY(service
                    ->post(QStringLiteral("send"),
                           message(service->user_id(a), QStringLiteral("yo"), nonce(7)), b)
                    .ok());
        // The page shows both directions of the chat, so the other side's message with nonce 7 is
        // the third one beside the two already there.
        QCOMPARE(messages_of(service->post(QStringLiteral("chat"), body, a)).size(), 3);
    }

    // Tries the same send in four situations: as strangers, with a request pending, as friends,
    // and after the friendship has ended. Each try has its own nonce, so no answer can come from
    // treating it as a retry of an earlier one.
    void only_friends_receive_messages() {
        const QString a = service->make_user(QStringLiteral("sender"), QStringLiteral("甲"));
        const QString b = service->make_user(QStringLiteral("stranger"), QStringLiteral("乙"));
        const qint64 a_id = service->user_id(a);
        const qint64 b_id = service->user_id(b);
        auto refused =
            service->post(QStringLiteral("send"), message(b_id, QStringLiteral("hi"), nonce(1)), a);
        QCOMPARE(refused.status, 403);
        QVERIFY(!refused.error().isEmpty());
        // A pending request is no friendship either.
        QVERIFY(service->post(QStringLiteral("request"), peer(b_id), a).ok());
        QCOMPARE(
            service->post(QStringLiteral("send"), message(b_id, QStringLiteral("hi"), nonce(2)), a)
                .status,
            403);
        QVERIFY(service->post(QStringLiteral("accept"), peer(a_id), b).ok());
        QVERIFY(
            service->post(QStringLiteral("send"), message(b_id, QStringLiteral("hi"), nonce(3)), a)
                .ok());
        // The friendship is ended by b, although a had asked for it. The refusal that follows
        // shows that one side is enough to end it for both.
        QVERIFY(service->post(QStringLiteral("remove"), peer(a_id), b).ok());
        QCOMPARE(
            service->post(QStringLiteral("send"), message(b_id, QStringLiteral("hi"), nonce(4)), a)
                .status,
            403);
        // One row means two things: the three refused sends stored nothing, and removing the
        // friend did not delete the message sent while the friendship lasted.
        QCOMPARE(service->sql_value(QStringLiteral("SELECT COUNT(*) FROM messages")).toInt(), 1);
    }

    // The step picks a branch in friend_requests(), and the status is what the last request of
    // that branch must return. A new row needs a branch of the same name there, or the reply stays
    // as it was constructed.
    void friend_requests_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("status");
        QTest::newRow("request to oneself") << "self" << 400;
        QTest::newRow("request to nobody") << "nobody" << 404;
        QTest::newRow("second request") << "twice" << 409;
        QTest::newRow("accept without request") << "accept_own" << 404;
        QTest::newRow("note over 30 characters") << "long_note" << 400;
        QTest::newRow("remove a non-friend") << "remove" << 404;
        QTest::newRow("crossed requests make friends") << "crossed" << 200;
        QTest::newRow("declined request is gone") << "decline" << 404;
    }

    // Each branch brings two fresh accounts into the situation named by its step and leaves the
    // deciding answer in reply, which the two checks at the end judge. Preparing requests are
    // verified on the spot, so a failure there is not mistaken for the expected one.
    void friend_requests() {
        QFETCH(QString, step);
        QFETCH(int, status);
        const QString a = service->make_user(QStringLiteral("asker"), QStringLiteral("甲"));
        const QString b = service->make_user(QStringLiteral("asked"), QStringLiteral("乙"));
        const qint64 a_id = service->user_id(a);
        const qint64 b_id = service->user_id(b);
        ServiceReply reply;
        if (step == u"self") {
            reply = service->post(QStringLiteral("request"), peer(a_id), a);
        } else if (step == u"nobody") {
            // The database holds just the two accounts made above, so an id 100 past the second
            // one belongs to nobody.
            reply = service->post(QStringLiteral("request"), peer(b_id + 100), a);
        } else if (step == u"twice") {
            QVERIFY(service->post(QStringLiteral("request"), peer(b_id), a).ok());
            // The first request is still pending, so repeating it is a conflict, 409, and not a
            // silent success.
            reply = service->post(QStringLiteral("request"), peer(b_id), a);
        } else if (step == u"accept_own") {
            QVERIFY(service->post(QStringLiteral("request"), peer(b_id), a).ok());
            // Here a tries to accept the request that a sent. Only the receiver has something to
            // accept, so the answer is the same 404 as for no request at all.
            reply = service->post(QStringLiteral("accept"), peer(b_id), a);
        } else if (step == u"long_note") {
            QJsonObject body = peer(b_id);
            // One character above the limit of 30. The character takes three bytes in UTF-8, so 31
            // of them are 93 bytes, while the row's name counts characters.
            body[QStringLiteral("body")] = QString(31, QChar(u'字'));
            reply = service->post(QStringLiteral("request"), body, a);
        } else if (step == u"remove") {
            QVERIFY(service->post(QStringLiteral("request"), peer(b_id), a).ok());
            // A pending request does not count as a friendship, so there is nothing to remove yet.
            reply = service->post(QStringLiteral("remove"), peer(b_id), a);
        } else if (step == u"crossed") {
            QVERIFY(service->post(QStringLiteral("request"), peer(b_id), a).ok());
            // With a's request already waiting, b's own request towards a works as an acceptance.
            // It returns 200, and a's contact turns to accepted without a separate accept.
            reply = service->post(QStringLiteral("request"), peer(a_id), b);
            QCOMPARE(contact_of(service->post(QStringLiteral("state"), {}, a), b_id)
                         .value(QStringLiteral("accepted"))
                         .toBool(),
                     true);
        } else if (step == u"decline") {
            QVERIFY(service->post(QStringLiteral("request"), peer(b_id), a).ok());
            QVERIFY(service->post(QStringLiteral("decline"), peer(a_id), b).ok());
            // Declining removes the contact from b's list altogether. The accept after it then
            // finds no request and returns 404.
            QVERIFY(contact_of(service->post(QStringLiteral("state"), {}, b), a_id).isEmpty());
            reply = service->post(QStringLiteral("accept"), peer(a_id), b);
        }
        QCOMPARE(reply.status, status);
        // Holds in both directions: a failure carries an "error" text and a success does not
        // contain the key.
        QCOMPARE(reply.json.contains(QStringLiteral("error")), status != 200);
    }

    // Takes one account from refused to allowed through the operator's command, and uses a second
    // account to see the announcement arrive. The writer keeps the same token throughout, so the
    // grant takes effect without a new login.
    void publishing_needs_the_operators_grant() {
        const QString writer =
            service->make_user(QStringLiteral("writer"), QStringLiteral("管理员"));
        const QString reader = service->make_user(QStringLiteral("reader"), QStringLiteral("读者"));
        // The same object is used for the refused try and for the two accepted ones. As the
        // refused try stored nothing, its nonce is still free afterwards.
        QJsonObject post{{QStringLiteral("peer"), 0},
                         {QStringLiteral("body"), QStringLiteral("维护通知")},
                         {QStringLiteral("nonce"), nonce(1)}};
        const auto refused = service->post(QStringLiteral("publish"), post, writer);
        QCOMPARE(refused.status, 403);
        QVERIFY(!refused.error().isEmpty());
        QCOMPARE(service->post(QStringLiteral("state"), {}, writer)
                     .json[QStringLiteral("system")][QStringLiteral("can_publish")]
                     .toBool(),
                 false);

        QCOMPARE(service
                     ->command({QStringLiteral("grant-publisher"), service->dir(),
                                QStringLiteral("writer")})
                     .exit_code,
                 0);
        // A name without an account must make the command fail, so that an operator notices a
        // typing mistake.
        QVERIFY(service
                    ->command({QStringLiteral("grant-publisher"), service->dir(),
                               QStringLiteral("nobody")})
                    .exit_code != 0);
        QCOMPARE(service->post(QStringLiteral("state"), {}, writer)
                     .json[QStringLiteral("system")][QStringLiteral("can_publish")]
                     .toBool(),
                 true);

        EventClient reader_events(*service);
        QVERIFY(reader_events.open(reader));
        QVERIFY(service->post(QStringLiteral("publish"), post, writer).ok());
        // A second publish with the same nonce is a retry. It succeeds, but the reader below
        // counts one unread announcement and finds one on the page.
        QVERIFY(service->post(QStringLiteral("publish"), post, writer).ok());
        QVERIFY(reader_events.wait_for_count(1));

        const auto system = service->post(QStringLiteral("state"), {}, reader)
                                .json[QStringLiteral("system")]
                                .toObject();
        QCOMPARE(system.value(QStringLiteral("unread")).toInteger(), 1);
        QCOMPARE(system.value(QStringLiteral("preview")).toString(), QStringLiteral("维护通知"));
        QCOMPARE(system.value(QStringLiteral("can_publish")).toBool(), false);
        // The writer's own announcement is no news to the writer.
        QCOMPARE(service->post(QStringLiteral("state"), {}, writer)
                     .json[QStringLiteral("system")][QStringLiteral("unread")]
                     .toInteger(),
                 0);
        // Fetching the announcements marks them as read, as opening a chat does for messages. The
        // unread count of 1 therefore had to be checked before this call.
        const auto page =
            service->post(QStringLiteral("announcements"),
                          {{QStringLiteral("peer"), 0}, {QStringLiteral("before"), 0}}, reader);
        QCOMPARE(messages_of(page).size(), 1);
        QCOMPARE(service->post(QStringLiteral("state"), {}, reader)
                     .json[QStringLiteral("system")][QStringLiteral("unread")]
                     .toInteger(),
                 0);

        // A new nonce is needed for each further announcement; with the old one the service would
        // take it as a retry of the first.
        post[QStringLiteral("nonce")] = nonce(2);
        // Exactly 1000 characters pass and 1001 do not. Each takes three bytes in UTF-8, so the
        // accepted text is 3000 bytes long and the limit counts characters.
        post[QStringLiteral("body")] = QString(1000, QChar(u'公'));
        QVERIFY(service->post(QStringLiteral("publish"), post, writer).ok());
        post[QStringLiteral("nonce")] = nonce(3);
        post[QStringLiteral("body")] = QString(1001, QChar(u'公'));
        QCOMPARE(service->post(QStringLiteral("publish"), post, writer).error(),
                 QStringLiteral("公告最多 1000 字"));
    }

    // Opens an event socket on each of two sessions of one account, then changes the password
    // through the first. Both sessions must end, but they are told differently: the other one gets
    // a "revoked" event, the one that asked does not.
    void password_change_ends_every_session() {
        const QString first = service->register_user(QStringLiteral("carol"));
        const auto second_login = service->post(
            QStringLiteral("login"), {{QStringLiteral("username"), QStringLiteral("carol")},
                                      {QStringLiteral("password"), QStringLiteral("secret1")}});
        const QString second = second_login.json.value(QStringLiteral("token")).toString();
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        EventClient own(*service);
        EventClient other(*service);
        QVERIFY(own.open(first));
        QVERIFY(other.open(second));

        const auto wrong =
            service->post(QStringLiteral("password"),
                          {{QStringLiteral("password"), QStringLiteral("nope123")},
                           {QStringLiteral("new_password"), QStringLiteral("fresh99")}},
                          first);
        QCOMPARE(wrong.status, 403); // never 401: that would sign the app out
        QVERIFY(!wrong.error().isEmpty());

        QVERIFY(service
                    ->post(QStringLiteral("password"),
                           {{QStringLiteral("password"), QStringLiteral("secret1")},
                            {QStringLiteral("new_password"), QStringLiteral("fresh99")}},
                           first)
                    .ok());
        // Waiting for the close comes before counting. Once a socket is closed no further event
        // can arrive, so the counts are final.
        QVERIFY(other.wait_closed());
        QCOMPARE(other.count_of(QStringLiteral("revoked")), 1);
        QVERIFY(own.wait_closed());
        QCOMPARE(own.count_of(QStringLiteral("revoked")), 0);
        // The session that made the change ends too, so the app has to log in again with the new
        // password.
        QCOMPARE(service->post(QStringLiteral("state"), {}, first).status, 401);
        QCOMPARE(service->post(QStringLiteral("renew"), {}, second).status, 401);
        // The old password fails with 403, the same status as a wrong password in the change
        // above.
        QCOMPARE(service
                     ->post(QStringLiteral("login"),
                            {{QStringLiteral("username"), QStringLiteral("carol")},
                             {QStringLiteral("password"), QStringLiteral("secret1")}})
                     .status,
                 403);
        QVERIFY(service
                    ->post(QStringLiteral("login"),
                           {{QStringLiteral("username"), QStringLiteral("carol")},
                            {QStringLiteral("password"), QStringLiteral("fresh99")}})
                    .ok());
    }

    // Goes through three ways in which a session ends: logging out, running out of time and an
    // operator's password reset. Each way gets a new login, as the token before it no longer
    // works.
    void sessions_end_by_logout_expiry_and_reset() {
        const QString token = service->register_user(QStringLiteral("dave"));
        QVERIFY(service->post(QStringLiteral("renew"), {}, token).ok());
        QVERIFY(service->post(QStringLiteral("logout"), {}, token).ok());
        QCOMPARE(service->post(QStringLiteral("state"), {}, token).status, 401);

        const QString expiring =
            service
                ->post(QStringLiteral("login"),
                       {{QStringLiteral("username"), QStringLiteral("dave")},
                        {QStringLiteral("password"), QStringLiteral("secret1")}})
                .json.value(QStringLiteral("token"))
                .toString();
        // Moves the expiry far into the past instead of waiting for it. The statement has no WHERE
        // and expires whatever sessions exist, so the login for the next part has to come after
        // it.
        QVERIFY(service->sql(QStringLiteral("UPDATE sessions SET expires_at = 1")));
        QCOMPARE(service->post(QStringLiteral("renew"), {}, expiring).status, 401);
        EventClient events(*service);
        // The event socket checks expiry as well. A token that "renew" refuses cannot open one.
        QVERIFY(!events.open(expiring));

        const QString fresh = service
                                  ->post(QStringLiteral("login"),
                                         {{QStringLiteral("username"), QStringLiteral("dave")},
                                          {QStringLiteral("password"), QStringLiteral("secret1")}})
                                  .json.value(QStringLiteral("token"))
                                  .toString();
        // The new password is handed over apart from the command's argument list. Neither of the
        // two output streams may repeat it.
        const auto reset = service->command(
            {QStringLiteral("reset-password"), service->dir(), QStringLiteral("dave")},
            "newpass1\n");
        QCOMPARE(reset.exit_code, 0);
        QVERIFY(!reset.out.contains("newpass1") && !reset.err.contains("newpass1"));
        // A reset ends sessions that were open at the time, so someone who knew the old password
        // does not stay signed in.
        QCOMPARE(service->post(QStringLiteral("state"), {}, fresh).status, 401);
        QVERIFY(service
                    ->post(QStringLiteral("login"),
                           {{QStringLiteral("username"), QStringLiteral("dave")},
                            {QStringLiteral("password"), QStringLiteral("newpass1")}})
                    .ok());
        // Tokens are kept only as digests.
        QCOMPARE(
            service
                ->sql_value(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE token_hash = ?"),
                            {fresh})
                .toInt(),
            0);
    }

    // The rows sit on both sides of each limit. A name of 20 characters passes, while 2 or 21
    // fail. A password passes with 6 or 32 characters and fails with 5 or 33.
    void accounts_are_checked_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::newRow("fine") << "user_01"
                              << "secret" << 200;
        QTest::newRow("name of 20") << QString(20, QChar(u'a')) << "123456" << 200;
        QTest::newRow("password of 32") << "longpw" << QString(32, QChar(u'p')) << 200;
        QTest::newRow("name of 2") << "ab"
                                   << "secret" << 400;
        QTest::newRow("name of 21") << QString(21, QChar(u'a')) << "secret" << 400;
        QTest::newRow("name with dash") << "ab-c"
                                        << "secret" << 400;
        QTest::newRow("name in Chinese") << "名字名字"
                                         << "secret" << 400;
        QTest::newRow("password of 5") << "shortpw"
                                       << "12345" << 400;
        QTest::newRow("password of 33") << "toolong" << QString(33, QChar(u'p')) << 400;
        // An account "taken" is registered before each row runs. The answer 409 shows that names
        // are compared without regard to case.
        QTest::newRow("name taken, other case") << "TAKEN"
                                                << "secret" << 409;
    }

    // Each row registers "taken" first, which gives the last row its conflict and the other rows a
    // known number of users.
    void accounts_are_checked() {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(int, status);
        QVERIFY(!service->register_user(QStringLiteral("taken")).isEmpty());
        const auto reply =
            service->post(QStringLiteral("register"), {{QStringLiteral("username"), username},
                                                       {QStringLiteral("password"), password}});
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.json.contains(QStringLiteral("token")), status == 200);
        QCOMPARE(reply.json.contains(QStringLiteral("error")), status != 200);
        // Counts from the one account registered above: a success makes it 2, and a refusal must
        // leave it at 1.
        QCOMPARE(service->sql_value(QStringLiteral("SELECT COUNT(*) FROM users")).toInt(),
                 status == 200 ? 2 : 1);
    }

    // The words PEER and NONCE stand in for values that the test fills in later, because this slot
    // runs before a service is up and the friend's id is not known yet. Apart from the two broken
    // documents, a row spoils one thing and keeps the rest valid, so the status can be put down to
    // that one thing.
    void bad_requests_get_clear_errors_and_change_nothing_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("not JSON") << QByteArray("{\"peer\": ") << 400;
        QTest::newRow("JSON array") << QByteArray("[1, 2]") << 400;
        QTest::newRow("peer as text")
            << QByteArray("{\"peer\":\"PEER\",\"body\":\"x\",\"nonce\":\"NONCE\"}") << 400;
        // With a friend whose id is 2 this becomes 2.5. It has to be refused, not rounded to an
        // account that exists.
        QTest::newRow("peer with a fraction")
            << QByteArray("{\"peer\":PEER.5,\"body\":\"x\",\"nonce\":\"NONCE\"}") << 400;
        QTest::newRow("body as number")
            << QByteArray("{\"peer\":PEER,\"body\":5,\"nonce\":\"NONCE\"}") << 400;
        QTest::newRow("blank body")
            << QByteArray("{\"peer\":PEER,\"body\":\"  \",\"nonce\":\"NONCE\"}") << 400;
        QTest::newRow("nonce missing") << QByteArray("{\"peer\":PEER,\"body\":\"x\"}") << 400;
        // These are 32 hex digits, so the length is right and the letter case alone is wrong.
        QTest::newRow("nonce upper case")
            << QByteArray(
                   "{\"peer\":PEER,\"body\":\"x\",\"nonce\":\"ABCDEF0123456789ABCDEF0123456789\"}")
            << 400;
        QTest::newRow("body of 1001") << QByteArray("{\"peer\":PEER,\"body\":\"") +
                                             QByteArray(1001, 'x') + "\",\"nonce\":\"NONCE\"}"
                                      << 400;
        // 3 * 1024 * 1024 is 3145728 bytes, above the limit of 2097152 that the next test
        // measures. The answer is 413, not the 400 given for a text that is merely too long.
        QTest::newRow("3 MB body")
            << QByteArray("{\"peer\":PEER,\"body\":\"") + QByteArray(3 * 1024 * 1024, 'x') +
                   "\",\"nonce\":\"NONCE\"}"
            << 413;
    }

    // Sends the row's bytes from one friend to the other, then looks for traces in the message
    // table and in the receiver's view.
    void bad_requests_get_clear_errors_and_change_nothing() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const QString a = service->make_user(QStringLiteral("typer"), QStringLiteral("甲"));
        const QString b = service->make_user(QStringLiteral("friend"), QStringLiteral("乙"));
        QVERIFY(service->befriend(a, b));
        const qint64 b_id = service->user_id(b);
        const auto state_before = service->post(QStringLiteral("state"), {}, b);
        // The id goes in as bare digits, so the quotes in a row decide whether the service sees a
        // number or a text.
        body.replace("PEER", QByteArray::number(b_id)).replace("NONCE", nonce(5).toLatin1());

        // post() takes a JSON object and could not carry a broken document, so the bytes go out
        // through post_raw() as they are.
        const auto reply = service->post_raw(QStringLiteral("send"), body, a);
        QCOMPARE(reply.status, status);
        QVERIFY(!reply.error().isEmpty());
        QCOMPARE(service->sql_value(QStringLiteral("SELECT COUNT(*) FROM messages")).toInt(), 0);
        // Comparing the receiver's whole state covers unread count, preview and latest message in
        // one step.
        QCOMPARE(service->post(QStringLiteral("state"), {}, b).json, state_before.json);
        // The service is still there for the next request.
        QVERIFY(
            service->post(QStringLiteral("send"), message(b_id, QStringLiteral("ok"), nonce(9)), a)
                .ok());
    }

    // Tests the limit on both sides with one body: 2097152 bytes are answered, one more is refused
    // with 413.
    void body_of_exactly_the_limit_is_read() {
        const QString token = service->register_user(QStringLiteral("limits"));
        // A JSON object padded with spaces to 2097152 bytes: read and answered.
        QByteArray body = "{\"query\":\"x\"}";
        // The object takes 13 bytes, so 2097139 spaces are added. JSON allows white space after
        // the value, which keeps the padded body valid.
        body.append(QByteArray(2'097'152 - body.size(), ' '));
        auto reply = service->post_raw(QStringLiteral("search"), body, token);
        QCOMPARE(reply.status, 200);
        body.append(' ');
        reply = service->post_raw(QStringLiteral("search"), body, token);
        QCOMPARE(reply.status, 413);
    }

    // Covers a header that is absent, a token of the right length that was never issued, and a
    // scheme other than Bearer.
    void actions_need_a_token_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("authorization");
        QTest::newRow("state without token") << "state" << QByteArray();
        QTest::newRow("chat with a made-up token")
            << "chat" << QByteArray("Bearer ") + QByteArray(64, 'a');
        QTest::newRow("send with a malformed header") << "send" << QByteArray("Basic abc");
        QTest::newRow("renew without token") << "renew" << QByteArray();
    }

    // Writes the HTTP request by hand so that the Authorization header can be malformed or left
    // out altogether.
    void actions_need_a_token() {
        QFETCH(QString, action);
        QFETCH(QByteArray, authorization);
        // The declared length of 2 matches the "{}" sent as the body. "Connection: close" asks the
        // service to end the connection after its answer.
        QByteArray request = "POST /api/" + action.toLatin1() +
                             " HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nConnection: close\r\n";
        if (!authorization.isEmpty())
            request += "Authorization: " + authorization + "\r\n";
        // The headers so far end in a line break, so the one added here forms the empty line that
        // separates them from the body.
        const QByteArray answer = service->exchange(request + "\r\n{}");
        QVERIFY2(answer.startsWith("HTTP/1.1 401"), answer.left(80).constData());
        QVERIFY(answer.contains("{\"error\":"));
    }

    void events_refuse_a_bad_token_before_upgrading_data() {
        QTest::addColumn<QByteArray>("authorization");
        QTest::newRow("none") << QByteArray();
        QTest::newRow("unknown") << QByteArray("Authorization: Bearer ") + QByteArray(64, 'f') +
                                        "\r\n";
    }

    // The handshake is complete apart from the token, so the token is the one reason to refuse it.
    // The refusal has to be an ordinary HTTP 401, which a client can read without speaking the
    // WebSocket protocol.
    void events_refuse_a_bad_token_before_upgrading() {
        QFETCH(QByteArray, authorization);
        // A row brings its own line break after the header or is empty altogether. The final line
        // break therefore closes the headers in both cases.
        const QByteArray answer = service->exchange(
            "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
            "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
            "Sec-WebSocket-Version: 13\r\n" +
            authorization + "\r\n");
        QVERIFY2(answer.startsWith("HTTP/1.1 401"), answer.left(80).constData());
        // 101 is the status that switches a connection to WebSocket. It must not turn up after the
        // refusal either.
        QVERIFY(!answer.contains("101"));
    }

    // Accepted are nicknames of 1 to 16 characters that are not blank and have no line break,
    // avatars from 1 to 8, and a portrait that is a 256 by 256 PNG in Base64. The rows test the
    // edges of those ranges and one violation at a time.
    void profile_rules_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<bool>("accepted");
        const QString portrait = QString::fromLatin1(png(256, 256).toBase64());
        auto body = [](const QString& nickname, int avatar) {
            return QJsonObject{{QStringLiteral("nickname"), nickname},
                               {QStringLiteral("avatar"), avatar}};
        };
        QTest::newRow("nickname of 1") << body(QStringLiteral("甲"), 1) << true;
        QTest::newRow("nickname of 16") << body(QString(16, QChar(u'名')), 8) << true;
        QTest::newRow("nickname blank") << body(QStringLiteral("   "), 1) << false;
        QTest::newRow("nickname of 17") << body(QString(17, QChar(u'名')), 1) << false;
        QTest::newRow("nickname with line break") << body(QStringLiteral("a\nb"), 1) << false;
        QTest::newRow("avatar 0") << body(QStringLiteral("甲"), 0) << false;
        QTest::newRow("avatar 9") << body(QStringLiteral("甲"), 9) << false;
        // The same object is changed from row to row. Each row stores its own copy when it is
        // added, so later changes do not reach back.
        QJsonObject with_image = body(QStringLiteral("甲"), 2);
        with_image[QStringLiteral("avatar_image")] = portrait;
        QTest::newRow("portrait 256") << with_image << true;
        with_image[QStringLiteral("avatar_image")] = QString::fromLatin1(png(255, 256).toBase64());
        QTest::newRow("portrait 255 wide") << with_image << false;
        with_image[QStringLiteral("avatar_image")] = QStringLiteral("not base64!");
        QTest::newRow("portrait not Base64") << with_image << false;
        // These bytes are encoded correctly, so the refusal is about the image format and not
        // about the Base64 text.
        with_image[QStringLiteral("avatar_image")] =
            QString::fromLatin1(QByteArray("\xff\xd8\xff\xe0 JPEG").toBase64());
        QTest::newRow("portrait JPEG") << with_image << false;
        with_image[QStringLiteral("avatar_image")] = 12;
        QTest::newRow("portrait a number") << with_image << false;
    }

    // Saves the row's profile on an account that has none yet, then reads it back through "state"
    // to see that a refusal changed nothing.
    void profile_rules() {
        QFETCH(QJsonObject, body);
        QFETCH(bool, accepted);
        // register_user() leaves the nickname empty, and the check below uses that: after a
        // refusal the nickname must still be empty.
        const QString token = service->register_user(QStringLiteral("painter"));
        const auto reply = service->post(QStringLiteral("profile"), body, token);
        QCOMPARE(reply.ok(), accepted);
        QCOMPARE(reply.json.contains(QStringLiteral("error")), !accepted);
        const QJsonObject me = service->post(QStringLiteral("state"), {}, token)
                                   .json.value(QStringLiteral("me"))
                                   .toObject();
        QCOMPARE(me.value(QStringLiteral("nickname")).toString(),
                 accepted ? body.value(QStringLiteral("nickname")).toString() : QString());
        const QString image = body.value(QStringLiteral("avatar_image")).toString();
        // The hash is taken over the decoded PNG bytes, not over the Base64 text. It stays empty
        // when the row was refused or carried no portrait.
        QCOMPARE(me.value(QStringLiteral("avatar_hash")).toString(),
                 accepted && !image.isEmpty() ? sha256(QByteArray::fromBase64(image.toLatin1()))
                                              : QString());
    }

    // Reads a portrait through a second account that is no friend of the owner, then checks what
    // keeps it and what drops it.
    void portraits_are_served_exactly_and_can_be_dropped() {
        const QString token = service->register_user(QStringLiteral("portrait"));
        const QString viewer = service->register_user(QStringLiteral("viewer"));
        const QByteArray image = png(256, 256);
        QVERIFY(
            service
                ->post(QStringLiteral("profile"),
                       {{QStringLiteral("nickname"), QStringLiteral("画")},
                        {QStringLiteral("avatar"), 3},
                        {QStringLiteral("avatar_image"), QString::fromLatin1(image.toBase64())}},
                       token)
                .ok());
        const qint64 id = service->user_id(token);
        // The path holds the owner's id and the hash of the PNG, so a changed portrait gets a new
        // path.
        const QString path = QStringLiteral("/api/avatars/%1/%2").arg(id).arg(sha256(image));
        const auto served = service->get(path, viewer);
        QCOMPARE(served.status, 200);
        QCOMPARE(served.body, image);
        QCOMPARE(served.header("Content-Length"), QByteArray::number(image.size()));
        // Portraits need a signed-in caller; without a token the same path gives 401.
        QCOMPARE(service->get(path).status, 401);
        // The hash has the right form but belongs to no portrait of this account. The answer is
        // 404 and not the current picture.
        QCOMPARE(
            service
                ->get(QStringLiteral("/api/avatars/%1/%2").arg(id).arg(QString(64, u'0')), viewer)
                .status,
            404);

        // Saving without avatar_image keeps the portrait; "" drops it.
        QVERIFY(service
                    ->post(QStringLiteral("profile"),
                           {{QStringLiteral("nickname"), QStringLiteral("画")},
                            {QStringLiteral("avatar"), 4}},
                           token)
                    .ok());
        QCOMPARE(service->get(path, viewer).status, 200);
        QVERIFY(service
                    ->post(QStringLiteral("profile"),
                           {{QStringLiteral("nickname"), QStringLiteral("画")},
                            {QStringLiteral("avatar"), 4},
                            {QStringLiteral("avatar_image"), QString()}},
                           token)
                    .ok());
        QCOMPARE(service->get(path, viewer).status, 404);
        QCOMPARE(service->post(QStringLiteral("state"), {}, token)
                     .json[QStringLiteral("me")][QStringLiteral("avatar_hash")]
                     .toString(),
                 QString());
    }

    // Sets up 35 ranked players and one without a game, then reads both pages of 30 and 5. Ten
    // players have 9 wins, the caller has 5 wins in 10 games, and 24 players have 5 wins in 15
    // games or more.
    void leaderboard_ranks_wins_then_win_rate() {
        const QString me = service->register_user(QStringLiteral("ranked"));
        const qint64 my_id = service->user_id(me);
        QVERIFY(service->sql(
            QStringLiteral("UPDATE users SET wins = 5, losses = 5, nickname = 'me' WHERE id = ?"),
            {my_id}));
        // 34 more ranked players: the first 10 have 9 wins, the next ones fewer;
        // among equal wins, fewer losses (a higher rate) ranks first.
        for (int i = 0; i < 34; ++i)
            QVERIFY(service->sql(
                QStringLiteral("INSERT INTO users(username, password_hash, nickname, short_id, "
                               "wins, losses, created_at) VALUES(?, 'x', ?, ?, ?, ?, 0)"),
                {QStringLiteral("p%1").arg(i), QStringLiteral("玩家%1").arg(i),
                 QString::number(200000 + i), i < 10 ? 9 : 5, i}));
        // This account has no wins or losses to its name. The two pages hold 30 and 5 players,
        // exactly the ranked ones, so it is in neither.
        QVERIFY(service->sql(
            QStringLiteral("INSERT INTO users(username, password_hash, short_id, created_at) "
                           "VALUES('idle', 'x', '299999', 0)")));

        const auto first =
            service->post(QStringLiteral("leaderboard"), {{QStringLiteral("offset"), 0}}, me);
        QVERIFY(first.ok());
        const QJsonArray players = first.json.value(QStringLiteral("players")).toArray();
        QCOMPARE(players.size(), 30);
        QCOMPARE(first.json.value(QStringLiteral("has_more")).toBool(), true);
        QCOMPARE(players[0][QStringLiteral("nickname")].toString(), QStringLiteral("玩家0"));
        QCOMPARE(players[0][QStringLiteral("position")].toInteger(), 1);
        QCOMPARE(players[9][QStringLiteral("nickname")].toString(), QStringLiteral("玩家9"));
        QCOMPARE(players[9][QStringLiteral("wins")].toInteger(), 9);
        // Player 9 was inserted with 9 wins and 9 losses, so the total is the sum of both. It is
        // also the last of the nine-win group, because its losses are the highest.
        QCOMPARE(players[9][QStringLiteral("total")].toInteger(), 18);
        QCOMPARE(players[10][QStringLiteral("wins")].toInteger(), 5);
        // 5 wins of 10 (me) ranks above every 5 wins of 15 or more.
        const QJsonObject mine = first.json.value(QStringLiteral("mine")).toObject();
        // The ten players with 9 wins come first, which makes the caller number 11, at index 10 of
        // the page.
        QCOMPARE(mine.value(QStringLiteral("position")).toInteger(), 11);
        QCOMPARE(mine.value(QStringLiteral("wins")).toInteger(), 5);
        QCOMPARE(mine.value(QStringLiteral("total")).toInteger(), 10);
        QCOMPARE(players[10][QStringLiteral("id")].toInteger(), my_id);

        const auto second =
            service->post(QStringLiteral("leaderboard"), {{QStringLiteral("offset"), 30}}, me);
        QCOMPARE(second.json.value(QStringLiteral("players")).toArray().size(), 5);
        QCOMPARE(second.json.value(QStringLiteral("has_more")).toBool(), false);
        // Positions run on across pages: the first player after an offset of 30 is number 31, not
        // number 1 again.
        QCOMPARE(
            second.json.value(QStringLiteral("players"))[0][QStringLiteral("position")].toInteger(),
            31);

        // An account without games has no place of its own, so "mine" is an empty object while the
        // list itself is still answered.
        const QString unranked = service->register_user(QStringLiteral("newbie"));
        QCOMPARE(
            service->post(QStringLiteral("leaderboard"), {{QStringLiteral("offset"), 0}}, unranked)
                .json.value(QStringLiteral("mine"))
                .toObject(),
            QJsonObject());
        QCOMPARE(service->post(QStringLiteral("leaderboard"), {{QStringLiteral("offset"), -30}}, me)
                     .status,
                 400);
    }

    // Publishes a game and an app file with the operator's command, then follows the way a client
    // takes: fetch the catalog, check its signature, decode it, and download each file by the
    // address it names. The downloads must match the source files byte for byte.
    void published_catalog_verifies_and_files_are_exact() {
        QTemporaryDir source;
        const QByteArray package = QByteArray("qres") + QByteArray(70'000, 'p');
        // The length is given because the literal contains zero bytes. Without it the array would
        // end before the first one and hold 5 bytes instead of 16.
        const QByteArray cover =
            QByteArray("RIFF\x10\x00\x00\x00WEBPVP8 ", 16) + QByteArray(100, 'c');
        const QByteArray installer = QByteArray("PK") + QByteArray(300'000, 'a');
        QVERIFY(write(source.filePath(QStringLiteral("bomb_plane.pck")), package));
        QVERIFY(write(source.filePath(QStringLiteral("cover.webp")), cover));
        // The metadata lies beside the package under the same base name. It gives no id, and the
        // catalog below takes "bomb_plane" from the file name.
        QVERIFY(write(
            source.filePath(QStringLiteral("bomb_plane.json")),
            R"({"name":"炸飞机","version_code":3,"rules_version":2,"max_players":2,)"
            R"("room_options":[{"key":"first_player","label":"先手","choices":["HOST_FIRST","RANDOM"]}],)"
            R"("cover":"cover.webp"})"));
        QVERIFY(write(source.filePath(QStringLiteral("app.apk")), installer));
        QVERIFY(write(source.filePath(QStringLiteral("app.json")),
                      R"({"version_code":15,"version_name":"1.1.0","changelog":"修复"})"));
        const auto published = service->command({QStringLiteral("publish"), service->dir(),
                                                 source.filePath(QStringLiteral("bomb_plane.pck")),
                                                 source.filePath(QStringLiteral("app.apk"))});
        QVERIFY2(published.exit_code == 0, published.err.constData());

        const auto catalog = service->get(QStringLiteral("/api/catalog"));
        QCOMPARE(catalog.status, 200);
        // The catalog needs no token, and the answer is the file on disk unchanged.
        QCOMPARE(catalog.body, read(service->dir() + QStringLiteral("/catalog.json")));
        // The signature covers the decoded payload bytes, not their Base64 text. Both have to be
        // decoded before checking.
        const QByteArray payload = QByteArray::fromBase64(
            catalog.json.value(QStringLiteral("payload")).toString().toLatin1());
        const QByteArray signature = QByteArray::fromBase64(
            catalog.json.value(QStringLiteral("signature")).toString().toLatin1());
        const QByteArray public_key =
            read(service->deployment_dir() + QStringLiteral("/platform/trust/catalog_public.txt"));
        QVERIFY(verifies(public_key, payload, signature));
        // Changing the copy leaves payload as it was, since QByteArray separates the two on the
        // first write. One differing byte must be enough to break the signature.
        QByteArray tampered = payload;
        tampered[2] = 'x';
        QVERIFY(!verifies(public_key, tampered, signature));

        const QJsonObject decoded = QJsonDocument::fromJson(payload).object();
        const QJsonObject game = decoded.value(QStringLiteral("games"))[0].toObject();
        QCOMPARE(game.value(QStringLiteral("id")).toString(), QStringLiteral("bomb_plane"));
        QCOMPARE(game.value(QStringLiteral("name")).toString(), QStringLiteral("炸飞机"));
        QCOMPARE(game.value(QStringLiteral("sha256")).toString(), sha256(package));
        QCOMPARE(game.value(QStringLiteral("size")).toInteger(), package.size());
        QCOMPARE(game.value(QStringLiteral("version_code")).toInteger(), 3);
        // This value and the two after it do not appear in bomb_plane.json, so the service adds
        // them to the entry itself.
        QCOMPARE(game.value(QStringLiteral("engine_version")).toString(), QStringLiteral("4.7.2"));
        QCOMPARE(game.value(QStringLiteral("min_platform")).toInteger(), 14);
        QCOMPARE(game.value(QStringLiteral("bridge_api_version")).toInteger(), 1);
        QCOMPARE(game.value(QStringLiteral("room_options")).toArray().size(), 1);
        // The version at the top level belongs to the app, 15 from app.json. The game's own
        // version, 3, stands inside its entry.
        QCOMPARE(decoded.value(QStringLiteral("version_code")).toInteger(), 15);
        QCOMPARE(decoded.value(QStringLiteral("apk_sha256")).toString(), sha256(installer));
        QCOMPARE(decoded.value(QStringLiteral("apk_size")).toInteger(), installer.size());
        const QString apk_url = decoded.value(QStringLiteral("apk_url")).toString();
        // The app's address is absolute and starts with the endpoint, whereas the cover's address
        // below is a path on the service.
        QVERIFY(apk_url.startsWith(service->endpoint() + QStringLiteral("/downloads/")));

        // Packages are stored under the hash of their content, so the path follows from the bytes
        // that were published.
        const auto pck = service->get(QStringLiteral("/packages/%1.pck").arg(sha256(package)));
        QCOMPARE(pck.status, 200);
        QCOMPARE(pck.body, package);
        QCOMPARE(pck.header("Content-Length"), QByteArray::number(package.size()));
        const QString cover_url =
            game.value(QStringLiteral("cover"))[QStringLiteral("url")].toString();
        QVERIFY(cover_url.startsWith(QStringLiteral("/packages/")));
        QCOMPARE(service->get(cover_url).body, cover);
        QCOMPARE(game.value(QStringLiteral("cover"))[QStringLiteral("sha256")].toString(),
                 sha256(cover));
        // get() is given a path, so the endpoint is cut off the front of the absolute address.
        const auto apk = service->get(apk_url.mid(service->endpoint().size()));
        QCOMPARE(apk.body, installer);
        QCOMPARE(apk.header("Content-Length"), QByteArray::number(installer.size()));
    }

    // The package is called game.pck, a name that would do as an id. A row that sets no id
    // therefore fails because of the field it spoils.
    void publish_refuses_bad_metadata_and_keeps_the_catalog_data() {
        QTest::addColumn<QByteArray>("metadata");
        QTest::newRow("upper-case id")
            << QByteArray(R"({"id":"Bomb","version_code":1,"rules_version":1})");
        QTest::newRow("id starting with a digit")
            << QByteArray(R"({"id":"1game","version_code":1,"rules_version":1})");
        QTest::newRow("version_code 0") << QByteArray(R"({"version_code":0,"rules_version":1})");
        QTest::newRow("no rules_version") << QByteArray(R"({"version_code":1})");
        QTest::newRow("room option without choices") << QByteArray(
            R"({"version_code":1,"rules_version":1,"room_options":[{"key":"k","label":"l","choices":[]}]})");
        // The named file exists, as it is the metadata file itself. The refusal is thus about its
        // content and not about a missing file.
        QTest::newRow("cover not WebP")
            << QByteArray(R"({"version_code":1,"rules_version":1,"cover":"game.json"})");
        QTest::newRow("not JSON") << QByteArray("{");
    }

    // Runs one publish command that has to fail and checks that it left nothing behind, neither in
    // the catalog file nor in the table of games.
    void publish_refuses_bad_metadata_and_keeps_the_catalog() {
        QFETCH(QByteArray, metadata);
        QTemporaryDir source;
        QVERIFY(write(source.filePath(QStringLiteral("game.pck")), "pack"));
        QVERIFY(write(source.filePath(QStringLiteral("game.json")), metadata));
        // The content is kept for the comparison after the command, which must find the file
        // exactly as it was.
        const QByteArray before = read(service->dir() + QStringLiteral("/catalog.json"));
        const auto result = service->command({QStringLiteral("publish"), service->dir(),
                                              source.filePath(QStringLiteral("game.pck"))});
        QVERIFY(result.exit_code != 0);
        // The operator must be told why, so the error stream may not be empty.
        QVERIFY(!result.err.isEmpty());
        QCOMPARE(read(service->dir() + QStringLiteral("/catalog.json")), before);
        QCOMPARE(service->sql_value(QStringLiteral("SELECT COUNT(*) FROM games")).toInt(), 0);
    }

    // The rows try to leave the two public folders by parent steps, plain and percent-encoded, by
    // an encoded backslash and by a symbolic link. The targets are files such as the configuration
    // and the key of the certificate authority.
    void files_outside_their_folders_are_unreachable_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("parent folder") << QByteArray("/packages/../service.cfg");
        QTest::newRow("encoded parent") << QByteArray("/packages/%2e%2e/service.cfg");
        QTest::newRow("key") << QByteArray("/downloads/../tls/ca.key");
        QTest::newRow("hidden file") << QByteArray("/downloads/.hidden");
        QTest::newRow("encoded slashes") << QByteArray("/packages/..%2f..%2fservice.cfg");
        QTest::newRow("encoded backslash") << QByteArray("/packages/..%5cservice.cfg");
        QTest::newRow("symbolic link to a secret") << QByteArray("/downloads/link.apk");
        QTest::newRow("unknown package") << QByteArray("/packages/") + QByteArray(64, 'a') + ".pck";
    }

    void files_outside_their_folders_are_unreachable() {
        QFETCH(QByteArray, path);
        // The hidden file and the link below are really placed in the public folder. A 404 for
        // them is then a refusal and not simply a missing file.
        QVERIFY(write(service->dir() + QStringLiteral("/downloads/.hidden"), "secret"));
        QVERIFY(QFile::link(service->dir() + QStringLiteral("/tls/ca.key"),
                            service->dir() + QStringLiteral("/downloads/link.apk")));
        // The path is sent as raw bytes, since an ordinary HTTP client may resolve the parent
        // steps before sending.
        const QByteArray answer =
            service->exchange("GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QVERIFY2(answer.startsWith("HTTP/1.1 404"), answer.left(60).constData());
        // "BEGIN" would come from a key in PEM form and "secret" from the hidden file, so neither
        // content may show up even inside an error answer.
        QVERIFY(!answer.contains("BEGIN") && !answer.contains("secret"));
    }

    // Registering writes a user and then a session. With the second write failing, the first must
    // be undone too.
    void broken_database_write_leaves_no_half_action() {
        // A trigger makes the second write of a registration fail.
        QVERIFY(service->refuse_inserts(QStringLiteral("sessions"), true));
        const auto reply = service->post(QStringLiteral("register"),
                                         {{QStringLiteral("username"), QStringLiteral("halfway")},
                                          {QStringLiteral("password"), QStringLiteral("secret1")}});
        QCOMPARE(reply.status, 500);
        QVERIFY(!reply.error().isEmpty());
        // A user left behind here would have a name but no token, and the name would be taken for
        // good.
        QCOMPARE(service->sql_value(QStringLiteral("SELECT COUNT(*) FROM users")).toInt(), 0);
        QVERIFY(service->refuse_inserts(QStringLiteral("sessions"), false));
        // The same name can be registered once inserts work again, which shows that nothing of the
        // failed try remained.
        QVERIFY(!service->register_user(QStringLiteral("halfway")).isEmpty());
    }

    // Moves the schema version up and down by hand and runs the commands on the result. A database
    // that is current or older must end at version 8, and a newer one must be refused untouched.
    void migrates_an_older_database_and_refuses_a_newer_one() {
        const auto current = service->command({QStringLiteral("migrate"), service->dir()});
        QCOMPARE(current.exit_code, 0);
        QVERIFY2(current.out.contains("schema version 8"), current.out.constData());
        // The service is stopped before its database is altered underneath it. The sql() calls
        // below work without it running.
        QCOMPARE(service->stop(), 0);
        // PostgreSQL keeps the version in a table of its own, SQLite in the user_version setting
        // of the database file.
        const QString newer = ServiceHarness::on_postgres()
                                  ? QStringLiteral("UPDATE schema_version SET version = 99")
                                  : QStringLiteral("PRAGMA user_version = 99");
        QVERIFY(service->sql(newer));
        // Both commands must refuse. Running on a newer schema could write rows that the newer
        // version does not expect.
        for (const QString& command : {QStringLiteral("migrate"), QStringLiteral("run")}) {
            const auto refused = service->command({command, service->dir()});
            QCOMPARE(refused.exit_code, 1);
            QVERIFY2(refused.err.contains("schema version 99, newer than this zorvik-service"),
                     refused.err.constData());
        }
        const QString back = ServiceHarness::on_postgres()
                                 ? QStringLiteral("UPDATE schema_version SET version = 8")
                                 : QStringLiteral("PRAGMA user_version = 8");
        QVERIFY(service->sql(back));
        // A database two schema steps behind is brought up to date.
        QVERIFY(service->sql(QStringLiteral("DROP INDEX match_results_seq")));
        // The index on the column had to go first, because SQLite does not drop a column that an
        // index still uses.
        QVERIFY(service->sql(QStringLiteral("ALTER TABLE match_results DROP COLUMN seq")));
        QVERIFY(service->sql(QStringLiteral("ALTER TABLE rooms DROP COLUMN active_at")));
        // Version 7 introduced active_at and version 8 introduced seq. With both columns gone, the
        // database matches version 6, two steps behind.
        QVERIFY(service->sql(ServiceHarness::on_postgres()
                                 ? QStringLiteral("UPDATE schema_version SET version = 6")
                                 : QStringLiteral("PRAGMA user_version = 6")));
        const auto migrated = service->command({QStringLiteral("migrate"), service->dir()});
        QCOMPARE(migrated.exit_code, 0);
        QVERIFY2(migrated.out.contains("schema version 8"), migrated.out.constData());
        // The query fails if the column is missing, so it shows that the migration put active_at
        // back. The count is 0 because there are no rooms.
        QCOMPARE(service->sql_value(QStringLiteral("SELECT COUNT(active_at) FROM rooms")).toInt(),
                 0);
        QCOMPARE(service->start(), QString());
    }

    // Takes the database back to version 7, which had no order column for results, writes four
    // results by hand, and upgrades. The order of writing must survive, since several results
    // share one second and their time alone cannot tell them apart.
    void results_of_the_same_second_keep_their_order_through_the_upgrade() {
        const QString alice = service->make_user(QStringLiteral("alice"), QStringLiteral("爱丽丝"));
        const QString bob = service->make_user(QStringLiteral("bob_2"), QStringLiteral("小明"));
        const qint64 alice_id = service->user_id(alice);
        const qint64 bob_id = service->user_id(bob);
        QVERIFY(alice_id > 0 && bob_id > 0);
        QCOMPARE(service->stop(), 0);

        // The database as the schema before the results' own order column left it.
        QVERIFY(service->sql(QStringLiteral("DROP INDEX match_results_seq")));
        QVERIFY(service->sql(QStringLiteral("ALTER TABLE match_results DROP COLUMN seq")));
        QVERIFY(service->sql(ServiceHarness::on_postgres()
                                 ? QStringLiteral("UPDATE schema_version SET version = 7")
                                 : QStringLiteral("PRAGMA user_version = 7")));
        QVERIFY(service->sql(QStringLiteral("INSERT INTO rooms(id, code, host, created_at) "
                                            "VALUES('room1', '1234', ?, 1)"),
                             {alice_id}));
        // Written in this order: neither the ids nor the opponents give it back.
        const struct {
            const char* match;
            qint64 opponent;
            const char* result;
            qint64 ended_at;
        } written[] = {
            {"m-c", bob_id, "win", 1000},
            {"m-a", bob_id, "loss", 1000},
            {"m-d", 999'999, "draw", 999}, // an opponent whose account is gone
            {"m-b", bob_id, "win", 1000},
        };
        for (const auto& row : written) {
            // The players are stored as the text of a JSON array of ids, such as [1,2].
            QVERIFY(service->sql(
                QStringLiteral("INSERT INTO matches(id, room_id, game_id, players, created_at) "
                               "VALUES(?, 'room1', 'bomb_plane', ?, 1)"),
                {QString::fromLatin1(row.match),
                 QStringLiteral("[%1,%2]").arg(alice_id).arg(row.opponent)}));
            // No seq is given, since the column does not exist at this point. The migration has to
            // fill it in.
            QVERIFY(service->sql(
                QStringLiteral("INSERT INTO match_results(match_id, user_id, opponent, result, "
                               "reason, ended_at) VALUES(?, ?, ?, ?, 'destroyed', ?)"),
                {QString::fromLatin1(row.match), alice_id, row.opponent,
                 QString::fromLatin1(row.result), row.ended_at}));
        }

        const auto migrated = service->command({QStringLiteral("migrate"), service->dir()});
        QCOMPARE(migrated.exit_code, 0);
        QVERIFY2(migrated.out.contains("schema version 8"), migrated.out.constData());
        QCOMPARE(service->start(), QString());

        const auto recent =
            service->post(QStringLiteral("matches"), {{QStringLiteral("limit"), 10}}, alice);
        QVERIFY(recent.ok());
        const QJsonArray matches = recent.json.value(QStringLiteral("matches")).toArray();
        QStringList order;
        for (const QJsonValue& match : matches)
            order << match[QStringLiteral("match_id")].toString() + u'/' +
                         match[QStringLiteral("result")].toString();
        // Newest first by time, and within the same second by the reverse order of writing. The
        // three results of second 1000 were written as m-c, m-a, m-b and come back as m-b, m-a,
        // m-c. m-d ended a second earlier and is last, although it was written third.
        QCOMPARE(order, QStringList({QStringLiteral("m-b/win"), QStringLiteral("m-a/loss"),
                                     QStringLiteral("m-c/win"), QStringLiteral("m-d/draw")}));
        QCOMPARE(matches[0][QStringLiteral("opponent")].toObject(),
                 QJsonObject({{QStringLiteral("id"), bob_id},
                              {QStringLiteral("nickname"), QStringLiteral("小明")},
                              {QStringLiteral("avatar"), 1},
                              {QStringLiteral("avatar_hash"), QString()}}));
        // The opponent has no account, so the result stays in the list with the id, an empty
        // nickname and avatar 1.
        QCOMPARE(matches[3][QStringLiteral("opponent")].toObject(),
                 QJsonObject({{QStringLiteral("id"), 999'999},
                              {QStringLiteral("nickname"), QString()},
                              {QStringLiteral("avatar"), 1},
                              {QStringLiteral("avatar_hash"), QString()}}));
        // Each kept result has its own place in the order written, below any to come.
        QStringList by_sequence;
        // sql_value() yields a single value, so the order is read one row at a time by offset.
        for (int i = 0; i < 4; ++i)
            by_sequence << service
                               ->sql_value(QStringLiteral("SELECT match_id FROM match_results "
                                                          "ORDER BY seq LIMIT 1 OFFSET ?"),
                                           {i})
                               .toString();
        // By seq alone m-d stands third, as it was written. The list above placed it last because
        // that list sorts by time first.
        QCOMPARE(by_sequence, QStringList({QStringLiteral("m-c"), QStringLiteral("m-a"),
                                           QStringLiteral("m-d"), QStringLiteral("m-b")}));
        // Four distinct numbers for four results: equal numbers would leave their order open
        // again.
        QCOMPARE(service->sql_value(QStringLiteral("SELECT COUNT(DISTINCT seq) FROM match_results"))
                     .toInt(),
                 4);
    }

    // Tries four connection settings that init must refuse, each with its own message. No server
    // is involved, because the refusals concern the settings themselves.
    void postgres_password_comes_only_from_a_private_file() {
        QTemporaryDir scratch;
        const QString file = scratch.path() + QStringLiteral("/password");
        QFile password(file);
        QVERIFY(password.open(QIODevice::WriteOnly));
        password.write("hunter2\n");
        password.close();
        // Read access for the group is what makes this file unacceptable. The last case below
        // names it and expects a complaint about who can read it.
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup));
        const struct {
            QString conninfo;
            QByteArray error;
        } cases[] = {
            {QStringLiteral("host=/nowhere dbname=z password=hunter2"), "never the password"},
            {QStringLiteral("host=/nowhere user=z"), "needs dbname"},
            {QStringLiteral("host=/nowhere dbname=z sslmode=require"), "not sslmode"},
            {QStringLiteral("host=/nowhere dbname=z password_file=") + file,
             "readable by it alone"},
        };
        // Each case uses the same folder. That works because a refused init leaves no
        // configuration file in it.
        for (const auto& row : cases) {
            const QString dir = scratch.path() + QStringLiteral("/service");
            const auto refused = service->command(
                {QStringLiteral("init"), dir, QStringLiteral("--postgres"), row.conninfo});
            QCOMPARE(refused.exit_code, 1);
            QVERIFY2(refused.err.contains(row.error), refused.err.constData());
            // The first case contains the password in its settings and the last one in its file.
            // The message may not repeat it in either case.
            QVERIFY(!refused.err.contains("hunter2"));
            QVERIFY(!QFile::exists(dir + QStringLiteral("/service.cfg")));
        }
    }

    // Checks the files that the harness's own init left behind, then runs init on that folder a
    // second time.
    void init_keeps_secrets_private_and_refuses_a_used_folder() {
        QStringList secrets{QStringLiteral("tls/ca.key"), QStringLiteral("tls/server.key"),
                            QStringLiteral("tls/catalog.key")};
        // The database is a file in the service folder only with SQLite; on PostgreSQL there is
        // none to check.
        if (!ServiceHarness::on_postgres())
            secrets << QStringLiteral("zorvik.db");
        // Reading and writing by the owner must be the full set of rights. The mask keeps the nine
        // owner, group and other bits, since Qt also reports rights for the current user, and
        // those extra bits would spoil an exact comparison.
        for (const QString& key : secrets)
            QCOMPARE(QFileInfo(service->dir() + u'/' + key).permissions() &
                         (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QByteArray key_before = read(service->dir() + QStringLiteral("/tls/ca.key"));
        const auto again = service->command({QStringLiteral("init"), service->dir()});
        QVERIFY(again.exit_code != 0);
        // A second init that replaced this key would make certificates issued under the old one
        // worthless to clients that trust it.
        QCOMPARE(read(service->dir() + QStringLiteral("/tls/ca.key")), key_before);
        const QString endpoint = QString::fromUtf8(
            read(service->deployment_dir() + QStringLiteral("/platform/trust/endpoint.txt"))
                .trimmed());
        QCOMPARE(endpoint, service->endpoint());
        // The certificate handed to clients has to be the one in the service folder, or they could
        // not verify the server.
        QCOMPARE(read(service->deployment_dir() + QStringLiteral("/platform/trust/ca.txt")),
                 read(service->dir() + QStringLiteral("/tls/ca.crt")));
    }

    // Pins down the names and the JSON types of the fields in "state". Adding, renaming or
    // dropping one makes this test fail, so such a change has to be made here as well.
    void state_holds_exactly_the_snapshot_fields() {
        const QString a = service->make_user(QStringLiteral("shape_a"), QStringLiteral("甲"));
        const QString b = service->make_user(QStringLiteral("shape_b"), QStringLiteral("乙"));
        QVERIFY(service->befriend(a, b));
        const auto state = service->post(QStringLiteral("state"), {}, a);
        QVERIFY(state.ok());
        // Joins the sorted names into one text, so that a failed comparison shows the difference
        // at once.
        auto keys = [](const QJsonObject& object) {
            QStringList names = object.keys();
            names.sort();
            return names.join(u',');
        };
        QCOMPARE(keys(state.json), QStringLiteral("contacts,me,online_summary,room,system"));
        const QJsonObject me = state.json.value(QStringLiteral("me")).toObject();
        QCOMPARE(keys(me), QStringLiteral("avatar,avatar_hash,id,nickname,short_id,username"));
        // The type is asked for directly because toInteger() and toString() give a default for a
        // wrong type and would hide it. isDouble() is true for whole numbers too.
        QVERIFY(me.value(QStringLiteral("id")).isDouble());
        QVERIFY(me.value(QStringLiteral("avatar")).isDouble());
        QVERIFY(me.value(QStringLiteral("short_id")).isString());
        QVERIFY(state.json.value(QStringLiteral("room")).isObject());
        const QJsonObject system = state.json.value(QStringLiteral("system")).toObject();
        QCOMPARE(keys(system), QStringLiteral("can_publish,preview,stamp,unread"));
        QVERIFY(system.value(QStringLiteral("can_publish")).isBool());
        QVERIFY(system.value(QStringLiteral("unread")).isDouble());
        const QJsonObject summary = state.json.value(QStringLiteral("online_summary")).toObject();
        QCOMPARE(keys(summary), QStringLiteral("best_streak,draws,losses,wins"));
        const QJsonArray contacts = state.json.value(QStringLiteral("contacts")).toArray();
        // The friendship made above supplies the single contact, without which there would be no
        // entry to examine.
        QCOMPARE(contacts.size(), 1);
        const QJsonObject contact = contacts[0].toObject();
        QCOMPARE(keys(contact), QStringLiteral("accepted,avatar,avatar_hash,id,latest,nickname,"
                                               "note,presence,preview,sender,stamp,unread"));
        QVERIFY(contact.value(QStringLiteral("accepted")).isBool());
        for (const QString& number :
             {QStringLiteral("id"), QStringLiteral("sender"), QStringLiteral("unread"),
              QStringLiteral("latest"), QStringLiteral("stamp"), QStringLiteral("avatar")})
            QVERIFY2(contact.value(number).isDouble(), qPrintable(number));
        for (const QString& text :
             {QStringLiteral("nickname"), QStringLiteral("preview"), QStringLiteral("presence"),
              QStringLiteral("note"), QStringLiteral("avatar_hash")})
            QVERIFY2(contact.value(text).isString(), qPrintable(text));
    }

    // Uses passwords, a message and tokens with recognisable values, then searches the whole log
    // for them.
    void log_lines_hold_no_secrets_and_no_raw_control_bytes() {
        const QString password = QStringLiteral("Pa55_first");
        const QString new_password = QStringLiteral("Pa55_second");
        const QString text = QStringLiteral("秘密 message-marker");
        // The account gets a password of the test's own, so that the password can be looked for in
        // the log. The nickname is set in a separate step, as registering leaves it empty.
        const QString a = service->register_user(QStringLiteral("logged"), password);
        QVERIFY(service
                    ->post(QStringLiteral("profile"),
                           {{QStringLiteral("nickname"), QStringLiteral("甲")},
                            {QStringLiteral("avatar"), 1}},
                           a)
                    .ok());
        const QString b = service->make_user(QStringLiteral("reader_b"), QStringLiteral("乙"));
        QVERIFY(service->befriend(a, b));
        QVERIFY(
            service->post(QStringLiteral("send"), message(service->user_id(b), text, nonce(1)), a)
                .ok());
        const QString second = service
                                   ->post(QStringLiteral("login"),
                                          {{QStringLiteral("username"), QStringLiteral("logged")},
                                           {QStringLiteral("password"), password}})
                                   .json.value(QStringLiteral("token"))
                                   .toString();
        QVERIFY(!second.isEmpty());
        QVERIFY(service
                    ->post(QStringLiteral("password"),
                           {{QStringLiteral("password"), password},
                            {QStringLiteral("new_password"), new_password}},
                           second)
                    .ok());
        // Sends two control bytes in the path and a live token in the query. The log must show the
        // bytes as %1B and %07 and leave the query out, which the last check spells out.
        service->exchange("GET /\x1b[2Jaway\x07?token=" + b.toLatin1() +
                          " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        // Stopping comes first, so that the log is complete when it is read.
        QCOMPARE(service->stop(), 0);

        const QByteArray log = service->log();
        // These two lines show that requests are logged at all. Without them an empty log would
        // pass the search for secrets.
        QVERIFY(log.contains("POST /api/login 200"));
        QVERIFY(log.contains("POST /api/send 200"));
        for (const QString& secret : {password, new_password, text, a, b, second})
            QVERIFY2(!log.contains(secret.toUtf8()), qPrintable(secret));
        QVERIFY(!log.contains('\x1b') && !log.contains('\x07'));
        QVERIFY(log.contains("GET /%1B[2Jaway%07 404"));
    }

    // Stops the service while a client is still connected. The open event socket may not hold it
    // up, and the client has to see the connection close.
    void stops_cleanly_on_sigterm() {
        const QString token = service->register_user(QStringLiteral("stopper"));
        EventClient events(*service);
        QVERIFY(events.open(token));
        QCOMPARE(service->stop(), 0);
        QVERIFY(events.wait_closed());
        // SQLite moves its write-ahead log into the database file and removes it when the last
        // connection closes properly. A log file with content would mean that the database was not
        // closed that way.
        QVERIFY(!QFile::exists(service->database_path() + QStringLiteral("-wal")) ||
                QFileInfo(service->database_path() + QStringLiteral("-wal")).size() == 0);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. QImage encodes the PNGs without
// a GUI application.
QTEST_GUILESS_MAIN(ServiceTests)
#include "service_tests.moc"
