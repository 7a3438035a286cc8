#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

// What every fuzz target shares: a check that stops the run with a message
// libFuzzer keeps next to the input, the switch for faults that are known and
// being fixed elsewhere, and a scratch folder for targets that need files.
namespace fuzz {

[[noreturn]] inline void fail(const char* file, int line, const QString& what) {
    std::fprintf(stderr, "\n==FUZZ CHECK FAILED== %s:%d: %s\n", file, line,
                 what.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

// ZORVIK_FUZZ_IGNORE_KNOWN="name,name" (or "all") skips the inputs that hit
// the named known faults, so that a run can look past them for new ones. The
// names are listed in fuzz/README.md; without the variable every known fault
// fails its target as it should until it is fixed.
inline bool ignoring_known(const char* name) {
    static const QStringList names =
        qEnvironmentVariable("ZORVIK_FUZZ_IGNORE_KNOWN").split(u',', Qt::SkipEmptyParts);
    return names.contains(u"all"_qs) || names.contains(QString::fromLatin1(name));
}

// A folder of this process's own, removed at exit.
inline const QString& scratch_dir() {
    static const QString dir = [] {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                       : QDir::tempPath();
        const QString path = base + QStringLiteral("/zorvik-fuzz-") +
                             QString::number(QCoreApplication::applicationPid());
        QDir().mkpath(path);
        std::atexit([] { QDir(scratch_dir()).removeRecursively(); });
        return path;
    }();
    return dir;
}

// Reads a fuzzer's bytes as a script: each read takes bytes from the front and
// answers zero once they are used up, so every input is a whole script.
class Script {
public:
    Script(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return pos_ >= size_; }
    size_t left() const { return size_ - pos_; }
    uint8_t byte() { return done() ? 0 : data_[pos_++]; }
    quint64 word(int bytes) {
        quint64 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | byte();
        return value;
    }
    QByteArray take(size_t count) {
        count = std::min(count, left());
        QByteArray out(reinterpret_cast<const char*>(data_ + pos_), qsizetype(count));
        pos_ += count;
        return out;
    }
    QByteArray rest() { return take(left()); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

} // namespace fuzz

#define FUZZ_CHECK(condition, what)                                                                \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::fuzz::fail(__FILE__, __LINE__, (what));                                              \
    } while (false)
