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
    const QUrl source(QStringLiteral("qrc:/platform/assets/audio/%1.wav").arg(name));
    if (effect_->source() != source)
        effect_->setSource(source);
    effect_->play();
    emit played(name);
}
