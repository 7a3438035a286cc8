/*
 * Opens a photo from a path or from bytes, answering either a message for the user or an upright
 * RGBA image, and cuts the chosen region out of it. open_photo bounds the length and hands over to
 * open_photo_bytes, which takes size and orientation from the header itself and checks the pixel
 * count before decode may run Qt's reader. Turning comes last, so the size decode compares is the
 * stored one.
 */
#include "avatar_photo.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace {

const QByteArray PNG_SIGNATURE("\x89PNG\r\n\x1a\n", 8);
// The explicit length keeps the two zero bytes, at which a plain C string would end.
const QByteArray EXIF_MARK("Exif\0\0", 6);

// Does not check the offset; callers do so first. The cast matters where char is signed: 0xFF
// would otherwise compare as -1.
quint8 byte_at(const QByteArray& data, qint64 offset) {
    return quint8(data[qsizetype(offset)]);
}

bool fits(const QByteArray& data, qint64 offset, qint64 length) {
    return offset >= 0 && length >= 0 && offset + length <= data.size();
}

// Like the other readers here, answers 0 when the bytes are not all there, so a cut-off header
// yields values that the callers' range checks turn down.
quint32 le16(const QByteArray& data, qint64 offset) {
    if (!fits(data, offset, 2))
        return 0;
    return byte_at(data, offset) | quint32(byte_at(data, offset + 1)) << 8;
}

quint32 le32(const QByteArray& data, qint64 offset) {
    if (!fits(data, offset, 4))
        return 0;
    return le16(data, offset) | le16(data, offset + 2) << 16;
}

AvatarPhoto::Opened refused(const char* text) {
    return {QString::fromUtf8(text), {}};
}

// What the decoder allocates for one pixel: Qt decodes a PNG of 16 bits a
// channel at 8 bytes a pixel, everything else at 4 at most.
qint64 decoded_bytes_per_pixel(const QByteArray& data, const char* format) {
    const bool deep_png = qstrcmp(format, "png") == 0 && data.size() > 24 && data.at(24) == 16;
    return deep_png ? 8 : 4;
}

// Only a picture of the size the limits were checked on: a file whose
// decoder would read other numbers than our header walk (segments hidden from
// one of the two) is not decoded at all.
QImage decode(const QByteArray& data, const char* format, QSize size) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    // Orientation is applied by our own step only, from our own reading of EXIF.
    reader.setAutoTransform(false);
    const qint64 bytes = AvatarPhoto::MAX_PIXELS * decoded_bytes_per_pixel(data, format);
    // Qt takes the limit in whole megabytes, so the division is rounded up by the 1.
    reader.setAllocationLimit(int(bytes / (1024 * 1024)) + 1);
    // Asks the reader for its header size before any pixels are decoded.
    if (reader.size() != size)
        return {};
    const QImage image = reader.read();
    return image.size() == size ? image : QImage();
}

} // namespace

quint32 AvatarPhoto::be16(const QByteArray& data, qint64 offset) {
    if (!fits(data, offset, 2))
        return 0;
    return quint32(byte_at(data, offset)) << 8 | byte_at(data, offset + 1);
}

quint32 AvatarPhoto::be32(const QByteArray& data, qint64 offset) {
    if (!fits(data, offset, 4))
        return 0;
    return be16(data, offset) << 16 | be16(data, offset + 2);
}

// `start` is the byte-order mark, from which the directory's offset is counted. With an offset of
// 8, the entry count is at start + 8, the first 12-byte entry at start + 10 and its value at start
// + 18. Anything malformed answers 1, upright; the value found is passed on unchecked, and
// oriented does not turn for numbers it does not know.
int AvatarPhoto::exif_orientation(const QByteArray& data, qint64 start, qint64 end) {
    end = qMin<qint64>(end, data.size());
    if (start < 0 || start + 8 > end)
        return 1;
    const quint32 mark = be16(data, start);
    if (mark != 0x4949 && mark != 0x4D4D)
        return 1;
    const bool little = mark == 0x4949;
    auto u16 = [&](qint64 at) { return little ? le16(data, at) : be16(data, at); };
    const quint32 offset = little ? le32(data, start + 4) : be32(data, start + 4);
    qint64 position = start + qint64(offset);
    if (offset < 8 || position + 2 > end)
        return 1;
    const quint32 count = u16(position);
    position += 2;
    for (quint32 entry = 0; entry < count; ++entry, position += 12) {
        if (position + 12 > end)
            break;
        if (u16(position) == 274)
            return int(u16(position + 8));
    }
    return 1;
}

// Walks the segments from behind the two-byte start mark up to the image data or the end mark. The
// size stays invalid if no frame header is found, which open_photo_bytes refuses.
AvatarPhoto::JpegInfo AvatarPhoto::jpeg_info(const QByteArray& data) {
    JpegInfo info;
    const qint64 length = data.size();
    qint64 position = 2;
    while (position + 4 <= length && byte_at(data, position) == 0xFF) {
        ++position;
        // Extra 0xFF bytes may pad a marker; each is skipped until the code itself comes.
        if (byte_at(data, position) == 0xFF)
            continue;
        const quint8 code = byte_at(data, position);
        ++position;
        if (code == 0xD9 || code == 0xDA)
            break;
        const qint64 segment = be16(data, position);
        // The segment length counts its own two bytes, so less than 2 is malformed and 0 would
        // keep the walk from advancing properly.
        if (segment < 2 || position + segment > length)
            break;
        if ((code == 0xC0 || code == 0xC1 || code == 0xC2) && segment >= 8)
            info.size = QSize(int(be16(data, position + 5)), int(be16(data, position + 3)));
        // Behind the length come the 6 bytes of the mark, then at least 8 of the header
        // exif_orientation needs: 16 in all.
        if (code == 0xE1 && segment >= 16 && data.mid(qsizetype(position + 2), 6) == EXIF_MARK)
            info.orientation = exif_orientation(data, position + 8, position + segment);
        position += segment;
    }
    return info;
}

AvatarPhoto::Opened AvatarPhoto::open_photo(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused("无法读取这张图片，请重新选择");
    // A content address may not know its size, so the length is also checked
    // on what the read delivers.
    if (file.size() > MAX_FILE_BYTES)
        return refused("请选择 16 MB 以内的图片");
    // One byte more than allowed is enough to tell a file that is too long, without reading the
    // rest.
    const QByteArray data = file.read(MAX_FILE_BYTES + 1);
    if (data.size() > MAX_FILE_BYTES)
        return refused("请选择 16 MB 以内的图片");
    return open_photo_bytes(data);
}

AvatarPhoto::Opened AvatarPhoto::open_photo_bytes(const QByteArray& data) {
    if (data.size() > MAX_FILE_BYTES)
        return refused("请选择 16 MB 以内的图片");
    qint32 width = 0;
    qint32 height = 0;
    int orientation = 1;
    const char* format = nullptr;
    if (data.size() >= 24 && data.startsWith(PNG_SIGNATURE)) {
        width = qint32(be32(data, 16));
        height = qint32(be32(data, 20));
        format = "png";
    } else if (data.size() >= 4 && byte_at(data, 0) == 0xFF && byte_at(data, 1) == 0xD8) {
        const JpegInfo info = jpeg_info(data);
        width = info.size.width();
        height = info.size.height();
        orientation = info.orientation;
        format = "jpeg";
    } else {
        return refused("请选择 JPG 或 PNG 图片");
    }
    // Also catches PNG sizes of 2^31 and more, which turn negative in qint32. Two positive 32-bit
    // numbers then cannot overflow the 64-bit product below.
    if (width <= 0 || height <= 0)
        return refused("图片损坏，请选择其他图片");
    if (qint64(width) * qint64(height) > MAX_PIXELS)
        return refused("图片分辨率过高，请缩小后再试");
    QImage image = decode(data, format, QSize(width, height));
    if (image.isNull())
        return refused("图片读取失败，请选择其他图片");
    return {QString(), oriented(image.convertToFormat(QImage::Format_RGBA8888), orientation)};
}

// Orientations 5 and 7 take two steps, the mirroring first: 5 then turns left and 7 right, and
// swapping the steps would exchange their results. With 6, a stored 4000x3000 photo comes out as
// 3000x4000.
QImage AvatarPhoto::oriented(QImage image, int orientation) {
    if (orientation == 2 || orientation == 5 || orientation == 7)
        image = image.mirrored(true, false);
    if (orientation == 4)
        image = image.mirrored(false, true);
    if (orientation == 3)
        image = image.transformed(QTransform().rotate(180));
    if (orientation == 6 || orientation == 7)
        image = image.transformed(QTransform().rotate(90));
    if (orientation == 5 || orientation == 8)
        image = image.transformed(QTransform().rotate(-90));
    return image.convertToFormat(QImage::Format_RGBA8888);
}

// The target is square, so `region` should be too, or the proportions change. QImage::copy takes
// the whole photo for a null region.
QImage AvatarPhoto::crop(const QImage& source, const QRect& region) {
    const QImage cut = source.copy(region).convertToFormat(QImage::Format_RGBA8888);
    return lanczos(cut, QSize(SIDE, SIDE));
}
