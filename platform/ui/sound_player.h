#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace sound {
struct Clip;
class Output;
} // namespace sound

// The app's single sound player: plays platform/assets/audio/<name>.wav when
// sound effects are on, cutting off whatever still plays. It asks `enabled`
// before every sound; while that answers false nothing is loaded or played.
//
// The effects are short PCM WAV files, handed to the platform's audio output
// (sound_output.h): on Linux desktops libpulse-simple on a thread of the
// player's own, opened only when the first sound plays, so a start without
// sound loads none of it; on Android Qt Multimedia's audio output. A machine
// without a sound server stays silent and never waits for one.
class SoundPlayer : public QObject {
    Q_OBJECT
public:
    explicit SoundPlayer(std::function<bool()> enabled, QObject* parent = nullptr);
    ~SoundPlayer() override;
    void play(const QString& name);

    // The sound last loaded into the player, "" while none was.
    QString loaded() const { return loaded_; }

signals:
    // After a sound was handed to the audio output.
    void played(const QString& name);

private:
    std::function<bool()> enabled_;
    QString loaded_;
    QHash<QString, std::shared_ptr<const sound::Clip>> clips_;
    std::shared_ptr<sound::Output> output_;
};
