#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class PlatformBridge;
class QSoundEffect;

// The app's single sound player: plays platform/assets/audio/<name>.wav when
// sound effects are on. With sound off nothing is loaded.
class SoundPlayer : public QObject {
    Q_OBJECT
public:
    SoundPlayer(PlatformBridge& bridge, QObject* parent = nullptr);
    void play(const QString& name);

signals:
    // After a sound was handed to the audio device.
    void played(const QString& name);

private:
    PlatformBridge& bridge_;
    QPointer<QSoundEffect> effect_;
};
