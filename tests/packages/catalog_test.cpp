/*
 * Feeds signed catalogs to the package manager in `app.packs` and checks which it takes, what it
 * then holds in memory and on disk, and how an entry is looked up and judged compatible. A test
 * builds a catalog, signs it into an envelope, then either hands the text to `verify` or `accept`,
 * or serves it at `/api/catalog` and calls `refresh`. An empty object from `verify` means refusal,
 * while an empty string from `refresh` means success. Slots ending in `_data` supply the rows for
 * the slot of the same name.
 */
#include "fixtures.h"
#include "support/server_test.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace fixture;

namespace {

// Made on the first call and kept for the whole run, because the public half given to an `App` and
// the key that signs the envelope must belong together.
const SigningKey& rsa_key() {
    static const SigningKey key = SigningKey::rsa();
    return key;
}

const SigningKey& ec_key() {
    static const SigningKey key = SigningKey::ec();
    return key;
}

// Names other than "ec" fall back to the RSA key, so a misspelt row name would silently test RSA.
const SigningKey& key_named(const QString& name) {
    return name == u"ec" ? ec_key() : rsa_key();
}

// Tests call this again to rebuild the catalog they expect, so equal ids have to give equal
// entries.
QJsonObject sample_game(const QString& id = u"bomb_plane"_qs) {
    return game(id, "package bytes");
}

// A wait that runs out yields a text that matches neither the empty success answer nor an expected
// error, so a hang shows up as a failed comparison.
QString refresh(App& app) {
    return test::wait_for(app.packs->refresh()).value_or(u"<timed out>"_qs);
}

} // namespace

class CatalogTest : public test::ServerTest {
    Q_OBJECT

private slots:
    // Each row is a well-formed entry with some fields overwritten and some removed. The 21 cases
    // run once per key, giving 42 rows, so the entry rules are shown not to depend on the kind of
    // signature.
    void game_entries_decide_whether_the_catalog_verifies_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonObject>("changes");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<bool>("accepted");
        struct Case {
            const char* name;
            QJsonObject changes;
            QStringList removed;
            bool accepted;
        };
        // Cases sit on both sides of a limit where there is one: 128 * 1024 * 1024 = 134217728
        // passes and 134217729 does not. The "not hex" digest is 63 letters plus a `g`, so its
        // length of 64 is right and only the last character can fail it. A null `rules_version`
        // passes while a missing one fails, so it is the presence of the key that counts.
        const QList<Case> cases = {
            {"well formed", {}, {}, true},
            {"upper-case id", {{u"id"_qs, u"Bomb_plane"_qs}}, {}, false},
            {"digit-first id", {{u"id"_qs, u"1game"_qs}}, {}, false},
            {"id with a dash", {{u"id"_qs, u"bomb-plane"_qs}}, {}, false},
            {"empty id", {{u"id"_qs, u""_qs}}, {}, false},
            {"id not a text", {{u"id"_qs, 7}}, {}, false},
            {"underscore-first id", {{u"id"_qs, u"_plane2"_qs}}, {}, true},
            {"size at 128 MiB", {{u"size"_qs, 134217728}}, {}, true},
            {"size one above 128 MiB", {{u"size"_qs, 134217729}}, {}, false},
            {"size 0", {{u"size"_qs, 0}}, {}, false},
            {"fractional size", {{u"size"_qs, 0.5}}, {}, false},
            {"version_code 0", {{u"version_code"_qs, 0}}, {}, false},
            {"version_code missing", {}, {u"version_code"_qs}, false},
            {"sha256 of 63 digits", {{u"sha256"_qs, QString(63, u'a')}}, {}, false},
            {"sha256 not hex", {{u"sha256"_qs, QString(63, u'a') + u'g'}}, {}, false},
            {"upper-case sha256", {{u"sha256"_qs, QString(64, u'A')}}, {}, true},
            {"rules_version missing", {}, {u"rules_version"_qs}, false},
            {"rules_version null", {{u"rules_version"_qs, QJsonValue::Null}}, {}, true},
            {"engine_version missing", {}, {u"engine_version"_qs}, false},
            {"min_platform missing", {}, {u"min_platform"_qs}, false},
            {"bridge_api_version missing", {}, {u"bridge_api_version"_qs}, false},
        };
        for (const char* key : {"rsa", "ec"})
            for (const Case& c : cases)
                QTest::addRow("%s: %s", key, c.name)
                    << QString::fromLatin1(key) << c.changes << c.removed << c.accepted;
    }
    void game_entries_decide_whether_the_catalog_verifies() {
        QFETCH(QString, key);
        QFETCH(QJsonObject, changes);
        QFETCH(QStringList, removed);
        QFETCH(bool, accepted);
        // Starts from an entry that passes, so a refusal can only come from what the row alters.
        QJsonObject entry = sample_game();
        for (auto it = changes.begin(); it != changes.end(); ++it)
            entry[it.key()] = it.value();
        // Removal has to be explicit, since setting a field to null leaves its key present, which
        // is a different case for `rules_version`.
        for (const QString& name : removed)
            entry.remove(name);
        // The entry under test comes second, so a check of the first game alone would not pass.
        // One bad entry refuses the whole catalog: the sound "other" game is not kept either.
        const QJsonObject catalog = catalog_of({sample_game(u"other"_qs), entry});

        App app(server->base_url(), key_named(key).public_pem());
        const QString raw = QString::fromUtf8(key_named(key).envelope(catalog));
        QCOMPARE(app.packs->verify(raw), accepted ? catalog : QJsonObject());
        QCOMPARE(app.packs->accept(raw), accepted);
        // The manager is new and has held nothing before, so a refused text must leave the
        // envelope empty.
        QCOMPARE(app.packs->envelope, accepted ? raw : QString());
    }

    void the_catalog_itself_must_hold_a_games_array_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("accepted");
        for (const char* key : {"rsa", "ec"}) {
            const QString k = QString::fromLatin1(key);
            // An empty list of games is a valid catalog, unlike a missing or wrongly typed one.
            QTest::addRow("%s: empty games", key) << k << QByteArray(R"({"games":[]})") << true;
            QTest::addRow("%s: no games", key) << k << QByteArray(R"({"version_code":3})") << false;
            QTest::addRow("%s: games an object", key)
                << k << QByteArray(R"({"games":{}})") << false;
            QTest::addRow("%s: games a text", key) << k << QByteArray(R"({"games":"x"})") << false;
            QTest::addRow("%s: an entry not an object", key)
                << k << QByteArray(R"({"games":[1]})") << false;
            QTest::addRow("%s: payload an array", key) << k << QByteArray(R"([])") << false;
            QTest::addRow("%s: payload not JSON", key) << k << QByteArray("games") << false;
        }
    }
    void the_catalog_itself_must_hold_a_games_array() {
        QFETCH(QString, key);
        QFETCH(QByteArray, payload);
        QFETCH(bool, accepted);
        App app(server->base_url(), key_named(key).public_pem());
        // The payload is passed as bytes because rows such as `[]` or the bare word `games` cannot
        // be expressed as a `QJsonObject`.
        const QString raw = QString::fromUtf8(key_named(key).envelope_of_payload(payload));
        QCOMPARE(app.packs->accept(raw), accepted);
        // `isEmpty` counts the keys of the catalog object, not its games, so the accepted
        // `{"games":[]}` is not empty.
        QCOMPARE(app.packs->catalog.isEmpty(), !accepted);
    }

    void only_the_shipped_key_signs_data() {
        QTest::addColumn<QString>("key");
        for (const char* key : {"rsa", "ec"})
            QTest::newRow(key) << QString::fromLatin1(key);
    }
    void only_the_shipped_key_signs() {
        QFETCH(QString, key);
        const SigningKey& mine = key_named(key);
        // The foreign key is also of the other kind, so an RSA verifier meets an EC signature and
        // the reverse.
        const SigningKey& other = key == u"ec" ? rsa_key() : ec_key();
        App app(server->base_url(), mine.public_pem());
        const QByteArray payload = QJsonDocument(catalog_of({sample_game()})).toJson();
        // The signature covers the payload bytes themselves, not their base64 text.
        const QByteArray signature = mine.sign(payload);

        // Keys beside `payload` and `signature` do not stop an envelope from verifying.
        QJsonObject envelope{{u"payload"_qs, QString::fromLatin1(payload.toBase64())},
                             {u"signature"_qs, QString::fromLatin1(signature.toBase64())},
                             {u"extra"_qs, u"ignored"_qs}};
        const auto text = [](const QJsonObject& o) {
            return QString::fromUtf8(QJsonDocument(o).toJson());
        };
        // Proves the untouched envelope good first; without this the refusals below could pass for
        // an unrelated reason.
        QVERIFY(!app.packs->verify(text(envelope)).isEmpty());

        QJsonObject tampered = envelope;
        QByteArray changed = payload;
        // The edit leaves the payload well-formed JSON, so it is the old signature over changed
        // bytes that must refuse it.
        changed.replace("bomb_plane", "bomb_plane_");
        tampered[u"payload"_qs] = QString::fromLatin1(changed.toBase64());
        QVERIFY(app.packs->verify(text(tampered)).isEmpty());

        QJsonObject foreign = envelope;
        foreign[u"signature"_qs] = QString::fromLatin1(other.sign(payload).toBase64());
        QVERIFY(app.packs->verify(text(foreign)).isEmpty());

        QJsonObject unsigned_envelope = envelope;
        unsigned_envelope.remove(u"signature"_qs);
        QVERIFY(app.packs->verify(text(unsigned_envelope)).isEmpty());
        QVERIFY(app.packs->verify(u"not json"_qs).isEmpty());
        QVERIFY(app.packs->verify(u"[1]"_qs).isEmpty());
    }

    // A key that cannot be read still lets the manager be built, but then even a correctly signed
    // envelope gives an empty object.
    void no_key_verifies_nothing() {
        App app(server->base_url(), "not a key");
        QVERIFY(app.packs->verify(QString::fromUtf8(rsa_key().envelope(catalog_of({})))).isEmpty());
    }

    // Each row overwrites one field; "as published" touches only the name and serves as the
    // control. A `min_platform` of 14.9 passes where 15 fails. Bridge 0 fails just as bridge 2
    // does, so a lower number is not enough.
    void valid_but_incompatible_games_are_accepted_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("compatible");
        QTest::newRow("as published") << u"name"_qs << QJsonValue(u"x"_qs) << true;
        QTest::newRow("engine 4.7.3") << u"engine_version"_qs << QJsonValue(u"4.7.3"_qs) << false;
        QTest::newRow("engine as a number") << u"engine_version"_qs << QJsonValue(4.7) << false;
        QTest::newRow("min_platform 15") << u"min_platform"_qs << QJsonValue(15) << false;
        QTest::newRow("min_platform 14") << u"min_platform"_qs << QJsonValue(14) << true;
        QTest::newRow("min_platform 14.9") << u"min_platform"_qs << QJsonValue(14.9) << true;
        QTest::newRow("bridge 2") << u"bridge_api_version"_qs << QJsonValue(2) << false;
        QTest::newRow("bridge 0") << u"bridge_api_version"_qs << QJsonValue(0) << false;
    }
    void valid_but_incompatible_games_are_accepted() {
        QFETCH(QString, field);
        QFETCH(QJsonValue, value);
        QFETCH(bool, compatible);
        QJsonObject entry = sample_game();
        entry[field] = value;
        App app(*server, rsa_key());
        // Acceptance must succeed in the incompatible rows too. Being signed and well formed is
        // one question and running here is another, so one incompatible game does not cost the
        // user the rest of the catalog.
        QVERIFY(app.packs->accept(QString::fromUtf8(rsa_key().envelope(catalog_of({entry})))));
        QCOMPARE(Packages::compatible(Packages::entry(u"bomb_plane"_qs, app.packs->catalog)),
                 compatible);
    }

    void entry_gives_the_first_game_of_an_id() {
        QJsonObject first = sample_game();
        QJsonObject second = sample_game();
        first[u"version_code"_qs] = 1;
        second[u"version_code"_qs] = 2;
        // "other" stands in front so that the lookup has to match the id, and the two entries
        // sharing an id differ in `version_code` to show which one was returned.
        const QJsonObject doc = catalog_of({sample_game(u"other"_qs), first, second});
        QCOMPARE(Packages::entry(u"bomb_plane"_qs, doc), first);
        // An unknown id and a catalog without games both give an empty object, so callers can test
        // for that alone.
        QCOMPARE(Packages::entry(u"missing"_qs, doc), QJsonObject());
        QCOMPARE(Packages::entry(u"bomb_plane"_qs, {}), QJsonObject());
    }

    void refresh_takes_the_signed_catalog_and_keeps_its_text() {
        App app(*server, rsa_key());
        const QJsonObject newer = catalog_of({sample_game()});
        QJsonObject older = catalog_of({});
        older[u"version_code"_qs] = 2;
        const QByteArray body = rsa_key().envelope(newer);
        server->on("GET", "/api/catalog", Answer::json(body));
        QCOMPARE(refresh(app), QString());
        QCOMPARE(app.packs->catalog, newer);
        // The text is kept exactly as received, in memory and in the file. Writing it out afresh
        // from parsed JSON could change the spelling and fail these comparisons.
        QCOMPARE(app.packs->envelope, QString::fromUtf8(body));
        QCOMPARE(read_file(app.path(u"catalog.json"_qs)), body);
        // The temporary file must be gone once `catalog.json` is in place.
        QVERIFY(!QFile::exists(app.path(u"catalog.tmp"_qs)));
        const auto log = server->log_for("/api/catalog");
        // Stops the test before `log[0]` is read from an empty list, and shows that one refresh
        // makes one request.
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].method, QByteArray("GET"));
        // The catalog is fetched without an authorization header.
        QVERIFY(log[0].header("authorization").isEmpty());

        // An older catalog that verifies replaces the one held.
        serve_catalog(*server, rsa_key(), older);
        QCOMPARE(refresh(app), QString());
        QCOMPARE(app.packs->catalog, older);

        // No refresh is called after this restart, and the catalog last taken must be held again.
        app.restart();
        QCOMPARE(app.packs->catalog, older);
    }

    // Two error texts are told apart: one for an answer that is unusable as a transfer (status,
    // redirect, size) and one for a body that arrived but did not verify.
    void a_failed_refresh_keeps_the_previous_catalog_data() {
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<QString>("error");
        // Correctly signed, but the capital letter in the id breaks the entry rules, so it is
        // reported with the same text as a bad signature.
        const QByteArray bad_entry = rsa_key().envelope(catalog_of({sample_game(u"Upper"_qs)}));
        const QByteArray good_envelope =
            rsa_key().envelope(catalog_of({sample_game(u"new_one"_qs)}));
        Answer no_content;
        no_content.status = 204;
        Answer not_modified;
        not_modified.status = 304;
        // 2 * 1024 * 1024 + 1 = 2097153, one byte over the limit.
        Answer oversized = Answer::json(QByteArray(2097153, ' '));
        QTest::newRow("204") << QList{no_content} << u"目录暂时无法更新"_qs;
        QTest::newRow("304") << QList{not_modified} << u"目录暂时无法更新"_qs;
        // The body is a good envelope, so the status alone has to cause the failure.
        QTest::newRow("500") << QList{Answer::json(good_envelope, 500)} << u"目录暂时无法更新"_qs;
        QTest::newRow("redirect") << QList{Answer::redirect("/api/other")}
                                  << u"目录暂时无法更新"_qs;
        QTest::newRow("over 2 MiB") << QList{oversized} << u"目录暂时无法更新"_qs;
        QTest::newRow("malformed entry")
            << QList{Answer::json(bad_entry)} << u"目录签名校验失败"_qs;
        QTest::newRow("foreign signature")
            << QList{Answer::json(ec_key().envelope(catalog_of({})))} << u"目录签名校验失败"_qs;
        QTest::newRow("not JSON") << QList{Answer::json("<html>")} << u"目录签名校验失败"_qs;
    }
    void a_failed_refresh_keeps_the_previous_catalog() {
        QFETCH(QList<Answer>, answers);
        QFETCH(QString, error);
        App app(*server, rsa_key());
        const QJsonObject first = catalog_of({sample_game()});
        const QByteArray first_body = rsa_key().envelope(first);
        server->on("GET", "/api/catalog", Answer::json(first_body));
        QCOMPARE(refresh(app), QString());

        // Takes the place of the first answer for the same path, after a good catalog is already
        // held.
        server->on("GET", "/api/catalog", answers);
        QCOMPARE(refresh(app), error);
        // Catalog, envelope text and file must all stay as they were; changing one alone would
        // leave them describing different catalogs.
        QCOMPARE(app.packs->catalog, first);
        QCOMPARE(app.packs->envelope, QString::fromUtf8(first_body));
        QCOMPARE(read_file(app.path(u"catalog.json"_qs)), first_body);
    }

    void an_unreachable_service_keeps_the_previous_catalog() {
        App app(*server, rsa_key());
        serve_catalog(*server, rsa_key(), catalog_of({sample_game()}));
        QCOMPARE(refresh(app), QString());
        server->stop();
        // A service that cannot be reached gives the same text as one that answers with a bad
        // status.
        QCOMPARE(refresh(app), u"目录暂时无法更新"_qs);
        QCOMPARE(app.packs->catalog, catalog_of({sample_game()}));
    }

    void a_refresh_cut_short_by_closing_the_manager_is_no_success() {
        App app(*server, rsa_key());
        Answer slow = Answer::json(rsa_key().envelope(catalog_of({sample_game()})));
        slow.delay_ms = 400;
        server->on("GET", "/api/catalog", slow);
        std::optional<QString> answer;
        // The lambda is named because its captures live in the closure object, which must outlast
        // the suspended coroutine; calling a temporary would leave dangling references.
        auto run = [&]() -> QCoro::Task<> { answer = co_await app.packs->refresh(); };
        run();
        // Waits until the server has logged the request, so the manager is closed while the answer
        // is still being held back for 400 ms.
        QTRY_COMPARE(server->log_for("/api/catalog").size(), 1);
        app.packs.reset();
        // Checked straight after the reset without running the event loop, so closing the manager
        // must itself finish the refresh. An unfinished one would leave `answer` without a value.
        QCOMPARE(answer, std::optional(u"目录暂时无法更新"_qs));
        QVERIFY(!QFile::exists(app.path(u"catalog.json"_qs)));
    }

    void a_refresh_that_cannot_start_says_so() {
        App app(u"not a url"_qs, rsa_key().public_pem());
        // An address that no request can be made from has its own text, distinct from a failed
        // transfer.
        QCOMPARE(refresh(app), u"目录连接失败"_qs);
        QVERIFY(app.packs->catalog.isEmpty());
    }

    void a_damaged_cached_catalog_leaves_the_catalog_empty() {
        App app(*server, rsa_key());
        const QByteArray good = rsa_key().envelope(catalog_of({sample_game()}));
        QByteArray damaged = good;
        // Changes the middle byte to `A`, or to `B` if it already is `A`, so the text differs in
        // every case while its length stays the same.
        damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
        QVERIFY(write_file(app.path(u"catalog.json"_qs), damaged));
        app.restart();
        QVERIFY(app.packs->catalog.isEmpty());
        QVERIFY(app.packs->envelope.isEmpty());
        // The damaged file is left as it was, neither deleted nor rewritten.
        QCOMPARE(read_file(app.path(u"catalog.json"_qs)), damaged);

        QVERIFY(write_file(app.path(u"catalog.json"_qs), good));
        app.restart();
        QCOMPARE(app.packs->catalog, catalog_of({sample_game()}));
    }

    void a_catalog_file_that_cannot_be_written_keeps_the_new_catalog_in_use() {
        App app(*server, rsa_key());
        QVERIFY(QDir().mkpath(app.path(u"catalog.tmp"_qs))); // a folder where the file goes
        serve_catalog(*server, rsa_key(), catalog_of({sample_game()}));
        // Failing to store the file does not fail the refresh: the new catalog is used from
        // memory, and only the copy on disk is lacking.
        QCOMPARE(refresh(app), QString());
        QCOMPARE(app.packs->catalog, catalog_of({sample_game()}));
        QVERIFY(!QFile::exists(app.path(u"catalog.json"_qs)));
    }
};

// The class with `Q_OBJECT` is defined in a source file, so its moc output has to be included
// after it.
QTEST_MAIN(CatalogTest)
#include "catalog_test.moc"
