#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class PlatformBridge;
class QSoundEffect;

// The app's single sound player: plays platform/assets/audio/<name>.wav when
// sound effects are on, cutting off whatever still plays. With sound off
// nothing is loaded.
class SoundPlayer : public QObject {
    Q_OBJECT
public:
    SoundPlayer(PlatformBridge& bridge, QObject* parent = nullptr);
    void play(const QString& name);

    // The sound last loaded into the player, "" while none was.
    QString loaded() const { return loaded_; }

signals:
    // After a sound was handed to the audio device.
    void played(const QString& name);

private:
    PlatformBridge& bridge_;
    QPointer<QSoundEffect> effect_;
    QString loaded_;
};
