/*
 * Checks how AvatarPhoto opens photo files, reads JPEG headers, crops and resamples. Small
 * pictures are painted in memory, encoded by Qt and then altered byte by byte with hand-built
 * EXIF, PNG and JPEG pieces, so the tests need no image files on disk beforehand. The opened
 * picture is compared with the painted one through a pixel mapping written out here, and the
 * Lanczos result with a slow sum computed here. Table tests come in pairs: a slot ending in _data
 * fills the rows, and its partner runs once per row. Tests that need a path write into one
 * temporary folder shared by the whole object.
 */
#include "avatar_photo/avatar_photo.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

// Four flat blocks of 8 x 8 per row and three rows: no two blocks alike, so
// every mirror and turn gives a different picture, and JPEG keeps each block.
QImage asymmetric() {
    // Red depends on the column alone and green on the row alone, which is what makes the blocks
    // differ. Block (3, 2) is (240, 240, 240), since (3 + 2) % 3 is 2.
    QImage image(32, 24, QImage::Format_RGBA8888);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            image.setPixelColor(x, y,
                                QColor((x / 8) * 80, (y / 8) * 120, ((x / 8 + y / 8) % 3) * 120));
    return image;
}

// Returns the finished file as bytes, so a test can splice segments into it before it is opened.
// Quality 100 keeps the JPEG loss small enough for the tolerance used in expect_upright.
QByteArray encoded(const QImage& image, const char* format, bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(100);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// Appends the lowest bytes of value, highest first: be(13, 4) gives 00 00 00 0D. Bits above the
// asked width are dropped, and bytes must not exceed 4, or the shift would reach the width of
// quint32.
QByteArray be(quint32 value, int bytes) {
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
    return out;
}

// The same value with its lowest byte first: le(274, 2) gives 12 01. The limit of 4 bytes holds
// here too.
QByteArray le(quint32 value, int bytes) {
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
    return out;
}

// A TIFF block with one directory holding the orientation entry.
QByteArray tiff(int orientation, bool little, quint32 directory = 8) {
    // Numbers follow the byte order named by the first two letters, so one layout serves both
    // kinds of file.
    auto n = [little](quint32 v, int b) { return little ? le(v, b) : be(v, b); };
    // The parts are byte order, 42, directory offset, entry count, then the 12-byte entry (tag
    // 274, type 3, count 1, value, padding) and a zero for no further directory: 26 bytes in all.
    // The directory argument changes just the stated offset. The directory itself stays at byte 8,
    // so another value gives a block that points to the wrong place.
    return QByteArray(little ? "II" : "MM") + n(42, 2) + n(directory, 4) + n(1, 2) + n(274, 2) +
           n(3, 2) + n(1, 4) + n(quint32(orientation), 2) + n(0, 2) + n(0, 4);
}

QByteArray app1(const QByteArray& tiff_block) {
    // The length is given because the literal holds NUL bytes, where a plain C string would end.
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff_block;
    // A JPEG segment length counts its own two bytes but not the marker. A 26-byte TIFF block
    // makes a 32-byte body and a stated length of 34.
    return QByteArray("\xFF\xE1", 2) + be(quint32(body.size() + 2), 2) + body;
}

// Inserts right after the two-byte start marker. With nested calls, the segment added last
// therefore comes first in the file.
QByteArray with_segment(const QByteArray& jpeg, const QByteArray& segment) {
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// Stops after the header fields, 29 bytes in, without checksum or image data. Width sits at bytes
// 16 to 19 and height at 20 to 23, enough for a size check but nothing a decoder could finish.
QByteArray png_header(quint32 width, quint32 height) {
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + be(13, 4) + "IHDR" + be(width, 4) + be(height, 4) +
           QByteArray(5, '\0');
}

// Where the upright pixel (x, y) comes from in the stored picture of size w x h.
QPoint stored_pixel(int orientation, int x, int y, int w, int h) {
    // Here w and h belong to the stored picture, while x and y are upright coordinates, so for 5
    // to 8 x runs up to h - 1 and y up to w - 1.
    switch (orientation) {
    case 2:
        return {w - 1 - x, y};
    case 3:
        return {w - 1 - x, h - 1 - y};
    case 4:
        return {x, h - 1 - y};
    case 5:
        return {y, x};
    case 6:
        // With a 32 x 24 stored picture, upright (0, 0) comes from (0, 23), the bottom-left
        // corner, and upright (23, 31) from (31, 0).
        return {y, h - 1 - x};
    case 7:
        return {w - 1 - y, h - 1 - x};
    case 8:
        // The opposite turn to 6: upright (0, 0) comes from (31, 0), the top-right corner of a 32
        // x 24 picture.
        return {w - 1 - y, x};
    default:
        return {x, y};
    }
}

// The tolerance is inclusive and applies to each channel by itself, alpha too. Zero therefore asks
// for equal 8-bit channels.
bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance &&
           std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// Compares at block centres for JPEG (lossy) and everywhere for PNG.
void expect_upright(const QImage& got, const QImage& stored, int orientation, bool every_pixel) {
    // Orientations 5 to 8 exchange width and height, so a 32 x 24 picture must come out as 24 x
    // 32.
    const bool turned = orientation >= 5 && orientation <= 8;
    QCOMPARE(got.format(), QImage::Format_RGBA8888);
    // Checked before the loop, because a failed comparison returns from this helper and so keeps
    // stored_pixel from being asked for points outside the stored picture.
    QCOMPARE(got.size(), turned ? stored.size().transposed() : stored.size());
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x) {
            // Keeps one pixel per 8 x 8 block, far from the block edges where JPEG may blend
            // neighbouring colours. A mirrored centre lands at offset 3 instead of 4, still well
            // inside its block.
            if (!every_pixel && (x % 8 != 4 || y % 8 != 4))
                continue;
            const QPoint from = stored_pixel(orientation, x, y, stored.width(), stored.height());
            QVERIFY2(near(got.pixelColor(x, y), stored.pixelColor(from), every_pixel ? 0 : 8),
                     qPrintable(
                         QStringLiteral("orientation %1 at %2,%3").arg(orientation).arg(x).arg(y)));
        }
}

// The textbook two-dimensional Lanczos-3 sum, in double precision, with the
// same pixel-centre mapping: a reference that shares no code with the filter.
QColor reference_pixel(const QImage& in, QSize out, int ox, int oy) {
    // The kernel is zero from a distance of 3 onwards. Near zero, sinc returns its limit of 1, as
    // the quotient would be 0 / 0 there.
    auto kernel = [](double x) {
        auto sinc = [](double v) {
            return std::abs(v) < 1e-9 ? 1.0
                                      : std::sin(std::numbers::pi * v) / (std::numbers::pi * v);
        };
        return std::abs(x) < 3 ? sinc(x) * sinc(x / 3) : 0.0;
    };
    const double sx = double(in.width()) / out.width();
    const double sy = double(in.height()) / out.height();
    // When shrinking, the kernel is widened by the scale so that all source pixels under an output
    // pixel count. From 200 to 37 the scale is about 5.4 and the reach about 16 source pixels to
    // each side. When enlarging, the factor stays 1.
    const double stretch_x = std::max(sx, 1.0);
    const double stretch_y = std::max(sy, 1.0);
    // Maps the centre of the output pixel, not its corner, into source coordinates. Output pixel 0
    // of 37 over 200 source pixels lies at 0.5 * 200 / 37, about 2.7.
    const double cx = (ox + 0.5) * sx;
    const double cy = (oy + 0.5) * sy;
    double sum[4] = {0, 0, 0, 0};
    double total = 0;
    for (int y = 0; y < in.height(); ++y) {
        const double wy = kernel((y + 0.5 - cy) / stretch_y);
        if (wy == 0)
            continue;
        for (int x = 0; x < in.width(); ++x) {
            const double w = wy * kernel((x + 0.5 - cx) / stretch_x);
            if (w == 0)
                continue;
            const QColor c = in.pixelColor(x, y);
            sum[0] += w * c.red();
            sum[1] += w * c.green();
            sum[2] += w * c.blue();
            sum[3] += w * c.alpha();
            total += w;
        }
    }
    // Dividing by the summed weights keeps brightness right near the borders, where part of the
    // kernel falls outside the picture. The clamp is needed because Lanczos has negative weights
    // and can overshoot 0 or 255 at hard edges.
    auto clamp = [&](double v) { return int(std::clamp(std::lround(v / total), 0L, 255L)); };
    return QColor(clamp(sum[0]), clamp(sum[1]), clamp(sum[2]), clamp(sum[3]));
}

// A photo-like picture: smooth light, fine texture and a hard edge.
QImage photo_like(int side) {
    // Everything is computed from x and y without random numbers, so each run sees the same
    // pixels. Light stays within 40 to 200 and grain within -11 to 11.
    QImage image(side, side, QImage::Format_RGBA8888);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int light = int(120 + 80 * std::sin(x * 0.05) * std::cos(y * 0.04));
            const int grain = ((x * 7919 + y * 104729) % 23) - 11;
            // The hard edge runs along the diagonal where x + y equals side, and shows in the
            // green channel alone.
            const bool shadow = x + y > side;
            image.setPixelColor(x, y,
                                QColor(std::clamp(light + grain, 0, 255),
                                       std::clamp(shadow ? 40 : 200 + grain, 0, 255),
                                       std::clamp(255 - light, 0, 255)));
        }
    return image;
}

} // namespace

// Qt Test runs the private slots one after another on a single object, so files in dir_ outlast
// the test that wrote them. The folder is removed together with the object.
class AvatarPhotoTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Opening for writing truncates, so a name can be reused from row to row. The file is closed
    // when this returns, which puts all bytes in place before the photo is opened by its path.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

private slots:
    void jpeg_photos_are_turned_upright_by_their_exif_orientation_data() {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("little");
        for (int o = 1; o <= 8; ++o) {
            QTest::addRow("big-endian %d", o) << o << false;
            QTest::addRow("little-endian %d", o) << o << true;
        }
    }
    void jpeg_photos_are_turned_upright_by_their_exif_orientation() {
        QFETCH(int, orientation);
        QFETCH(bool, little);
        const QByteArray jpeg = encoded(asymmetric(), "jpeg");
        const QByteArray file = with_segment(jpeg, app1(tiff(orientation, little)));
        const AvatarPhoto::Opened opened = AvatarPhoto::open_photo(write(u"photo.jpg"_qs, file));
        QVERIFY2(opened.error.isEmpty(), qPrintable(opened.error));
        expect_upright(opened.image, asymmetric(), orientation, false);
    }

    void png_photos_are_decoded_as_stored() {
        // A PNG carries no orientation of ours, even with an eXIf chunk that
        // Qt's own reader would otherwise apply.
        QByteArray png = encoded(asymmetric(), "png");
        const QByteArray exif = tiff(6, false);
        QByteArray chunk = be(quint32(exif.size()), 4) + "eXIf" + exif + be(0, 4);
        // Byte 33 is the end of the first chunk: 8 bytes of signature, then 4 of length, 4 of
        // type, 13 of data and 4 of checksum.
        png.insert(33, chunk);
        // PNG bytes under a .jpg name must still open, so the content has to decide the format.
        const AvatarPhoto::Opened opened = AvatarPhoto::open_photo(write(u"photo.jpg"_qs, png));
        QVERIFY2(opened.error.isEmpty(), qPrintable(opened.error));
        expect_upright(opened.image, asymmetric(), 1, true);
    }

    // Qt decodes a 16-bit PNG at 8 bytes a pixel: a large one within the
    // pixel limit still opens.
    void a_sixteen_bit_png_within_the_pixel_limit_opens() {
        // 4096 x 4600 is 18,841,600 pixels, or about 150 million bytes at 8 bytes a pixel.
        QImage deep(4096, 4600, QImage::Format_RGBA64);
        QVERIFY(qint64(deep.width()) * deep.height() <= AvatarPhoto::MAX_PIXELS);
        deep.fill(QColor(20, 140, 200));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setQuality(0); // the strongest compression: a flat picture is small
        QVERIFY(writer.write(deep));
        // Byte 24 of a PNG is the bit depth. Had the writer reduced the picture to 8 bits, the
        // test would pass without trying the large allocation.
        QCOMPARE(png.at(24), char(16));
        QVERIFY(png.size() <= AvatarPhoto::MAX_FILE_BYTES);
        const AvatarPhoto::Opened opened = AvatarPhoto::open_photo(write(u"deep.png"_qs, png));
        QVERIFY2(opened.error.isEmpty(), qPrintable(opened.error));
        QCOMPARE(opened.image.size(), deep.size());
        // The last pixel shows that the picture was decoded down to its end.
        QCOMPARE(opened.image.pixelColor(4095, 4599), QColor(20, 140, 200));
    }

    void unusual_orientations_leave_the_picture_as_decoded() {
        // Valid EXIF orientations run from 1 to 8. These are the values next to that range and the
        // largest that two bytes can hold, and all are expected to act like 1.
        for (int orientation : {0, 9, 0xFFFF}) {
            const QByteArray file =
                with_segment(encoded(asymmetric(), "jpeg"), app1(tiff(orientation, false)));
            const AvatarPhoto::Opened opened = AvatarPhoto::open_photo_bytes(file);
            QVERIFY(opened.error.isEmpty());
            expect_upright(opened.image, asymmetric(), 1, false);
        }
    }

    void refused_files_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        const QByteArray jpeg = encoded(asymmetric(), "jpeg");
        // The lengths in these rows are explicit because the bytes contain NULs.
        QTest::addRow("gif") << QByteArray("GIF89a\x01\0\x01\0\0\0\0;", 14)
                             << u"请选择 JPG 或 PNG 图片"_qs;
        QTest::addRow("webp") << QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16)
                              << u"请选择 JPG 或 PNG 图片"_qs;
        // The height field ends at byte 24, so 23 bytes are one too few to read the size.
        QTest::addRow("png shorter than its header")
            << png_header(4, 4).left(23) << u"请选择 JPG 或 PNG 图片"_qs;
        QTest::addRow("empty") << QByteArray() << u"请选择 JPG 或 PNG 图片"_qs;
        // 2^31 is one more than a signed 32-bit int can hold and would turn negative in one.
        QTest::addRow("png 2^31 wide")
            << png_header(0x80000000u, 10) << u"图片损坏，请选择其他图片"_qs;
        QTest::addRow("png zero high") << png_header(10, 0) << u"图片损坏，请选择其他图片"_qs;
        QTest::addRow("6000 x 6000")
            << png_header(6000, 6000) << u"图片分辨率过高，请缩小后再试"_qs;
        QTest::addRow("40000 x 40000")
            << png_header(40000, 40000) << u"图片分辨率过高，请缩小后再试"_qs;
        // 8192 x 4096 is 33,554,432 pixels. The different message shows that the size check lets
        // it through and that reading fails later, for want of image data.
        QTest::addRow("exactly the pixel limit, then not a picture")
            << png_header(8192, 4096) << u"图片读取失败，请选择其他图片"_qs;
        QTest::addRow("jpeg without a frame header")
            << QByteArray("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xD9", 10)
            << u"图片损坏，请选择其他图片"_qs;
        // A well-formed frame header for 32 x 24, height first, but with marker C3. Its size must
        // not be accepted, so the result equals that of a file without a frame.
        QByteArray lossless = QByteArray("\xFF\xD8\xFF\xC3\x00\x0B\x08", 7) + be(24, 2) +
                              be(32, 2) + QByteArray("\x01\x01\x11\x00", 4) +
                              QByteArray("\xFF\xD9", 2);
        QTest::addRow("jpeg with only a lossless frame")
            << lossless << u"图片损坏，请选择其他图片"_qs;
        // A frame header with a sample precision no decoder supports.
        QByteArray broken = jpeg;
        // Skips the two marker bytes and the two length bytes to reach the sample precision. The
        // size behind it stays intact, so the header walk succeeds and the decoder is what
        // refuses.
        broken[broken.indexOf(QByteArray("\xFF\xC0", 2)) + 4] = 3;
        QTest::addRow("jpeg the decoder refuses") << broken << u"图片读取失败，请选择其他图片"_qs;
        // A restart marker has no length for the decoder, but one for the walk:
        // the walk then reads a 16 x 16 frame hidden inside an APP1 segment
        // and stops, while the decoder skips it and reads the real 32 x 24 one.
        const QByteArray hidden_frame = QByteArray("\xFF\xC0\x00\x11\x08", 5) + be(16, 2) +
                                        be(16, 2) +
                                        QByteArray("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
        const QByteArray app1_body = QByteArray(6, '\x11') + hidden_frame + '\0';
        // The length 00 0C after FF D0 makes the walk jump 12 bytes: the length itself, FF E1, the
        // segment length and the six filler bytes. It lands exactly on the hidden FF C0, so
        // changing the filler breaks the row.
        const QByteArray desynced = jpeg.left(2) + QByteArray("\xFF\xD0\x00\x0C\xFF\xE1", 6) +
                                    be(quint32(app1_body.size() + 2), 2) + app1_body + jpeg.mid(2);
        QTest::addRow("jpeg whose decoder reads another frame than the walk")
            << desynced << u"图片读取失败，请选择其他图片"_qs;
    }
    void refused_files() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        const AvatarPhoto::Opened opened = AvatarPhoto::open_photo(write(u"refused.png"_qs, bytes));
        QCOMPARE(opened.error, error);
        QVERIFY(opened.image.isNull());
    }

    void a_missing_file_cannot_be_read() {
        QCOMPARE(AvatarPhoto::open_photo(dir_.filePath(u"nothing.png"_qs)).error,
                 u"无法读取这张图片，请重新选择"_qs);
    }

    void the_length_limit_is_sixteen_mebibytes() {
        QByteArray png = encoded(asymmetric(), "png");
        // Zeros after the end of the PNG bring the file to exactly the limit without changing the
        // picture, so the next byte appended is the one that must be refused.
        png.append(QByteArray(AvatarPhoto::MAX_FILE_BYTES - png.size(), '\0'));
        const AvatarPhoto::Opened at_limit = AvatarPhoto::open_photo(write(u"limit.png"_qs, png));
        QVERIFY2(at_limit.error.isEmpty(), qPrintable(at_limit.error));
        QCOMPARE(at_limit.image.size(), QSize(32, 24));
        png.append('\0');
        QCOMPARE(AvatarPhoto::open_photo(write(u"over.png"_qs, png)).error,
                 u"请选择 16 MB 以内的图片"_qs);
    }

    void the_jpeg_walk_reads_size_and_orientation_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("orientation");
        const QByteArray jpeg = encoded(asymmetric(), "jpeg");
        QTest::addRow("plain") << jpeg << QSize(32, 24) << 1;
        QTest::addRow("progressive") << encoded(asymmetric(), "jpeg", true) << QSize(32, 24) << 1;
        // The bytes from mid(3) on start with the marker code, as its FF is cut off. The three FFs
        // in front therefore act as two fill bytes and the real prefix.
        QTest::addRow("fill bytes before markers")
            << QByteArray("\xFF\xD8\xFF\xFF\xFF", 5) + jpeg.mid(3) << QSize(32, 24) << 1;
        QTest::addRow("exif big-endian")
            << with_segment(jpeg, app1(tiff(6, false))) << QSize(32, 24) << 6;
        QTest::addRow("exif little-endian")
            << with_segment(jpeg, app1(tiff(8, true))) << QSize(32, 24) << 8;
        // The first 8 bytes are the TIFF header, so an offset of 4 points into it. The orientation
        // falls back to 1 while the size is still read.
        QTest::addRow("directory below 8")
            << with_segment(jpeg, app1(tiff(6, false, 4))) << QSize(32, 24) << 1;
        QTest::addRow("directory past the segment")
            << with_segment(jpeg, app1(tiff(6, false, 4000))) << QSize(32, 24) << 1;
        QByteArray bad_mark = tiff(6, false);
        bad_mark[0] = 'X';
        QTest::addRow("unknown byte order")
            << with_segment(jpeg, app1(bad_mark)) << QSize(32, 24) << 1;
        // The segment ends inside the orientation entry: nothing past it is read.
        QByteArray cut = tiff(6, false).left(20);
        // The entry covers bytes 10 to 21. Cut at 20, the block still holds the value 6 at bytes
        // 18 and 19 and lacks just the padding, yet 1 is expected: an entry counts when it fits
        // whole.
        QTest::addRow("entry past the segment")
            << with_segment(jpeg, app1(cut)) << QSize(32, 24) << 1;
        // The outer call puts orientation 3 first in the file and 6 after it, so 6 is the later
        // one.
        QTest::addRow("later exif replaces earlier")
            << with_segment(with_segment(jpeg, app1(tiff(6, false))), app1(tiff(3, true)))
            << QSize(32, 24) << 6;
        // The height 16 and width 32 are present, but the segment claims 32,767 bytes. A segment
        // that does not fit must give no size.
        QTest::addRow("length running past the data")
            << QByteArray("\xFF\xD8\xFF\xC0\x7F\xFF\x08\x00\x10\x00\x20", 11) << QSize(0, 0) << 1;
    }
    void the_jpeg_walk_reads_size_and_orientation() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(int, orientation);
        const AvatarPhoto::JpegInfo info = AvatarPhoto::jpeg_info(bytes);
        QCOMPARE(info.size, size);
        QCOMPARE(info.orientation, orientation);
    }

    void a_landscape_photo_with_orientation_six_becomes_a_portrait() {
        for (bool little : {false, true}) {
            const QByteArray file =
                with_segment(encoded(asymmetric(), "jpeg"), app1(tiff(6, little)));
            const QImage image = AvatarPhoto::open_photo_bytes(file).image;
            QCOMPARE(image.size(), QSize(24, 32));
            // The stored picture's bottom-left block is now at the top-left.
            QVERIFY(near(image.pixelColor(4, 4), asymmetric().pixelColor(4, 20), 8));
        }
    }

    void a_progressive_jpeg_opens() {
        const AvatarPhoto::Opened opened =
            AvatarPhoto::open_photo_bytes(encoded(asymmetric(), "jpeg", true));
        QVERIFY2(opened.error.isEmpty(), qPrintable(opened.error));
        expect_upright(opened.image, asymmetric(), 1, false);
    }

    void crop_gives_the_portrait_side_for_any_square() {
        const QImage source = photo_like(300);
        // The squares cover the whole picture, an inner part, the single last pixel and one that
        // touches the bottom edge, as 44 + 256 is 300.
        for (const QRect& square : {QRect(0, 0, 300, 300), QRect(10, 20, 64, 64),
                                    QRect(299, 299, 1, 1), QRect(0, 44, 256, 256)}) {
            const QImage portrait = AvatarPhoto::crop(source, square);
            QCOMPARE(portrait.size(), QSize(AvatarPhoto::SIDE, AvatarPhoto::SIDE));
            QCOMPARE(portrait.format(), QImage::Format_RGBA8888);
        }
    }

    void lanczos_matches_the_reference_sum_data() {
        QTest::addColumn<QImage>("source");
        QTest::addColumn<QSize>("size");
        // Cells of 2 x 3 pixels alternate between black and white, the case where negative weights
        // overshoot most and clamping matters.
        QImage lines(120, 90, QImage::Format_RGBA8888);
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x)
                lines.setPixelColor(x, y, (x / 2 + y / 3) % 2 ? Qt::white : Qt::black);
        QTest::addRow("photo, shrunk") << photo_like(200) << QSize(37, 37);
        QTest::addRow("photo, enlarged") << photo_like(20) << QSize(64, 64);
        QTest::addRow("line pattern") << lines << QSize(50, 41);
    }
    void lanczos_matches_the_reference_sum() {
        QFETCH(QImage, source);
        QFETCH(QSize, size);
        const QImage got = AvatarPhoto::lanczos(source, size);
        QCOMPARE(got.size(), size);
        // One step of difference per channel is allowed for rounding in the filter.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                QVERIFY2(near(got.pixelColor(x, y), reference_pixel(source, size, x, y), 1),
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    }

    // Weights that do not add up to exactly one after rounding would shift a flat colour, so this
    // comparison allows no tolerance. One size enlarges both sides and the other shrinks both.
    void a_flat_colour_stays_flat() {
        QImage flat(97, 61, QImage::Format_RGBA8888);
        flat.fill(QColor(12, 200, 77, 255));
        for (QSize size : {QSize(256, 256), QSize(5, 3)}) {
            const QImage got = AvatarPhoto::lanczos(flat, size);
            for (int y = 0; y < got.height(); ++y)
                for (int x = 0; x < got.width(); ++x)
                    QCOMPARE(got.pixelColor(x, y), QColor(12, 200, 77, 255));
        }
    }
};

// Runs without a GUI application, which QImage does not need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(AvatarPhotoTest)
#include "avatar_photo_test.moc"
