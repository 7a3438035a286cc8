#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>

// Turns a photo the user picked into an upright RGBA picture for the crop
// view, and cuts the finished square portrait from it. Every limit is checked
// on the file's length and header numbers before any decoder runs, so a
// hostile header cannot make the app allocate a huge picture.
class AvatarPhoto {
public:
    static constexpr qint64 MAX_FILE_BYTES = 16 * 1024 * 1024;
    static constexpr qint64 MAX_PIXELS = 32 * 1024 * 1024;
    static constexpr int SIDE = 256;

    struct Opened {
        QString error; // empty when `image` holds the picture
        QImage image;  // Format_RGBA8888, upright
    };
    struct JpegInfo {
        QSize size{0, 0};
        int orientation = 1;
    };

    // `path` is a file path or, on Android, the picker's content address.
    static Opened open_photo(const QString& path);
    static Opened open_photo_bytes(const QByteArray& data);
    // `region` is a square inside `source`; the answer is SIDE x SIDE.
    static QImage crop(const QImage& source, const QRect& region);

    static JpegInfo jpeg_info(const QByteArray& data);
    static int exif_orientation(const QByteArray& data, qint64 start, qint64 end);
    static quint32 be16(const QByteArray& data, qint64 offset);
    static quint32 be32(const QByteArray& data, qint64 offset);

    // Applies an EXIF orientation (1-8; anything else leaves the picture).
    static QImage oriented(QImage image, int orientation);
    // Separable Lanczos-3 resampling of an RGBA picture to `size`.
    static QImage lanczos(const QImage& source, QSize size);
};
