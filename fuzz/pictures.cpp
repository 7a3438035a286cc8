// Picture sniffing: a portrait is decoded only when its bytes have the hash
// asked for and carry PNG's signature, a cover only when it is a RIFF/WEBP
// file; nothing else reaches a decoder, and no bytes crash one.
#include "core/sha256.h"
#include "network/portrait_rules.h"
#include "packages/cover_rules.h"
#include "support/check.h"

#include <QGuiApplication>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Script script(data, size);
    const uint8_t mode = script.byte();
    const QByteArray bytes = script.rest();
    if (mode & 1) {
        const QImage cover = CoverRules::decode_webp(bytes);
        FUZZ_CHECK(cover.isNull() || (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP"),
                   QStringLiteral("a cover that is not RIFF/WEBP was decoded"));
        return 0;
    }
    const QString digest = Sha256::of(bytes);
    const QImage portrait = PortraitRules::checked_png(bytes, digest);
    FUZZ_CHECK(portrait.isNull() || bytes.startsWith("\x89PNG\r\n\x1a\n"),
               QStringLiteral("a portrait without PNG's signature was decoded"));
    // Hashes are compared as lower-case text: the upper-case form never matches.
    if (!portrait.isNull() && mode & 2)
        FUZZ_CHECK(PortraitRules::checked_png(bytes, digest.toUpper()).isNull() ||
                       digest == digest.toUpper(),
                   QStringLiteral("an upper-case hash matched"));
    return 0;
}
