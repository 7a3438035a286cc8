// Writes the photo target's seeds into the folder named on the command line:
// small real PNG and JPEG files from Qt's own writers, JPEGs with EXIF blocks
// of every orientation in both byte orders spliced in, a progressive one, one
// with fill bytes before its markers and one without a frame header.
//
//   build-fuzz/fuzz/photo_seeds fuzz/corpus/photo
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

#include <cstdio>

namespace {

// Three columns and two rows of 8-pixel blocks, so turning or mirroring the picture shows, and a
// quarter turn also swaps 24x16 to 16x24. Pixel (16, 8) gets red 200, green 200, blue 200 and
// alpha 239.
QImage asymmetric(QImage::Format format) {
    QImage image(24, 16, QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(
                x, y, QColor((x / 8) * 100, (y / 8) * 200, ((x / 8 + y / 8) % 2) * 200, 255 - x));
    return image.convertToFormat(format);
}

// The writer's result is not tested here: a format without a writer leaves the bytes empty, and
// write() refuses those.
QByteArray encoded(const QImage& image, const char* format, bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(60);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// The lowest `bytes` bytes of value: 274 (0x0112) in two bytes is 12 01 when little, 01 12
// otherwise.
QByteArray number(quint32 value, int bytes, bool little) {
    QByteArray out;
    for (int i = 0; i < bytes; ++i) {
        const int shift = little ? 8 * i : 8 * (bytes - 1 - i);
        out.append(char((value >> shift) & 0xFF));
    }
    return out;
}

// An APP1 segment with a TIFF block whose first directory holds a few tags,
// the orientation among them.
QByteArray exif(int orientation, bool little) {
    auto n = [little](quint32 v, int b) { return number(v, b, little); };
    // The 8 is the directory's offset from the byte-order mark, just past this 8-byte header. The
    // 3 must match the number of 12-byte entries added below.
    QByteArray tiff = QByteArray(little ? "II" : "MM") + n(42, 2) + n(8, 4) + n(3, 2);
    tiff += n(0x010f, 2) + n(2, 2) + n(4, 4) + QByteArray("Cam\0", 4); // Make
    // A two-byte value sits at the front of the four-byte value field in both byte orders, so the
    // padding follows it.
    tiff += n(274, 2) + n(3, 2) + n(1, 4) + n(quint32(orientation), 2) + n(0, 2);
    tiff += n(0x011a, 2) + n(5, 2) + n(1, 4) + n(0, 4); // XResolution, offset unused
    tiff += n(0, 4);
    // The explicit 6 keeps both NULs, which a plain C string would lose.
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    // The segment length is big-endian whatever the TIFF order, and counts its own two bytes but
    // not the marker: a 56-byte body gives 58.
    return QByteArray("\xFF\xE1", 2) + number(quint32(body.size() + 2), 2, false) + body;
}

// The first two bytes are the start-of-image marker, which must stay first; the segment goes
// before all others.
QByteArray after_start(const QByteArray& jpeg, const QByteArray& segment) {
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// Drops the frame header (SOF0), keeping everything else.
QByteArray without_frame(const QByteArray& jpeg) {
    const qsizetype at = jpeg.indexOf("\xFF\xC0");
    if (at < 0)
        return jpeg;
    // The length leaves out the two marker bytes, hence at + 2 + length: a three-component header
    // has length 17, and 19 bytes go.
    const int length = (quint8(jpeg[at + 2]) << 8) | quint8(jpeg[at + 3]);
    return jpeg.left(at) + jpeg.mid(at + 2 + length);
}

bool write(const QDir& dir, const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt takes its own options out of argc, so the arguments are counted only after this.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: photo_seeds FOLDER\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    dir.mkpath(QStringLiteral("."));
    const QByteArray jpeg = encoded(asymmetric(QImage::Format_RGB32), "jpeg");
    const QByteArray gray = encoded(asymmetric(QImage::Format_Grayscale8), "jpeg");
    bool ok = write(dir, QStringLiteral("rgba.png"),
                    encoded(asymmetric(QImage::Format_RGBA8888), "png")) &&
              write(dir, QStringLiteral("gray.png"),
                    encoded(asymmetric(QImage::Format_Grayscale8), "png")) &&
              write(dir, QStringLiteral("palette.png"),
                    encoded(asymmetric(QImage::Format_RGB32)
                                .convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither),
                            "png")) &&
              write(dir, QStringLiteral("plain.jpg"), jpeg) &&
              write(dir, QStringLiteral("gray.jpg"), gray) &&
              write(dir, QStringLiteral("no_frame.jpg"), without_frame(jpeg));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        // Odd orientations are written big-endian and even ones little-endian.
        const bool little = orientation % 2 == 0;
        ok = ok && write(dir,
                         QStringLiteral("exif_%1_%2.jpg")
                             .arg(orientation)
                             .arg(little ? QStringLiteral("le") : QStringLiteral("be")),
                         after_start(jpeg, exif(orientation, little)));
    }
    // Orientations 6 and 3 get the byte order the loop did not give them. In the last seed, three
    // fill bytes stand before the next marker's own 0xFF, so a reader has to skip a run of them to
    // reach the marker code.
    ok = ok && write(dir, QStringLiteral("exif_6_be.jpg"), after_start(jpeg, exif(6, false))) &&
         write(dir, QStringLiteral("exif_3_le.jpg"), after_start(jpeg, exif(3, true))) &&
         write(dir, QStringLiteral("progressive_exif_8_be.jpg"),
               after_start(encoded(asymmetric(QImage::Format_RGB32), "jpeg", true),
                           exif(8, false))) &&
         write(dir, QStringLiteral("fill_bytes.jpg"),
               jpeg.left(2) + QByteArray("\xFF\xFF\xFF", 3) + jpeg.mid(2));
    if (!ok) {
        std::fprintf(stderr, "photo_seeds: cannot write the seeds\n");
        return 1;
    }
    return 0;
}
