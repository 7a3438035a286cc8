#include "sound_player.h"

#include "bridge/platform_bridge.h"

#include <QSoundEffect>
#include <QUrl>

SoundPlayer::SoundPlayer(PlatformBridge& bridge, QObject* parent)
    : QObject(parent), bridge_(bridge) {}

void SoundPlayer::play(const QString& name) {
    if (!bridge_.is_sfx_enabled())
        return;
    if (!effect_)
        effect_ = new QSoundEffect(this);
    effect_->stop();
    if (loaded_ != name) {
        effect_->setSource(QUrl(QStringLiteral("qrc:/platform/assets/audio/%1.wav").arg(name)));
        loaded_ = name;
    }
    effect_->play();
    emit played(name);
}
