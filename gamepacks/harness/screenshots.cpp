// Renders bomb_plane's screens to PNG files, driven by the service's own
// rules, so anyone can look at the game without two players:
//   zorvik-game-screenshots OUTDIR
#include "games/bomb_plane_rules.h"
#include "harness/game_scene.h"

#include <QGuiApplication>
#include <QJsonArray>

namespace {

// The two players. ME is the side that gets rendered: Stage::context() takes its snapshot from
// ME's view.
constexpr qint64 ME = 7;
constexpr qint64 THEM = 8;
constexpr qint64 T0 = 1'800'000'000'000;

// One plane of a "place" payload. Its x and y are the head: the shot at (2, 1) in main() downs the
// opponent's plane placed at (2, 1).
QJsonObject plane(int x, int y, const char* dir) {
    return {{u"x"_qs, x}, {u"y"_qs, y}, {u"dir"_qs, QString::fromLatin1(dir)}};
}

QJsonObject shot(int x, int y) {
    return {{u"type"_qs, u"shoot"_qs}, {u"x"_qs, x}, {u"y"_qs, y}};
}

// A match played against the rules alone, with no service. Copying a Stage forks the match: main()
// plays `ended` on from `playing` and still renders `playing` afterwards.
struct Stage {
    BombPlaneRules rules;
    // Built from `rules`, so `rules` must stay declared above it: members are initialised in the
    // order of their declaration.
    QJsonObject state = rules.start({ME, THEM},
                                    {{u"place_time_sec"_qs, u"60"_qs},
                                     {u"total_time_sec"_qs, u"360"_qs},
                                     {u"move_time_sec"_qs, u"30"_qs}},
                                    T0, 0);
    qint64 now = T0;
    // A refused move keeps the old state and is only logged. It does not touch the exit status, so
    // a wrong move shows up as a picture of the earlier position.
    void act(qint64 who, const QJsonObject& payload) {
        const GameRules::Change change = rules.apply(state, who, payload, now);
        if (change.error.isEmpty())
            state = change.state;
        else
            qWarning().noquote() << change.error;
        // Moves on after a refused move too. The first act is judged at T0; after the six acts
        // before game-hit the clock stands at T0 + 24000.
        now += 4000;
    }
    QVariantMap context() const {
        return {{u"mode"_qs, u"online"_qs},
                {u"room_id"_qs, 3},
                {u"players"_qs,
                 QVariantList{QVariantMap{{u"id"_qs, ME}, {u"nickname"_qs, u"小蓝"_qs}},
                              QVariantMap{{u"id"_qs, THEM}, {u"nickname"_qs, u"阿飞"_qs}}}},
                {u"host_id"_qs, ME},
                {u"game_config"_qs, QVariantMap()},
                {u"match_id"_qs, u"m1"_qs},
                {u"revision"_qs, 1},
                {u"snapshot"_qs, rules.view(state, ME, now).toVariantMap()},
                {u"me"_qs, QVariantMap{{u"id"_qs, ME}, {u"nickname"_qs, u"小蓝"_qs}}}};
    }
};

// Builds a new scene and engine for the picture, so taps and keys leave nothing behind for the
// next one. A tap that finds no target is ignored; the result is false when the scene does not
// open or the file cannot be written.
bool shoot_scene(const Stage& stage, const QString& file, QSize size, const QStringList& taps = {},
                 const QList<Qt::Key>& keys = {}, double text = 1) {
    gamepack::GameScene scene;
    scene.os.text_scale = text;
    scene.bridge.set_context(stage.context());
    if (!scene.open(u"entry.qml"_qs, size))
        return false;
    // A signal reaches only what is connected at that moment, so this has to follow open().
    emit scene.bridge.play_requested(scene.bridge.context());
    for (const QString& tap : taps)
        scene.press(tap);
    // The keyboard starts on the board once the scene has settled.
    if (!keys.isEmpty())
        QTest::qWait(50);
    for (Qt::Key key : keys)
        QTest::keyClick(&scene.window, key);
    QQuickTest::qWaitForPolish(&scene.window);
    return scene.window.grabWindow().save(file);
}

// Pages count from 0 and file names from 1: page 2 becomes tutorial-3.
bool shoot_tutorial(int page, const QString& file, QSize size) {
    gamepack::GameScene scene;
    QQuickItem* tutorial = scene.open(u"tutorial.qml"_qs, size, {{u"first"_qs, true}});
    if (!tutorial)
        return false;
    tutorial->setProperty("page", page);
    QQuickTest::qWaitForPolish(&scene.window);
    return scene.window.grabWindow().save(file);
}

} // namespace

int main(int argc, char** argv) {
    // Set before the first engine exists, so the QML is compiled from the mounted pack and not
    // taken from an earlier run's cache.
    qputenv("QML_DISABLE_DISK_CACHE", "1");
    QGuiApplication app(argc, argv);
    // Checked after QGuiApplication has taken its own options out of argc, so "-platform offscreen
    // OUTDIR" still counts as one argument.
    if (argc != 2) {
        qWarning("usage: zorvik-game-screenshots OUTDIR");
        return 2;
    }
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    QGuiApplication::setFont(font);
    // The folder must exist already: saving an image creates no folders.
    const QString out = QString::fromLocal8Bit(argv[1]);
    // `&=` still runs its right side when `ok` is false, so one failed picture does not keep the
    // later ones from being made.
    bool ok = true;
    const QJsonArray mine{plane(2, 0, "up"), plane(7, 0, "up"), plane(5, 9, "down")};
    const QJsonArray theirs{plane(2, 1, "up"), plane(9, 4, "right"), plane(4, 9, "down")};
    const QList<std::pair<QSize, QString>> sizes{{QSize(360, 640), u"phone"_qs},
                                                 {QSize(1000, 760), u"desktop"_qs},
                                                 {QSize(915, 412), u"landscape"_qs},
                                                 {QSize(640, 360), u"landscape-small"_qs}};
    for (const auto& [size, tag] : sizes) {
        Stage placing;
        ok &= shoot_scene(
            placing, out + u"/game-placing-"_qs + tag + u".png"_qs, size,
            {u"own_board_cell_2_0"_qs, u"own_board_cell_3_2"_qs, u"own_board_cell_7_0"_qs});
        Stage playing;
        playing.act(ME, {{u"type"_qs, u"place"_qs}, {u"planes"_qs, mine}});
        playing.act(THEM, {{u"type"_qs, u"place"_qs}, {u"planes"_qs, theirs}});
        playing.act(ME, shot(0, 0));
        playing.act(THEM, shot(4, 4));
        playing.act(ME, shot(3, 2));
        playing.act(THEM, shot(0, 1)); // hits a wing of ours: 伤
        ok &= shoot_scene(playing, out + u"/game-hit-"_qs + tag + u".png"_qs, size);
        playing.act(ME, shot(2, 1)); // a head: 毁
        ok &= shoot_scene(playing, out + u"/game-down-"_qs + tag + u".png"_qs, size);
        ok &= shoot_scene(playing, out + u"/game-keyboard-"_qs + tag + u".png"_qs, size, {},
                          {Qt::Key_Right, Qt::Key_Right, Qt::Key_Down});
        Stage ended = playing;
        ended.act(THEM, shot(9, 9));
        // With (2, 1) already hit, this and (4, 9) are the other two heads in `theirs`. The
        // opponent's shots in between keep the turns alternating.
        ended.act(ME, shot(9, 4));
        ended.act(THEM, shot(8, 8));
        ended.act(ME, shot(4, 9));
        ok &= shoot_scene(ended, out + u"/game-end-"_qs + tag + u".png"_qs, size);
        ok &= shoot_tutorial(0, out + u"/tutorial-1-"_qs + tag + u".png"_qs, size);
        ok &= shoot_tutorial(2, out + u"/tutorial-3-"_qs + tag + u".png"_qs, size);
        // The user's larger text, as the platform passes it on.
        if (tag.startsWith(u"landscape") || tag == u"phone") {
            // "landscape" also matches "landscape-small", so desktop is the one size left out.
            // Seven pictures for each of four sizes and two more for three of them make 34.
            ok &= shoot_scene(playing, out + u"/game-down-"_qs + tag + u"-text1.3.png"_qs, size, {},
                              {}, 1.3);
            ok &= shoot_scene(ended, out + u"/game-end-"_qs + tag + u"-text1.3.png"_qs, size, {},
                              {}, 1.3);
        }
    }
    return ok ? 0 : 1;
}
