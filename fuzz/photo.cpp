// Photo import: the bytes of a file the user picked, to AvatarPhoto. The
// segment walk, the EXIF reading and the header rules are written again here
// from their description, and AvatarPhoto must agree with them exactly: the
// same size and orientation, the same error text in the same order of tests.
// Nothing is decoded before the limits: a refusal allocates about nothing,
// and a decoded picture has exactly the size the header gave (turned for
// orientations 5-8), so the limits were checked on the numbers the decoder used.
#include "avatar_photo/avatar_photo.h"
#include "support/check.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>

#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <optional>

namespace {

std::atomic<size_t> largest_allocation{0};
std::atomic<bool> watching{false};

void on_malloc(const volatile void*, size_t size) {
    if (watching.load(std::memory_order_relaxed) &&
        size > largest_allocation.load(std::memory_order_relaxed))
        largest_allocation.store(size, std::memory_order_relaxed);
}
void on_free(const volatile void*) {}

// Reading past either end of the bytes gives nothing: an absent number.
std::optional<quint32> big(const QByteArray& data, qint64 at, int bytes) {
    if (at < 0 || at + bytes > data.size())
        return std::nullopt;
    quint32 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | quint8(data[qsizetype(at + i)]);
    return value;
}

std::optional<quint32> little(const QByteArray& data, qint64 at, int bytes) {
    if (at < 0 || at + bytes > data.size())
        return std::nullopt;
    quint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | quint8(data[qsizetype(at + i)]);
    return value;
}

int model_orientation(const QByteArray& all, qint64 start, qint64 end) {
    // Nothing at or after `end` is read.
    const QByteArray data = all.left(qsizetype(qBound<qint64>(0, end, all.size())));
    const auto order = big(data, start, 2);
    if (!order || (*order != 0x4949 && *order != 0x4D4D))
        return 1;
    auto number = [&](qint64 at, int bytes) {
        return *order == 0x4949 ? little(data, at, bytes) : big(data, at, bytes);
    };
    const auto offset = number(start + 4, 4);
    if (!offset || *offset < 8 || start + qint64(*offset) + 2 > data.size())
        return 1;
    qint64 position = start + qint64(*offset);
    const quint32 count = *number(position, 2);
    position += 2;
    for (quint32 i = 0; i < count && position + 12 <= data.size(); ++i, position += 12)
        if (*number(position, 2) == 274)
            return int(*number(position + 8, 2));
    return 1;
}

AvatarPhoto::JpegInfo model_jpeg(const QByteArray& data) {
    AvatarPhoto::JpegInfo info;
    const qint64 length = data.size();
    qint64 at = 2;
    while (at + 4 <= length && quint8(data[qsizetype(at)]) == 0xFF) {
        ++at;
        if (quint8(data[qsizetype(at)]) == 0xFF)
            continue; // a fill byte
        const quint8 code = quint8(data[qsizetype(at)]);
        ++at;
        if (code == 0xD9 || code == 0xDA)
            break;
        const qint64 segment = *big(data, at, 2);
        if (segment < 2 || at + segment > length)
            break;
        if ((code == 0xC0 || code == 0xC1 || code == 0xC2) && segment >= 8)
            info.size = QSize(int(*big(data, at + 5, 2)), int(*big(data, at + 3, 2)));
        if (code == 0xE1 && segment >= 16 && data.mid(qsizetype(at + 2), 6) == "Exif\0\0"_qba)
            info.orientation = model_orientation(data, at + 8, at + segment);
        at += segment;
    }
    return info;
}

// The answer the header rules give: an error text, or the size to expect.
struct Expected {
    QString error;
    QSize size;
};

Expected model_open(const QByteArray& data) {
    if (data.size() > AvatarPhoto::MAX_FILE_BYTES)
        return {u"请选择 16 MB 以内的图片"_qs, {}};
    qint32 width = 0;
    qint32 height = 0;
    int orientation = 1;
    if (data.size() >= 24 && data.startsWith("\x89PNG\r\n\x1a\n")) {
        width = qint32(*big(data, 16, 4));
        height = qint32(*big(data, 20, 4));
    } else if (data.size() >= 4 && data.startsWith("\xFF\xD8")) {
        const AvatarPhoto::JpegInfo info = model_jpeg(data);
        width = info.size.width();
        height = info.size.height();
        orientation = info.orientation;
    } else {
        return {u"请选择 JPG 或 PNG 图片"_qs, {}};
    }
    if (width <= 0 || height <= 0)
        return {u"图片损坏，请选择其他图片"_qs, {}};
    if (qint64(width) * height > AvatarPhoto::MAX_PIXELS)
        return {u"图片分辨率过高，请缩小后再试"_qs, {}};
    const bool turned = orientation >= 5 && orientation <= 8;
    return {{}, turned ? QSize(height, width) : QSize(width, height)};
}

QString describe(const QSize& size) {
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

void check_numbers(const QByteArray& data, qint64 at) {
    FUZZ_CHECK(AvatarPhoto::be16(data, at) == big(data, at, 2).value_or(0),
               QStringLiteral("be16 at %1").arg(at));
    FUZZ_CHECK(AvatarPhoto::be32(data, at) == big(data, at, 4).value_or(0),
               QStringLiteral("be32 at %1").arg(at));
}

void check_exif(const QByteArray& data, qint64 start, qint64 end) {
    const int got = AvatarPhoto::exif_orientation(data, start, end);
    FUZZ_CHECK(got == model_orientation(data, start, end),
               QStringLiteral("exif_orientation(%1, %2) answered %3").arg(start).arg(end).arg(got));
}

void check_open(const QByteArray& data) {
    const Expected expected = model_open(data);
    largest_allocation = 0;
    watching = true;
    const AvatarPhoto::Opened opened = AvatarPhoto::open_photo_bytes(data);
    watching = false;
    if (!expected.error.isEmpty()) {
        FUZZ_CHECK(
            opened.error == expected.error && opened.image.isNull(),
            QStringLiteral("answered \"%1\" instead of \"%2\"").arg(opened.error, expected.error));
        FUZZ_CHECK(largest_allocation <= size_t(data.size()) + 65536,
                   QStringLiteral("a refusal allocated %1 bytes").arg(largest_allocation.load()));
        return;
    }
    if (!opened.error.isEmpty()) {
        FUZZ_CHECK(opened.error == u"图片读取失败，请选择其他图片"_qs && opened.image.isNull(),
                   QStringLiteral("a photo within the limits answered \"%1\"").arg(opened.error));
        return;
    }
    FUZZ_CHECK(opened.image.format() == QImage::Format_RGBA8888,
               QStringLiteral("the picture is not RGBA"));
    FUZZ_CHECK(opened.image.size() == expected.size,
               QStringLiteral("decoded %1, the header said %2")
                   .arg(describe(opened.image.size()), describe(expected.size)));
    // The decoder's buffers follow the picture, not anything else in the file.
    const size_t pixels = size_t(expected.size.width()) * size_t(expected.size.height());
    FUZZ_CHECK(largest_allocation <= 16 * pixels + 4 * size_t(data.size()) + (8u << 20),
               QStringLiteral("a %1 picture allocated %2 bytes at once")
                   .arg(describe(expected.size))
                   .arg(largest_allocation.load()));
    const int side = qMin(opened.image.width(), opened.image.height());
    if (side <= 512) {
        const QImage portrait = AvatarPhoto::crop(opened.image, QRect(0, 0, side, side));
        FUZZ_CHECK(portrait.size() == QSize(AvatarPhoto::SIDE, AvatarPhoto::SIDE) &&
                       portrait.format() == QImage::Format_RGBA8888,
                   QStringLiteral("the crop is %1").arg(describe(portrait.size())));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv);
    // Without Qt's JPEG plugin every photo would fail alike, and the target see nothing.
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    if (!formats.contains("jpeg") || !formats.contains("png"))
        std::abort();
    __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const QByteArray data(reinterpret_cast<const char*>(bytes), qsizetype(size));
    const AvatarPhoto::JpegInfo info = AvatarPhoto::jpeg_info(data);
    const AvatarPhoto::JpegInfo model = model_jpeg(data);
    FUZZ_CHECK(info.size == model.size && info.orientation == model.orientation,
               QStringLiteral("jpeg_info answered %1, orientation %2, instead of %3, %4")
                   .arg(describe(info.size))
                   .arg(info.orientation)
                   .arg(describe(model.size))
                   .arg(model.orientation));
    // The EXIF reader on its own, wherever a byte-order mark stands, with the
    // end at the file's end and a little before it.
    int marks = 0;
    for (qsizetype at = 0; at + 1 < data.size() && marks < 8; ++at) {
        if ((data[at] == 'I' && data[at + 1] == 'I') || (data[at] == 'M' && data[at + 1] == 'M')) {
            ++marks;
            check_exif(data, at, data.size());
            check_exif(data, at, at + (quint8(data[at / 2]) % 64));
        }
    }
    check_exif(data, -1, data.size());
    for (qint64 at : {qint64(-4), qint64(-1), qint64(0), qint64(data.size() - 4),
                      qint64(data.size() - 2), qint64(data.size() - 1), qint64(data.size())})
        check_numbers(data, at);
    check_open(data);
    return 0;
}
