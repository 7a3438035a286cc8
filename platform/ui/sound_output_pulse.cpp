#include "sound_output.h"

#include <pulse/simple.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <dlfcn.h>

namespace sound {

namespace {

constexpr auto RETRY_AFTER = std::chrono::seconds(5);
// An idle stream is closed, so that a quiet app holds nothing on the server.
constexpr auto IDLE_CLOSE = std::chrono::seconds(10);

pa_sample_spec format_of(const Clip& clip) {
    pa_sample_spec format{};
    format.format = clip.bits == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    format.channels = quint8(clip.channels);
    format.rate = quint32(clip.rate);
    return format;
}

// libpulse-simple, opened on the output thread when the first sound plays;
// nullptr when the machine has no such library.
struct Pulse {
    decltype(&pa_simple_new) open = nullptr;
    decltype(&pa_simple_write) write = nullptr;
    decltype(&pa_simple_flush) flush = nullptr;
    decltype(&pa_simple_free) close = nullptr;

    static const Pulse* get() {
        static const Pulse* pulse = []() -> const Pulse* {
            void* library = dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_LOCAL);
            if (!library)
                return nullptr;
            static Pulse loaded;
            loaded.open = reinterpret_cast<decltype(open)>(dlsym(library, "pa_simple_new"));
            loaded.write = reinterpret_cast<decltype(write)>(dlsym(library, "pa_simple_write"));
            loaded.flush = reinterpret_cast<decltype(flush)>(dlsym(library, "pa_simple_flush"));
            loaded.close = reinterpret_cast<decltype(close)>(dlsym(library, "pa_simple_free"));
            const bool whole = loaded.open && loaded.write && loaded.flush && loaded.close;
            return whole ? &loaded : nullptr;
        }();
        return pulse;
    }
};

bool same_format(const pa_sample_spec& a, const pa_sample_spec& b) {
    return a.format == b.format && a.channels == b.channels && a.rate == b.rate;
}

} // namespace

// The thread that talks to the sound server. It plays the latest clip it was
// given: a new one flushes what still sounds. Blocking calls (connecting,
// writing) happen here and never on the UI thread.
class PulseOutput final : public Output {
public:
    static std::shared_ptr<PulseOutput> launch() {
        auto output = std::make_shared<PulseOutput>();
        // Detached: the thread owns a share of its state and ends by itself
        // once stopped, even if the server keeps it waiting a while.
        std::thread([output] { output->run(); }).detach();
        return output;
    }

    void play(std::shared_ptr<const Clip> clip) override {
        {
            std::lock_guard lock(mutex_);
            next_ = std::move(clip);
        }
        wake_.notify_one();
    }

    void stop() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
    }

private:
    void run() {
        for (;;) {
            std::shared_ptr<const Clip> clip;
            {
                std::unique_lock lock(mutex_);
                const bool woken =
                    wake_.wait_for(lock, IDLE_CLOSE, [this] { return stopping_ || next_; });
                if (stopping_)
                    break;
                if (!woken) {
                    close_stream();
                    continue;
                }
                clip = std::move(next_);
            }
            write(*clip);
        }
        close_stream();
    }

    void write(const Clip& clip) {
        const Pulse* pulse = Pulse::get();
        if (!pulse)
            return;
        const pa_sample_spec format = format_of(clip);
        if (stream_ && !same_format(format_, format))
            close_stream();
        if (!stream_) {
            if (std::chrono::steady_clock::now() < retry_at_)
                return;
            int error = 0;
            stream_ = pulse->open(nullptr, "Zorvik", PA_STREAM_PLAYBACK, nullptr, "effect", &format,
                                  nullptr, nullptr, &error);
            if (!stream_) {
                retry_at_ = std::chrono::steady_clock::now() + RETRY_AFTER;
                return;
            }
            format_ = format;
        }
        int error = 0;
        if (pulse->flush(stream_, &error) < 0 ||
            pulse->write(stream_, clip.samples.constData(), size_t(clip.samples.size()), &error) <
                0)
            close_stream();
    }

    void close_stream() {
        if (stream_)
            Pulse::get()->close(stream_);
        stream_ = nullptr;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::shared_ptr<const Clip> next_;
    bool stopping_ = false;
    // Only the output thread touches these.
    pa_simple* stream_ = nullptr;
    pa_sample_spec format_{};
    std::chrono::steady_clock::time_point retry_at_{};
};

std::shared_ptr<Output> Output::start() {
    return PulseOutput::launch();
}

} // namespace sound
