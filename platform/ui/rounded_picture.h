#pragma once

#include <QPixmap>
#include <QWidget>

// A picture drawn with rounded corners, scaled to cover its rectangle and
// cropped to it, keeping the picture's aspect. `corner` is the corner radius
// as a fraction of the shorter side. A downloaded portrait or cover reaches
// it through set_picture, called by whoever asked a loader for it.
class RoundedPicture : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QPixmap picture READ picture WRITE set_picture)
    Q_PROPERTY(double corner READ corner WRITE set_corner)
public:
    // The rounding of avatars and the app icon; catalog covers use COVER_CORNER.
    static constexpr double DEFAULT_CORNER = 0.26;
    static constexpr double COVER_CORNER = 0.065;

    explicit RoundedPicture(QWidget* parent = nullptr, double corner = DEFAULT_CORNER);

    QPixmap picture() const { return picture_; }
    void set_picture(const QPixmap& picture);
    double corner() const { return corner_; }
    void set_corner(double corner);
    // Where the picture came from, for tests and loaders ("" when set directly).
    QString source() const { return source_; }
    void show_file(const QString& path);

    // `picture` scaled to cover `size` (device pixels) and cropped to it, shared
    // between every picture that shows the same image at the same size.
    static QPixmap cover(const QPixmap& picture, QSize size);
    // A file of the resource tree decoded once and kept.
    static QPixmap load(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
    QString source_;
    double corner_;
};
