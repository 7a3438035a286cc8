#pragma once

#include <QByteArray>

#include <memory>

namespace sound {

// The samples of a PCM WAV file: 8-bit unsigned or 16-bit little-endian.
struct Clip {
    int bits = 16;
    int channels = 1;
    int rate = 0;
    QByteArray samples;
};

// The platform's audio output. It plays the latest clip it was given, cutting
// off the one that still sounds, and never makes its caller wait for the
// sound system. PulseAudio serves Linux desktops, Qt Multimedia Android.
class Output {
public:
    virtual ~Output() = default;
    static std::shared_ptr<Output> start();
    virtual void play(std::shared_ptr<const Clip> clip) = 0;
    // The player is going; what the output holds of the sound system is given back.
    virtual void stop() = 0;
};

} // namespace sound
