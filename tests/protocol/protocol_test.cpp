/*
 * Pins down how the protocol types turn JSON into fields and back. Reading has two modes: the
 * lenient default takes what it can and never refuses a body, while Exact accepts only whole
 * numbers and remembers the first key that failed. Writing is checked byte by byte, including
 * which unset fields are left out. The tables hold JSON text with single quotes, which q() turns
 * into real JSON, so a row can be read without escapes.
 */
#include "core/protocol/protocol.h"
#include "support/json_text.h"

#include <QJsonDocument>
#include <QTest>

#include <limits>

using test::json;
using test::q;

namespace {

// QJsonDocument parses only an array or object at the top level, so the bare value is wrapped in
// an array and taken out again.
QJsonValue value_of(const QByteArray& text) {
    return QJsonDocument::fromJson("[" + text + "]").array().at(0);
}

// QJsonObject keeps its keys sorted, so the expected texts in the tables must list them
// alphabetically, not in the order of the struct's fields.
QByteArray wire(const QJsonObject& body) {
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// The lenient reading clamps to these limits when a number lies outside the range of qint64.
constexpr qint64 MAX = std::numeric_limits<qint64>::max();
constexpr qint64 MIN = std::numeric_limits<qint64>::min();
// Marks "no integer" in the tables.
constexpr qint64 NONE = -424242;

} // namespace

class ProtocolTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the JSON text, the lenient result and the exact one. Lenient reading drops
    // the fraction, so -2.9 becomes -2, and clamps, so 2^63 becomes MAX. Exact reading takes only
    // JSON numbers that are whole and in range: 2.0 and 1e3 pass, while 2.9 and the text '12' do
    // not.
    void an_integer_is_read_truncated_toward_zero_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("lenient");
        QTest::addColumn<qint64>("exact");
        QTest::newRow("2.9") << QByteArray("2.9") << qint64(2) << NONE;
        QTest::newRow("-2.9") << QByteArray("-2.9") << qint64(-2) << NONE;
        QTest::newRow("2.0") << QByteArray("2.0") << qint64(2) << qint64(2);
        QTest::newRow("1e3") << QByteArray("1e3") << qint64(1000) << qint64(1000);
        QTest::newRow("0.4") << QByteArray("0.4") << qint64(0) << NONE;
        QTest::newRow("2^53 - 1") << QByteArray("9007199254740991") << qint64(9007199254740991)
                                  << qint64(9007199254740991);
        QTest::newRow("2^63") << QByteArray("9223372036854775808") << MAX << NONE;
        QTest::newRow("-2^64") << QByteArray("-18446744073709551616") << MIN << NONE;
        QTest::newRow("text of a number") << QByteArray(q("'12'")) << qint64(12) << NONE;
        QTest::newRow("text with a fraction") << QByteArray(q("' -3.9 '")) << qint64(-3) << NONE;
        // 9007199254740993 is 2^53 + 1, which a double cannot hold and would round to ...992. The
        // row therefore fails if text is converted by way of a double.
        QTest::newRow("text beyond a double's precision")
            << QByteArray(q("'9007199254740993'")) << qint64(9007199254740993) << NONE;
        QTest::newRow("text that is no number") << QByteArray(q("'abc'")) << NONE << NONE;
        QTest::newRow("null") << QByteArray("null") << NONE << NONE;
        QTest::newRow("flag") << QByteArray("true") << NONE << NONE;
        QTest::newRow("record") << QByteArray("{}") << NONE << NONE;
    }
    void an_integer_is_read_truncated_toward_zero() {
        QFETCH(QByteArray, json);
        QFETCH(qint64, lenient);
        QFETCH(qint64, exact);
        const QJsonValue value = value_of(json);
        QCOMPARE(Protocol::integer(value).value_or(NONE), lenient);
        // Passing NONE as the fallback must give the same result as integer() with value_or, so
        // the two functions cannot drift apart.
        QCOMPARE(Protocol::integer_or(value, NONE), lenient);
        QCOMPARE(Protocol::exact_integer(value).value_or(NONE), exact);
    }

    void an_answer_reads_its_integers_leniently_and_keeps_its_ids() {
        // Three treatments in one body: the id stays a JSON value, the revision 4.9 is cut to 4,
        // and the snapshot passes through with its 0.5 intact.
        Protocol::Reader reader(json(q("{'id':12.0,'revision':4.9,'snapshot':{'x':0.5}}")));
        const auto view = Protocol::MatchView::from_json(reader);
        QCOMPARE(view.id, QJsonValue(12));
        QCOMPARE(view.revision.value_or(NONE), qint64(4));
        QCOMPARE(view.snapshot.toObject().value(u"x"_qs).toDouble(), 0.5);
        QVERIFY(reader.ok());

        // In lenient mode an unreadable revision simply stays empty and an id of any JSON type is
        // kept, so the reader still reports ok.
        Protocol::Reader wrong(json(q("{'revision':'x','id':[1]}")));
        const auto other = Protocol::MatchView::from_json(wrong);
        QCOMPARE(other.id, QJsonValue(QJsonArray{1}));
        QVERIFY(!other.revision);
        QVERIFY(wrong.ok());
    }

    void each_request_writes_its_own_fields_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("chat") << Protocol::Chat{12, 40}.to_json()
                              << QByteArray(q("{'before':40,'peer':12}"));
        QTest::newRow("announcements carry no peer")
            << Protocol::Announcements{7}.to_json() << QByteArray(q("{'before':7}"));
        // The payload belongs to the game, so its own "peer" of 2.5 must come out unchanged,
        // though a field of that name elsewhere in the protocol is an integer.
        Protocol::Command command{u"r1"_qs, u"m1"_qs, 3, u"n"_qs,
                                  json(q("{'type':'shoot','x':1.5,'peer':2.5}"))};
        QTest::newRow("a game's payload goes as it is")
            << command.to_json()
            << QByteArray(q("{'match_id':'m1','nonce':'n','payload':{'peer':2.5,'type':'shoot',"
                            "'x':1.5},'revision':3,'room_id':'r1'}"));
        // An invite_id of 0 is a value and gets written, while the unset rules are left out. The
        // next row sets them on the same object and expects one more key.
        Protocol::Join join{{u"r1"_qs, 0, 14}};
        QTest::newRow("a join without rules") << join.to_json()
                                              << QByteArray(q("{'invite_id':0,'platform_"
                                                              "version':14,'room_id':'r1'}"));
        join.rules = 2;
        QTest::newRow("a join with rules")
            << join.to_json()
            << QByteArray(q("{'invite_id':0,'platform_version':14,'room_id':'r1','rules':2}"));
        QTest::newRow("a start pressed for no match")
            << Protocol::Start{{u"r1"_qs}}.to_json() << QByteArray(q("{'room_id':'r1'}"));
        // An unset field is omitted, but an empty string is sent as ''. The two must stay
        // distinct, because only keys that are present count as changes.
        QTest::newRow("a profile sends only what changed")
            << Protocol::Profile{3, std::nullopt, QString()}.to_json()
            << QByteArray(q("{'avatar':3,'avatar_image':''}"));
        Protocol::Create room;
        room.platform_version = 14;
        QTest::newRow("a room without a game")
            << room.to_json() << QByteArray(q("{'platform_version':14}"));
    }
    void each_request_writes_its_own_fields() {
        QFETCH(QJsonObject, body);
        QFETCH(QByteArray, wire);
        // The fetched variable named wire hides the helper function, hence the leading colons.
        QCOMPARE(::wire(body), wire);
    }

    void the_service_reads_what_the_app_writes() {
        // The selection is 2^53 - 1, up to which a double holds every integer exactly, so it must
        // survive the trip through JSON in Exact mode.
        Protocol::Ready ready{u"r1"_qs, u"m1"_qs, 9007199254740991, true};
        Protocol::Reader reader(ready.to_json(), Protocol::Reader::Mode::Exact);
        const auto read = Protocol::Ready::from_json(reader);
        QVERIFY(reader.ok());
        QCOMPARE(read.room_id, ready.room_id);
        QCOMPARE(read.match_id, QJsonValue(u"m1"_qs));
        QCOMPARE(read.selection, ready.selection);
        QCOMPARE(read.ready, true);

        const Protocol::Send send{5, u"你好"_qs, u"0123"_qs};
        Protocol::Reader sent(send.to_json(), Protocol::Reader::Mode::Exact);
        QVERIFY(Protocol::Send::from_json(sent) == send);
        QVERIFY(sent.ok());
    }

    // An empty second column means the body is accepted. "before" may be missing but not null,
    // whereas "peer" must be present, whole and a number. With both bad the answer is "peer",
    // because it is read first and later failures do not replace it.
    void the_service_names_the_first_field_it_cannot_take_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("bad");
        QTest::newRow("good") << QByteArray(q("{'peer':3,'before':9}")) << QString();
        QTest::newRow("before left out") << QByteArray(q("{'peer':3}")) << QString();
        QTest::newRow("peer missing") << QByteArray(q("{'before':9}")) << u"peer"_qs;
        QTest::newRow("peer with a fraction") << QByteArray(q("{'peer':3.5}")) << u"peer"_qs;
        QTest::newRow("peer as text") << QByteArray(q("{'peer':'3'}")) << u"peer"_qs;
        QTest::newRow("before null") << QByteArray(q("{'peer':3,'before':null}")) << u"before"_qs;
        QTest::newRow("both bad") << QByteArray(q("{'peer':null,'before':'x'}")) << u"peer"_qs;
    }
    void the_service_names_the_first_field_it_cannot_take() {
        QFETCH(QByteArray, body);
        QFETCH(QString, bad);
        Protocol::Reader reader(json(body), Protocol::Reader::Mode::Exact);
        // The returned value is dropped on purpose; what matters is the state the reader is left
        // in.
        Protocol::Chat::from_json(reader);
        QCOMPARE(reader.bad_key(), bad);
        QCOMPARE(reader.ok(), bad.isEmpty());
        // The app's own reading of the same body never refuses it.
        Protocol::Reader lenient(json(body));
        Protocol::Chat::from_json(lenient);
        QVERIFY(lenient.ok());
    }
};

// These tests need no window system, so the variant with a plain QCoreApplication is enough.
QTEST_GUILESS_MAIN(ProtocolTest)
#include "protocol_test.moc"
