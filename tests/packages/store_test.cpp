/*
 * Takes the package manager through refresh, install, update, cancel, cleanup and restart against
 * a test server. It is judged by its answer texts, the files in games/, the records in
 * packages.cfg and the requests the server logged. Published puts a signed catalog and its package
 * on the server, refresh brings that catalog into the app, and install downloads what the app's
 * catalog names, so a newly published version counts only after another refresh. An empty answer
 * means success.
 */
#include "fixtures.h"
#include "support/server_test.h"
#include "support/wait.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace fixture;

namespace {

// Made on the first call and shared from then on: the envelopes and the app's public key have to
// come from the same pair, so a new key per call would make refresh reject the catalog.
const SigningKey& signing_key() {
    static const SigningKey key = SigningKey::rsa();
    return key;
}

// A timeout becomes a text that no test expects, so the caller's comparison fails and shows it,
// where reading the empty optional would be undefined.
QString install(App& app, const QString& id) {
    return test::wait_for(app.packs->install(id), 20000).value_or(u"<timed out>"_qs);
}

QString refresh(App& app) {
    return test::wait_for(app.packs->refresh()).value_or(u"<timed out>"_qs);
}

// The same text answers a cancel, a bad status, a wrong length and a wrong digest, so it does not
// tell which check refused; tests also look at the files and records.
const QString CANCELLED = u"下载已取消或游戏包校验失败"_qs;

// Runs an install without waiting for it; its answer lands in `answer`.
QCoro::Task<> install_into(Packages* packs, QString id, std::optional<QString>* answer) {
    *answer = co_await packs->install(id);
}

// The package in pieces slow enough to stop the download midway.
Answer dripping(const QByteArray& pack) {
    Answer slow;
    slow.body = pack;
    // 16 bytes every 200 ms is 80 bytes a second: a package of 800 bytes would take about ten
    // seconds, which leaves time to act in between.
    slow.drip_bytes = 16;
    slow.drip_every_ms = 200;
    return slow;
}

// One game published in the catalog and served by the test server. A test
// refreshes its app's catalog after publishing, in its own body, so that a
// failed refresh ends the test there.
struct Published {
    QString id;
    QByteArray pack;
    QJsonObject entry;
    QByteArray envelope;
    QString file; // name in games/

    // The initializers build on each other and run in the order the members are declared: entry
    // needs pack, envelope needs entry, file needs pack. The marker changes the bytes and so the
    // digest, file name and path. A second Published for the same id therefore replaces the
    // catalog answer but leaves the first package served at its own path.
    Published(TestServer& server, const QString& game_id, const QByteArray& marker = "v1")
        : id(game_id), pack(game_pack(game_id, marker)), entry(game(game_id, pack)),
          envelope(signing_key().envelope(catalog_of({entry}))),
          file(game_id + u'-' + QString::fromLatin1(sha256_hex(pack)) + u".pck"_qs) {
        server.on("GET", "/api/catalog", Answer::json(envelope));
        serve_pack(server, pack);
    }
    QByteArray pack_path() const { return "/packages/" + sha256_hex(pack) + ".pck"; }
};

// Bytes of the running download of `id` received so far; -1 when none runs.
qint64 received(App& app, const QString& id) {
    // value() gives a null pointer for an unknown id and adds no entry to the map.
    const std::shared_ptr<TransferControl> transfer = app.packs->transfers.value(id);
    return transfer ? transfer->received() : -1;
}

// The same bytes with the last one changed, whatever it was.
QByteArray flipped_last_byte(QByteArray bytes) {
    // Inverting all eight bits can never give the old value back: 0x00 becomes 0xFF. The array
    // must not be empty, as back() needs a last byte.
    bytes.back() = char(~bytes.back());
    return bytes;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// its namesake, which then runs once per row. Each test builds its own App.
class StoreTest : public test::ServerTest {
    Q_OBJECT

private slots:
    void install_downloads_checks_and_records_the_package() {
        App app(*server, signing_key());
        Published game(*server, u"chess"_qs);
        QCOMPARE(refresh(app), QString());
        QCOMPARE(app.packs->status(u"chess"_qs), u"下载"_qs);
        QSignalSpy progress(app.packs.get(), &Packages::progress);

        QCOMPARE(install(app, u"chess"_qs), QString());
        QCOMPARE(app.game_files(), QStringList{game.file});
        QCOMPARE(read_file(app.path(u"games/"_qs + game.file)), game.pack);
        QCOMPARE(app.packs->installed(u"chess"_qs), game.entry);
        QCOMPARE(app.packs->installed(u"chess"_qs, u"previous"_qs), QJsonObject());
        QCOMPARE(app.packs->status(u"chess"_qs), u"进入"_qs);
        QVERIFY(app.packs->transfers.isEmpty());
        // One request for the package, and without an authorization header: the download does not
        // carry the account's credentials along.
        const auto log = server->log_for(game.pack_path());
        QCOMPARE(log.size(), 1);
        QVERIFY(log[0].header("authorization").isEmpty());

        // The record reads back from packages.cfg unchanged.
        app.restart();
        QCOMPARE(app.packs->installed(u"chess"_qs), game.entry);
        QCOMPARE(app.packs->registry.get_string(u"chess"_qs, u"active"_qs),
                 QString::fromUtf8(game.envelope));
        QVERIFY(!QFile::exists(app.path(u"packages.cfg.tmp"_qs)));
    }

    void an_envelope_with_escapes_and_line_breaks_reads_back_unchanged() {
        App app(*server, signing_key());
        const QByteArray pack = game_pack(u"quoted"_qs);
        const QJsonObject entry = game(u"quoted"_qs, pack);
        // The registry keeps the envelope as text inside a quoted value of its own, so the quotes,
        // backslashes, line breaks and tab added here must survive its quoting. Comparing parsed
        // JSON alone would miss a changed byte, so the text is compared too.
        QByteArray text = QJsonDocument::fromJson(signing_key().envelope(catalog_of({entry})))
                              .toJson(QJsonDocument::Indented);
        text.replace("/", "\\/"); // JSON's escaped slash puts backslashes into the text
        // Escaped quotes and an escaped newline go inside a string, the real line break and tab
        // between two tokens, so the text stays valid JSON.
        text.replace("\"payload\"", "\"note\": \"say \\\"hi\\\"\\n\",\r\n\t\"payload\"");
        server->on("GET", "/api/catalog", Answer::json(text));
        serve_pack(*server, pack);
        QCOMPARE(refresh(app), QString());
        QCOMPARE(install(app, u"quoted"_qs), QString());
        app.restart();
        QCOMPARE(app.packs->registry.get_string(u"quoted"_qs, u"active"_qs),
                 QString::fromUtf8(text));
        QCOMPARE(app.packs->installed(u"quoted"_qs), entry);
    }

    void an_intact_recorded_package_installs_without_a_transfer() {
        App app(*server, signing_key());
        Published game(*server, u"chess"_qs);
        QCOMPARE(refresh(app), QString());
        QCOMPARE(install(app, u"chess"_qs), QString());
        // Taken after the first install, so that the comparison at the end shows the second one
        // left the file's bytes alone: no new record, and no move of the active one to previous.
        const QByteArray registry = read_file(app.path(u"packages.cfg"_qs));
        server->clear_log();
        QCOMPARE(install(app, u"chess"_qs), QString());
        QVERIFY(server->log_for(game.pack_path()).isEmpty());
        QCOMPARE(read_file(app.path(u"packages.cfg"_qs)), registry);
    }

    void a_missing_or_damaged_file_is_downloaded_again_data() {
        QTest::addColumn<bool>("remove");
        QTest::newRow("missing") << true;
        QTest::newRow("damaged") << false;
    }
    void a_missing_or_damaged_file_is_downloaded_again() {
        QFETCH(bool, remove);
        App app(*server, signing_key());
        Published game(*server, u"chess"_qs);
        QCOMPARE(refresh(app), QString());
        QCOMPARE(install(app, u"chess"_qs), QString());
        const QString file = app.path(u"games/"_qs + game.file);
        // The damaged file keeps its length, so a size check would pass it; the contents have to
        // be compared with the digest to notice.
        if (remove)
            QVERIFY(QFile::remove(file));
        else
            QVERIFY(write_file(file, flipped_last_byte(game.pack)));
        server->clear_log();

        QCOMPARE(install(app, u"chess"_qs), QString());
        QCOMPARE(server->log_for(game.pack_path()).size(), 1);
        QCOMPARE(read_file(file), game.pack);
        // A repeated download is recorded like an update: the active record moves to previous
        // although both name the same package. That is also why a single file is left.
        QCOMPARE(app.packs->installed(u"chess"_qs, u"previous"_qs), game.entry);
        QCOMPARE(app.packs->installed(u"chess"_qs), game.entry);
        QCOMPARE(app.game_files(), QStringList{game.file});
    }

    void a_wrong_body_fails_and_leaves_no_part_file_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("one byte more, chunked") << 0;
        QTest::newRow("one byte more, announced") << 1;
        QTest::newRow("one byte fewer") << 2;
        QTest::newRow("right length, other digest") << 3;
        QTest::newRow("status 404") << 4;
        QTest::newRow("redirect") << 5;
        QTest::newRow("right bytes, connection cut") << 6;
    }
    void a_wrong_body_fails_and_leaves_no_part_file() {
        QFETCH(int, kind);
        App app(*server, signing_key());
        Published game(*server, u"chess"_qs);
        QCOMPARE(refresh(app), QString());
        Answer answer;
        answer.body = game.pack;
        // The catalog was fetched before, so the app still expects the size and digest of the
        // untouched package, whatever is served now.
        switch (kind) {
        // A chunked answer announces no length, so the extra byte shows only while the body
        // arrives; in the next case the announced length is already one too large.
        case 0:
            answer.body += 'x';
            answer.framing = Answer::Framing::Chunked;
            break;
        case 1:
            answer.body += 'x';
            break;
        case 2:
            answer.body.chop(1);
            break;
        case 3:
            // Changed whatever it was: a fixed value could be the byte itself.
            answer.body[answer.body.size() - 1] = char(answer.body.back() ^ 0x01);
            break;
        case 4:
            answer.status = 404;
            break;
        case 5:
            answer = Answer::redirect("/packages/elsewhere.pck");
            break;
        // The body is complete and its digest right, but the connection ends ten bytes short of
        // the promise: a package of 1000 bytes is announced as 1010. The transfer must count as
        // failed all the same.
        case 6:
            answer.announced_length = game.pack.size() + 10;
            break;
        }
        server->on("GET", game.pack_path(), answer);

        QCOMPARE(install(app, u"chess"_qs), CANCELLED);
        // game_files lists .part files as well, so an empty list covers both the finished name and
        // the partial one.
        QVERIFY(app.game_files().isEmpty());
        QVERIFY(!app.packs->registry.has_section(u"chess"_qs));
        QCOMPARE(app.packs->status(u"chess"_qs), u"下载"_qs);
    }

    void a_failed_update_keeps_the_installed_package() {
        App app(*server, signing_key());
        Published first(*server, u"chess"_qs, "v1");
        QCOMPARE(refresh(app), QString());
        QCOMPARE(install(app, u"chess"_qs), QString());
        Published second(*server, u"chess"_qs, "v2");
        QCOMPARE(refresh(app), QString());
        // Replaced after the refresh, so the app knows of the second version, as the status below
        // shows, and fails only when it downloads it.
        server->on("GET", second.pack_path(), Answer::json("{}", 500));
        QCOMPARE(app.packs->status(u"chess"_qs), u"更新"_qs);
        QCOMPARE(install(app, u"chess"_qs), CANCELLED);
        QCOMPARE(app.packs->installed(u"chess"_qs), first.entry);
        QCOMPARE(app.game_files(), QStringList{first.file});
    }

    void an_update_keeps_the_previous_package_and_its_file() {
        App app(*server, signing_key());
        Published first(*server, u"chess"_qs, "v1");
        QCOMPARE(refresh(app), QString());
        QCOMPARE(install(app, u"chess"_qs), QString());
        // The name starts with the game's id and a dash, so the cleanup of the next install must
        // take it; otherwise the list compared below would have a third name.
        QVERIFY(write_file(app.path(u"games/chess-stray.pck.part"_qs), "left over"));
        Published second(*server, u"chess"_qs, "v2");
        QCOMPARE(refresh(app), QString());
        QCOMPARE(install(app, u"chess"_qs), QString());
        QCOMPARE(app.packs->installed(u"chess"_qs), second.entry);
        QCOMPARE(app.packs->installed(u"chess"_qs, u"previous"_qs), first.entry);
        QStringList both{first.file, second.file};
        // The digests in the names decide their order, so it cannot be written down beforehand.
        both.sort();
        QCOMPARE(app.game_files(), both);

        Published third(*server, u"chess"_qs, "v3");
        QCOMPARE(refresh(app), QString());
        QCOMPARE(install(app, u"chess"_qs), QString());
        // Two versions are kept: with v3 active and v2 previous, no record names the v1 file any
        // more, and it goes.
        both = QStringList{second.file, third.file};
        both.sort();
        QCOMPARE(app.game_files(), both);
    }

    void install_refuses_what_it_cannot_install() {
        App app(*server, signing_key());
        // Nothing was refreshed yet, so the id is unknown; that gets the same answer as a game
        // that needs a newer platform.
        QCOMPARE(install(app, u"chess"_qs), u"游戏与平台版本不兼容"_qs);
        const QByteArray pack = game_pack(u"newer"_qs);
        QJsonObject entry = game(u"newer"_qs, pack);
        entry[u"min_platform"_qs] = 15;
        serve_catalog(*server, signing_key(), catalog_of({entry}));
        QCOMPARE(refresh(app), QString());
        QCOMPARE(install(app, u"newer"_qs), u"游戏与平台版本不兼容"_qs);
        QVERIFY(server->log_for("/packages/" + sha256_hex(pack) + ".pck").isEmpty());
    }

    void an_upper_case_digest_never_installs() {
        App app(*server, signing_key());
        const QByteArray pack = game_pack(u"shouty"_qs);
        QJsonObject entry = game(u"shouty"_qs, pack);
        entry[u"sha256"_qs] = QString::fromLatin1(sha256_hex(pack).toUpper());
        serve_catalog(*server, signing_key(), catalog_of({entry}));
        Answer answer;
        answer.body = pack;
        // The right bytes are served under the upper-case path too, which leaves the spelling of
        // the digest as the reason for the failure.
        server->on("GET", "/packages/" + sha256_hex(pack).toUpper() + ".pck", answer);
        QCOMPARE(refresh(app), QString());
        QCOMPARE(install(app, u"shouty"_qs), CANCELLED);
    }

    void cancel_answers_the_waiting_install_at_once() {
        App app(*server, signing_key());
        Published game(*server, u"chess"_qs);
        QCOMPARE(refresh(app), QString());
        server->on("GET", game.pack_path(), dripping(game.pack));

        std::optional<QString> answer;
        // The coroutine runs at once up to its first real wait, so the status already reads 下载中 on
        // the next line. It writes through the pointer when install ends, so `answer` has to live
        // until then.
        install_into(app.packs.get(), u"chess"_qs, &answer);
        QCOMPARE(app.packs->status(u"chess"_qs), u"下载中"_qs);
        QCOMPARE(test::wait_for(app.packs->install(u"chess"_qs)), std::optional(u"正在下载"_qs));
        // Clearing a game while it downloads must not stop the transfer: received would give -1
        // without one, and the wait below would run out.
        app.packs->clear_game(u"chess"_qs);
        QTRY_VERIFY(received(app, u"chess"_qs) > 0);

        app.packs->cancel(u"chess"_qs);
        // Checked without running the event loop in between: cancel itself resumes the waiting
        // install before it returns.
        QCOMPARE(answer, std::optional(CANCELLED));
        QCOMPARE(app.packs->status(u"chess"_qs), u"下载"_qs);
        QVERIFY(app.packs->transfers.isEmpty());
        QVERIFY(app.game_files().isEmpty());
        app.packs->cancel(u"chess"_qs); // nothing runs: nothing happens
    }

    void closing_the_manager_during_a_download_answers_and_leaves_no_part_file() {
        App app(*server, signing_key());
        Published game(*server, u"chess"_qs);
        QCOMPARE(refresh(app), QString());
        server->on("GET", game.pack_path(), dripping(game.pack));
        const QString part = app.path(u"games/"_qs + game.file + u".part"_qs);

        std::optional<QString> answer;
        install_into(app.packs.get(), u"chess"_qs, &answer);
        QTRY_VERIFY(received(app, u"chess"_qs) > 0);
        QVERIFY(QFile::exists(part));
        // Destroying the manager has to answer the waiting install and delete the partial file.
        // install_into does not use its Packages pointer after the co_await, so resuming it this
        // late is fine.
        app.packs.reset();
        QCOMPARE(answer, std::optional(CANCELLED));
        QVERIFY(!QFile::exists(part));
        QVERIFY(app.game_files().isEmpty());
    }

    void progress_reports_zero_until_the_length_is_announced_data() {
        QTest::addColumn<bool>("announced");
        QTest::newRow("with a length") << true;
        QTest::newRow("chunked") << false;
    }
    void progress_reports_zero_until_the_length_is_announced() {
        QFETCH(bool, announced);
        App app(*server, signing_key());
        Published game(*server, u"chess"_qs);
        QCOMPARE(refresh(app), QString());
        Answer slow;
        slow.body = game.pack;
        slow.delay_ms = 150;
        // An eighth of the package every 60 ms: 4000 bytes go out as eight pieces of 500 in about
        // half a second, enough for several reports. qMax keeps the step above zero for a tiny
        // package.
        slow.drip_bytes = qMax(1, int(game.pack.size() / 8));
        slow.drip_every_ms = 60;
        slow.framing = announced ? Answer::Framing::Length : Answer::Framing::Chunked;
        server->on("GET", game.pack_path(), slow);
        QList<int> seen;
        connect(app.packs.get(), &Packages::progress, this, [&](const QString& id, int percent) {
            // A failed QCOMPARE returns from this lambda only; the test is marked as failed but
            // runs on.
            QCOMPARE(id, u"chess"_qs);
            seen << percent;
        });

        QCOMPARE(install(app, u"chess"_qs), QString());
        QVERIFY(seen.size() > 5);
        QCOMPARE(seen.first(), 0);
        for (int i = 1; i < seen.size(); ++i)
            QVERIFY(seen[i] >= seen[i - 1] && seen[i] <= 100);
        // A percentage needs a total. With a length some report must lie strictly between 0 and
        // 100; a chunked answer gives none, so every report stays at 0.
        if (announced)
            QVERIFY(std::any_of(seen.begin(), seen.end(), [](int p) { return p > 0 && p < 100; }));
        else
            QCOMPARE(seen.count(0), seen.size());
        const qsizetype after = seen.size();
        test::expect_nothing_more_for(60);
        QCOMPARE(seen.size(), after); // nothing reports once no download runs
    }

    void a_refresh_during_a_download_records_the_old_envelope() {
        App app(*server, signing_key());
        Published first(*server, u"chess"_qs, "v1");
        QCOMPARE(refresh(app), QString());
        Answer slow;
        slow.body = first.pack;
        slow.drip_bytes = qMax(1, int(first.pack.size() / 4));
        slow.drip_every_ms = 100;
        server->on("GET", first.pack_path(), slow);

        std::optional<QString> answer;
        install_into(app.packs.get(), u"chess"_qs, &answer);
        // Replaces the catalog answer while v1 is still on its way; the slow v1 answer stays, as
        // its path has another digest.
        Published second(*server, u"chess"_qs, "v2");
        QCOMPARE(refresh(app), QString());
        // Still no answer, so the refresh really finished during the download and not after it.
        QVERIFY(!answer);
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 10000);
        QCOMPARE(*answer, QString());
        // The record must hold the envelope that describes the downloaded bytes. With the v2
        // envelope it would name a digest that the file in games/ does not have. The status then
        // offers v2 as an update.
        QCOMPARE(app.packs->registry.get_string(u"chess"_qs, u"active"_qs),
                 QString::fromUtf8(first.envelope));
        QCOMPARE(app.packs->installed(u"chess"_qs), first.entry);
        QCOMPARE(app.packs->status(u"chess"_qs), u"更新"_qs);
        QCOMPARE(app.game_files(), QStringList{first.file});
    }

    void clean_files_of_a_shorter_id_leaves_the_longer_one_alone() {
        App app(*server, signing_key());
        const QByteArray short_pack = game_pack(u"go"_qs);
        const QByteArray long_pack = game_pack(u"go_x"_qs);
        serve_catalog(*server, signing_key(),
                      catalog_of({game(u"go"_qs, short_pack), game(u"go_x"_qs, long_pack)}));
        serve_pack(*server, short_pack);
        serve_pack(*server, long_pack);
        QCOMPARE(refresh(app), QString());
        // The longer id goes first, so that the cleanup in the install of `go` already has files
        // of `go_x` to spare.
        QCOMPARE(install(app, u"go_x"_qs), QString());
        QCOMPARE(install(app, u"go"_qs), QString());
        QVERIFY(write_file(app.path(u"games/go_x-feed.pck.part"_qs), "part"));
        QVERIFY(write_file(app.path(u"games/go-feed.pck.part"_qs), "part"));
        QVERIFY(write_file(app.path(u"games/gox-1.pck"_qs), "other"));
        const QStringList before = app.game_files();

        // Matching on `go` alone would also take go_x-feed.pck.part and gox-1.pck; the dash after
        // the id tells them apart. The installed package of `go` stays, as its record names it.
        app.packs->clean_files(u"go"_qs);
        QStringList expected = before;
        expected.removeAll(u"go-feed.pck.part"_qs);
        QCOMPARE(app.game_files(), expected);

        app.packs->clear_game(u"go"_qs);
        QVERIFY(!app.packs->registry.has_section(u"go"_qs));
        for (const QString& name : app.game_files())
            QVERIFY2(!name.startsWith(u"go-"_qs), qPrintable(name));
        QVERIFY(app.game_files().contains(u"go_x-feed.pck.part"_qs));
        QCOMPARE(app.packs->installed(u"go_x"_qs), game(u"go_x"_qs, long_pack));
        QVERIFY(app.game_files().contains(u"gox-1.pck"_qs));
    }

    void a_changed_signing_key_makes_the_game_not_installed() {
        App app(*server, signing_key());
        Published game(*server, u"chess"_qs);
        QCOMPARE(refresh(app), QString());
        QCOMPARE(install(app, u"chess"_qs), QString());
        const SigningKey other = SigningKey::ec();
        app.change_key(other.public_pem());
        app.restart();
        QVERIFY(app.packs->catalog.isEmpty());
        // The record is still checked against the key in use: its envelope was signed with the old
        // one, so it no longer counts as installed.
        QCOMPARE(app.packs->installed(u"chess"_qs), QJsonObject());
        QCOMPARE(app.packs->status(u"chess"_qs), u"下载"_qs);
        // With no valid record to name it, even the complete package file is a leftover.
        app.packs->clean_files(u"chess"_qs);
        QVERIFY(app.game_files().isEmpty());
    }

    void clear_game_removes_the_record_and_files() {
        App app(*server, signing_key());
        Published game(*server, u"chess"_qs);
        QCOMPARE(refresh(app), QString());
        app.packs->clear_game(u"chess"_qs); // nothing recorded: nothing saved
        QVERIFY(!QFile::exists(app.path(u"packages.cfg"_qs)));
        QCOMPARE(install(app, u"chess"_qs), QString());
        QVERIFY(write_file(app.path(u"games/chess-x.pck.part"_qs), "part"));
        app.packs->clear_game(u"chess"_qs);
        QVERIFY(app.game_files().isEmpty());
        app.restart();
        QVERIFY(!app.packs->registry.has_section(u"chess"_qs));
        QCOMPARE(app.packs->status(u"chess"_qs), u"下载"_qs);
    }

    void a_registry_larger_than_other_stores_loads_back() {
        App app(*server, signing_key());
        QList<QJsonObject> entries;
        QStringList ids;
        for (int i = 0; i < 9; ++i) {
            ids << u"big_%1"_qs.arg(i);
            const QByteArray pack = game_pack(ids.last());
            entries << game(ids.last(), pack);
            serve_pack(*server, pack);
        }
        // Extra keys are ignored: this one brings the (base64) envelope near the 2 MiB
        // a catalog may have, so nine records pass 16 MiB.
        entries[0][u"notes"_qs] = QString(1'480'000, u'x');
        serve_catalog(*server, signing_key(), catalog_of(entries));
        QCOMPARE(refresh(app), QString());
        for (const QString& id : ids)
            QCOMPARE(install(app, id), QString());
        // Each record holds the whole envelope, not just its own game. 1,480,000 characters become
        // about 1,973,000 in base64; nine of those make about 17.8 million bytes, over the
        // 16,777,216 of 16 MiB, where eight would stay below it.
        QVERIFY(QFileInfo(app.path(u"packages.cfg"_qs)).size() > ConfigStore::DEFAULT_MAX_BYTES);

        app.restart();
        for (int i = 0; i < 9; ++i) {
            QCOMPARE(app.packs->installed(ids[i]), entries[i]);
            QCOMPARE(app.packs->status(ids[i]), u"进入"_qs);
        }
        // The next install keeps every other record.
        server->clear_log();
        // With its file in place the install would answer without a transfer and leave the
        // registry unwritten; removing it forces a new save of all nine records.
        QVERIFY(QFile::remove(
            app.path(u"games/"_qs + app.packs->path_for(entries[0]).section(u'/', -1))));
        QCOMPARE(install(app, ids[0]), QString());
        app.restart();
        for (const QString& id : ids)
            QCOMPARE(app.packs->status(id), u"进入"_qs);
    }

    void an_unreadable_registry_is_set_aside_not_written_over() {
        App app(*server, signing_key());
        Published game(*server, u"chess"_qs);
        QCOMPARE(refresh(app), QString());
        // The explicit length keeps the zero byte between the quotes, where a plain char pointer
        // would end the text. The 20 bytes are the 19 characters and the literal's closing zero.
        const QByteArray damaged("[other]\nactive=\"\0\"\n", 20);
        QVERIFY(write_file(app.path(u"packages.cfg"_qs), damaged));
        app.restart();
        QVERIFY(app.packs->registry.sections().isEmpty());
        QVERIFY(!QFile::exists(app.path(u"packages.cfg"_qs)));
        QCOMPARE(read_file(app.path(u"packages.cfg.unreadable"_qs)), damaged);

        QCOMPARE(install(app, u"chess"_qs), QString());
        app.restart();
        QCOMPARE(app.packs->installed(u"chess"_qs), game.entry);
        QCOMPARE(read_file(app.path(u"packages.cfg.unreadable"_qs)), damaged);

        // A second unreadable registry does not replace the first one set aside.
        QVERIFY(write_file(app.path(u"packages.cfg"_qs), "\xff\xfe"));
        app.restart();
        QCOMPARE(read_file(app.path(u"packages.cfg.unreadable"_qs)), damaged);
        // These two bytes are not valid UTF-8. The first name is taken, so the copy gets a number.
        QCOMPARE(read_file(app.path(u"packages.cfg.unreadable.2"_qs)), QByteArray("\xff\xfe"));
    }

    void a_failed_registry_save_keeps_the_record_in_memory() {
        App app(*server, signing_key());
        Published game(*server, u"chess"_qs);
        QCOMPARE(refresh(app), QString());
        // A folder under the temporary name keeps the save from opening a file there.
        QVERIFY(QDir().mkpath(app.path(u"packages.cfg.tmp"_qs)));
        QCOMPARE(install(app, u"chess"_qs), u"安装记录保存失败"_qs);
        QCOMPARE(app.packs->installed(u"chess"_qs), game.entry);
        QVERIFY(!QFile::exists(app.path(u"packages.cfg"_qs)));
        QVERIFY(QDir(app.path(u"packages.cfg.tmp"_qs)).removeRecursively());
        // The record was kept in memory, so saving again is enough and the package is not
        // downloaded a second time.
        QVERIFY(app.packs->save());
        app.restart();
        QCOMPARE(app.packs->installed(u"chess"_qs), game.entry);
    }
};

QTEST_MAIN(StoreTest)
#include "store_test.moc"
