#include "sound_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QPointer>

#include <optional>

namespace sound {

namespace {

QAudioFormat format_of(const Clip& clip) {
    QAudioFormat format;
    format.setSampleRate(clip.rate);
    format.setChannelCount(clip.channels);
    format.setSampleFormat(clip.bits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    return format;
}

// Qt's audio output on the player's (UI) thread; the sink pulls the samples
// itself, so nothing here blocks. A sink that has played its clip out is
// closed, so that a quiet app holds no audio stream.
class QtOutput final : public Output {
public:
    QtOutput() {
        QObject::connect(&devices_, &QMediaDevices::audioOutputsChanged, &devices_,
                         [this] { device_.reset(); });
    }

    void play(std::shared_ptr<const Clip> clip) override {
        close();
        // Asking for the device can take the sound system a while, so it is
        // asked once and again only after the system's outputs changed.
        if (!device_)
            device_ = QMediaDevices::defaultAudioOutput();
        const QAudioFormat format = format_of(*clip);
        if (device_->isNull() || !device_->isFormatSupported(format))
            return;
        const QAudioDevice device = *device_;
        clip_ = std::move(clip);
        buffer_ = new QBuffer;
        buffer_->setData(clip_->samples);
        buffer_->open(QIODevice::ReadOnly);
        sink_ = new QAudioSink(device, format);
        buffer_->setParent(sink_);
        QObject::connect(sink_, &QAudioSink::stateChanged, sink_,
                         [sink = sink_.data()](QAudio::State state) {
                             if (state == QAudio::IdleState || state == QAudio::StoppedState)
                                 sink->deleteLater();
                         });
        sink_->start(buffer_);
    }

    void stop() override { close(); }

    ~QtOutput() override { close(); }

private:
    void close() {
        if (sink_) {
            sink_->disconnect();
            sink_->stop();
            sink_->deleteLater();
        }
        sink_ = nullptr;
        buffer_ = nullptr;
    }

    QMediaDevices devices_;
    std::optional<QAudioDevice> device_;
    std::shared_ptr<const Clip> clip_;
    QPointer<QAudioSink> sink_;
    QPointer<QBuffer> buffer_;
};

} // namespace

std::shared_ptr<Output> Output::start() {
    return std::make_shared<QtOutput>();
}

} // namespace sound
