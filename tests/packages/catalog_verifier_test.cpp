#include "fixtures.h"
#include "packages/catalog_verifier.h"
#include "support/json_text.h"

#include <QJsonDocument>
#include <QTest>

using namespace fixture;
using test::q;

namespace {

const SigningKey& rsa_key() {
    static const SigningKey key = SigningKey::rsa();
    return key;
}

QJsonObject sample_catalog(const QString& id = u"bomb_plane"_qs) {
    return catalog_of({game(id, "package bytes")});
}

QByteArray base64_of(const QByteArray& bytes) {
    return bytes.toBase64();
}

// An envelope written by hand around `payload` and its signature.
QString written(const char* pattern, const QByteArray& payload) {
    QByteArray text = pattern;
    text.replace("PAYLOAD", base64_of(payload));
    text.replace("SIGNATURE", base64_of(rsa_key().sign(payload)));
    return QString::fromUtf8(text);
}

// The same text in a buffer of its own, so that nothing can be found by its address.
QString deep_copy(const QString& text) {
    return QString(text.constData(), text.size());
}

} // namespace

class CatalogVerifierTest : public QObject {
    Q_OBJECT

private slots:
    // The service writes {"payload":…,"signature":…}; every other JSON
    // spelling of the same object verifies alike, and text that is not that
    // object does not.
    void the_envelope_is_read_as_json_whatever_its_spelling_data() {
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("compact") << q("{'payload':'PAYLOAD','signature':'SIGNATURE'}") << true;
        QTest::newRow("spaced over lines")
            << QByteArray(
                   "\n {\r\n\t\"payload\" :  \"PAYLOAD\" ,\n \"signature\":\"SIGNATURE\" }\n")
            << true;
        QTest::newRow("keys reversed, another text key")
            << q("{'signature':'SIGNATURE','key':'k1','payload':'PAYLOAD'}") << true;
        QTest::newRow("other keys of every kind")
            << q("{'n':1.5e3,'o':{'a':[1,true,null]},'payload':'PAYLOAD','signature':'SIGNATURE'}")
            << true;
        QTest::newRow("non-ASCII text in another key")
            << q("{'note':'目录','payload':'PAYLOAD','signature':'SIGNATURE'}") << true;
        QTest::newRow("escaped slashes in the payload")
            << q("{'payload':'PAYLOAD','signature':'SIGNATURE'}") << true;
        QTest::newRow("text after the object")
            << q("{'payload':'PAYLOAD','signature':'SIGNATURE'}x") << false;
        QTest::newRow("two objects")
            << q("{'payload':'PAYLOAD','signature':'SIGNATURE'}{}") << false;
        QTest::newRow("unterminated") << q("{'payload':'PAYLOAD','signature':'SIGNATURE'") << false;
        QTest::newRow("payload not a text") << q("{'payload':12,'signature':'SIGNATURE'}") << false;
        QTest::newRow("no signature") << q("{'payload':'PAYLOAD'}") << false;
        QTest::newRow("an array") << q("['PAYLOAD','SIGNATURE']") << false;
    }
    void the_envelope_is_read_as_json_whatever_its_spelling() {
        QFETCH(QByteArray, pattern);
        QFETCH(bool, accepted);
        const QJsonObject catalog = sample_catalog();
        const QByteArray payload = QJsonDocument(catalog).toJson(QJsonDocument::Compact);
        QString raw = written(pattern.constData(), payload);
        if (QByteArray(QTest::currentDataTag()).startsWith("escaped")) {
            raw.replace(u"/"_qs, u"\\/"_qs);
            QVERIFY(raw.contains(u"\\/"_qs));
        }
        CatalogVerifier verifier;
        QVERIFY(verifier.load_key(rsa_key().public_pem()));
        QCOMPARE(verifier.verify(raw), accepted ? catalog : QJsonObject());
        // Asked again, the same text gives the same answer.
        QCOMPARE(verifier.verify(raw), accepted ? catalog : QJsonObject());

        // The same envelope as the bytes that arrived reads alike, and is
        // then known again as a text.
        CatalogVerifier from_bytes;
        QVERIFY(from_bytes.load_key(rsa_key().public_pem()));
        const QByteArray bytes = raw.toUtf8();
        QCOMPARE(from_bytes.verify(QByteArrayView(bytes)), accepted ? catalog : QJsonObject());
        QCOMPARE(from_bytes.verify(raw), accepted ? catalog : QJsonObject());
    }

    void a_changed_text_is_checked_again() {
        CatalogVerifier verifier;
        QVERIFY(verifier.load_key(rsa_key().public_pem()));
        const QString good = QString::fromUtf8(rsa_key().envelope(sample_catalog()));
        QVERIFY(!verifier.verify(good).isEmpty());

        // One character of the signature changed, the length kept.
        QString tampered = deep_copy(good);
        const qsizetype at = tampered.indexOf(u"\"signature\":\""_qs) + 13;
        tampered[at] = tampered[at] == u'A' ? u'B' : u'A';
        QCOMPARE(tampered.size(), good.size());
        QVERIFY(verifier.verify(tampered).isEmpty());
        QVERIFY(verifier.verify(QByteArrayView(tampered.toUtf8())).isEmpty());

        // A copy of the good text in a buffer of its own is still known as good.
        QCOMPARE(verifier.verify(deep_copy(good)), sample_catalog());

        // A catalog signed afresh is checked, not taken from what was remembered.
        const QString other = QString::fromUtf8(rsa_key().envelope(sample_catalog(u"other"_qs)));
        QCOMPARE(verifier.verify(other), sample_catalog(u"other"_qs));
        QCOMPARE(verifier.verify(good), sample_catalog());
    }

    void a_failing_text_is_never_remembered_as_good() {
        CatalogVerifier verifier;
        QVERIFY(verifier.load_key(rsa_key().public_pem()));
        const SigningKey foreign = SigningKey::rsa();
        const QString bad = QString::fromUtf8(foreign.envelope(sample_catalog()));
        for (int i = 0; i < 3; ++i)
            QVERIFY(verifier.verify(bad).isEmpty());
        const QString good = QString::fromUtf8(rsa_key().envelope(sample_catalog()));
        QVERIFY(!verifier.verify(good).isEmpty());
        QVERIFY(verifier.verify(bad).isEmpty());
    }

    void a_new_key_forgets_what_the_old_one_verified() {
        CatalogVerifier verifier;
        QVERIFY(verifier.load_key(rsa_key().public_pem()));
        const QString raw = QString::fromUtf8(rsa_key().envelope(sample_catalog()));
        QVERIFY(!verifier.verify(raw).isEmpty());
        QVERIFY(verifier.load_key(SigningKey::ec().public_pem()));
        QVERIFY(verifier.verify(raw).isEmpty());
        QVERIFY(!verifier.load_key("not a key"));
        QVERIFY(verifier.verify(raw).isEmpty());
    }

    // More envelopes than are remembered, verified in turn: each still gives
    // its own catalog.
    void many_envelopes_each_give_their_own_catalog() {
        CatalogVerifier verifier;
        QVERIFY(verifier.load_key(rsa_key().public_pem()));
        QList<QString> texts;
        for (int i = 0; i < CatalogVerifier::REMEMBERED + 2; ++i)
            texts << QString::fromUtf8(rsa_key().envelope(sample_catalog(u"game_%1"_qs.arg(i))));
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < texts.size(); ++i)
                QCOMPARE(verifier.verify(texts[i]), sample_catalog(u"game_%1"_qs.arg(i)));
    }
};

QTEST_GUILESS_MAIN(CatalogVerifierTest)
#include "catalog_verifier_test.moc"
