/*
 * Turns a sound's name into parsed samples and hands them to the platform's audio output.
 * SoundPlayer::play asks the switch, looks the clip up by name, reads and parses the embedded WAV
 * where no clip is held yet, and starts the output with the first clip that parsed. read_wav walks
 * the file chunk by chunk and wants a usable format chunk ahead of the samples.
 */
#include "sound_player.h"

#include "sound_output.h"

#include <QFile>
#include <QtEndian>

namespace sound {

namespace {

quint32 u32(const char* p) {
    return qFromLittleEndian<quint32>(p);
}

quint16 u16(const char* p) {
    return qFromLittleEndian<quint16>(p);
}

// The samples of a PCM WAV file (8 or 16 bits, one or two channels), or
// nothing for any other file.
std::shared_ptr<const Clip> read_wav(const QByteArray& file) {
    const char* p = file.constData();
    const qsizetype size = file.size();
    if (size < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE")
        return nullptr;
    auto clip = std::make_shared<Clip>();
    bool has_format = false;
    for (qsizetype at = 12; at + 8 <= size;) {
        const QByteArray id = file.mid(at, 4);
        const qsizetype length = u32(p + at + 4);
        const qsizetype body = at + 8;
        if (length > size - body)
            return nullptr;
        if (id == "fmt " && length >= 16) {
            const quint16 format = u16(p + body), channels = u16(p + body + 2);
            const quint16 bits = u16(p + body + 14);
            if (format != 1 || channels < 1 || channels > 2 || (bits != 8 && bits != 16))
                return nullptr;
            clip->bits = bits;
            clip->channels = channels;
            clip->rate = int(u32(p + body + 4));
            // With a rate of 0 the format does not count, so a data chunk after it is passed over.
            has_format = clip->rate > 0;
        } else if (id == "data" && has_format) {
            clip->samples = file.mid(body, length);
            return clip->samples.isEmpty() ? nullptr : clip;
        }
        // RIFF pads odd chunks to an even length: a 5-byte body at 20 puts the next header at 26.
        at = body + length + (length & 1);
    }
    return nullptr;
}

} // namespace

} // namespace sound

SoundPlayer::SoundPlayer(std::function<bool()> enabled, QObject* parent)
    : QObject(parent), enabled_(std::move(enabled)) {}

// Dropping the pointer would not be enough: an output thread holds its own share and ends only
// when stopped.
SoundPlayer::~SoundPlayer() {
    if (output_)
        output_->stop();
}

void SoundPlayer::play(const QString& name) {
    if (!enabled_ || !enabled_())
        return;
    // A reference into the hash, so the assignment below fills the cache. A failed load leaves a
    // null entry, and the next call tries the file again.
    std::shared_ptr<const sound::Clip>& clip = clips_[name];
    if (!clip) {
        QFile file(QStringLiteral(":/platform/assets/audio/%1.wav").arg(name));
        if (file.open(QIODevice::ReadOnly))
            clip = sound::read_wav(file.readAll());
    }
    // Set even when no clip could be loaded, unlike the signal at the end.
    loaded_ = name;
    if (!clip)
        return;
    if (!output_)
        output_ = sound::Output::start();
    output_->play(clip);
    emit played(name);
}
