// The controller's handling of a hostile "state" answer: whatever JSON object
// the service sends, on whatever view, applying it must not crash or hit
// undefined behaviour, and must leave a state the rest of the app can rely on.
// Each input holds up to two answers (split at the first NUL byte), applied
// in turn to a controller reset to a fresh start; the first byte picks the
// view and whether a game runs.
#include "bridge/platform_bridge.h"
#include "core/clock.h"
#include "core/simulated_android.h"
#include "main/main.h"
#include "main/rooms/game_host.h"
#include "support/check.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// A game that can be said to run, so that the answer's effect on a running
// game is reached without a game engine.
class FakeGame : public GameHost {
public:
    using GameHost::GameHost;
    bool running = false;
    bool game_running() const override { return running; }
    void open_game() override { running = true; }
    void close_game() override { running = false; }
};

const QString VIEWS[] = {u"loading"_qs, u"auth"_qs, u"offline"_qs,     u""_qs,
                         u"home"_qs,    u"room"_qs, u"messages"_qs,    u"profile"_qs,
                         u"chat"_qs,    u"edit"_qs, u"leaderboard"_qs, u"settings"_qs};

Main* controller = nullptr;
FakeGame* game = nullptr;

QString make_deployment() {
    // A closed port on loopback: nothing the controller starts reaches a service.
    const QString trust = fuzz::scratch_dir() + QStringLiteral("/deployment/platform/trust");
    QDir().mkpath(trust);
    const Deployment built_in;
    for (const char16_t* name : {u"ca.txt", u"catalog_public.txt", u"mirror.txt"}) {
        QFile file(trust + u'/' + QString::fromUtf16(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(built_in.read(QString::fromUtf16(name)));
    }
    QFile endpoint(trust + QStringLiteral("/endpoint.txt"));
    if (endpoint.open(QIODevice::WriteOnly))
        endpoint.write("https://127.0.0.1:9");
    return fuzz::scratch_dir() + QStringLiteral("/deployment");
}

void apply(const QByteArray& text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (!doc.isObject())
        return; // the service client answers "服务响应无效" for anything else
    const QJsonObject answer = doc.object();
    const QJsonObject before = controller->state();
    controller->apply_state(answer);
    if (answer.contains(u"error"_qs)) {
        FUZZ_CHECK(controller->state() == before,
                   QStringLiteral("an error answer changed the state"));
        return;
    }
    // An answer that holds no account is no snapshot: the one held stays.
    if (answer.value(u"me"_qs).toObject().isEmpty()) {
        FUZZ_CHECK(controller->state() == before,
                   QStringLiteral("an answer without \"me\" replaced the snapshot"));
        return;
    }
    QJsonObject stored = answer;
    stored.remove(u"status"_qs);
    FUZZ_CHECK(controller->state() == stored, QStringLiteral("the snapshot is not the answer"));
    FUZZ_CHECK(controller->message_count() == controller->unread(),
               QStringLiteral("the unread total seen is not the one shown"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.warning=false");
    new QApplication(*argc, *argv);
    auto* os = new SimulatedAndroid;
    auto* clock = new ManualClock;
    const QString data = fuzz::scratch_dir() + QStringLiteral("/data");
    QDir().mkpath(data);
    auto* bridge = new PlatformBridge(*os, data);
    controller = new Main(*bridge, Environment{Deployment(make_deployment()), data, os, clock});
    controller->shell().resize(400, 860);
    controller->start();
    Flows& flows = controller->flows();
    game = flows.replace(flows.game, new FakeGame(*controller));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Script script(data, size);
    const uint8_t flags = script.byte();
    const QByteArray rest = script.rest();

    // A fresh start for every input, so that a finding replays on its own.
    controller->set_state({});
    controller->set_message_count(0);
    game->running = flags & 0x80;
    const QString& view = VIEWS[(flags & 0x7f) % std::size(VIEWS)];
    if (view.isEmpty())
        controller->set_view({});
    else
        controller->go(view, false);
    controller->clear_history();

    const qsizetype split = rest.indexOf('\0');
    apply(split < 0 ? rest : rest.left(split));
    if (split >= 0)
        apply(rest.mid(split + 1));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
