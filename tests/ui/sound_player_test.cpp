#include "ui/sound_player.h"

#include <QSignalSpy>
#include <QTest>

#include <dlfcn.h>

namespace {

const QStringList SOUNDS = {u"ui_tap"_qs, u"msg_notify"_qs, u"download_done"_qs};

// Whether this process has opened the sound server's client library.
bool sound_library_open() {
    void* library = dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (library)
        dlclose(library);
    return library != nullptr;
}

} // namespace

class SoundPlayerTest : public QObject {
    Q_OBJECT

private slots:
    // Runs first, while no player of this process has played anything.
    void with_sound_off_nothing_is_loaded_or_opened() {
        int asked = 0;
        SoundPlayer player([&] {
            ++asked;
            return false;
        });
        QSignalSpy played(&player, &SoundPlayer::played);
        for (const QString& name : SOUNDS)
            player.play(name);
        QCOMPARE(asked, 3);
        QCOMPARE(played.size(), 0);
        QCOMPARE(player.loaded(), QString());
        QVERIFY(!sound_library_open());
    }

    void the_preference_is_asked_before_every_sound() {
        bool on = true;
        SoundPlayer player([&] { return on; });
        QSignalSpy played(&player, &SoundPlayer::played);
        player.play(u"ui_tap"_qs);
        on = false;
        player.play(u"msg_notify"_qs);
        QCOMPARE(played.size(), 1);
        QCOMPARE(player.loaded(), u"ui_tap"_qs);
        on = true;
        player.play(u"msg_notify"_qs);
        QCOMPARE(played.size(), 2);
        QCOMPARE(played.last().value(0).toString(), u"msg_notify"_qs);
        QCOMPARE(player.loaded(), u"msg_notify"_qs);
    }

    // Headless machines have no sound server: every press still returns at
    // once, the library is opened off the UI thread, and closing the player
    // waits for nothing.
    void sounds_in_quick_succession_never_wait_for_the_audio_output() {
        auto* player = new SoundPlayer([] { return true; });
        QSignalSpy played(player, &SoundPlayer::played);
        for (int i = 0; i < 300; ++i)
            player->play(SOUNDS[i % SOUNDS.size()]);
        QCOMPARE(played.size(), 300);
        QTRY_VERIFY_WITH_TIMEOUT(sound_library_open(), 10'000);
        for (int i = 0; i < 30; ++i)
            player->play(SOUNDS[i % SOUNDS.size()]);
        delete player;
    }

    void a_sound_without_a_file_plays_nothing() {
        SoundPlayer player([] { return true; });
        QSignalSpy played(&player, &SoundPlayer::played);
        player.play(u"no_such_sound"_qs);
        QCOMPARE(played.size(), 0);
        player.play(u"ui_tap"_qs);
        QCOMPARE(played.size(), 1);
    }
};

QTEST_GUILESS_MAIN(SoundPlayerTest)
#include "sound_player_test.moc"
