#pragma once

#include "avatar_crop/avatar_crop.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QSlider>

#include <functional>

class QWidget;
class Os;
class Shell;

// The full-screen page in which a photo is framed before it becomes a
// portrait: it takes the shell's place on a dark background, with the
// toolbar, the crop control, the zoom slider and a hint. At most one is open.
class CropPage : public QObject {
    Q_OBJECT
public:
    // Receives the photo and the square chosen in it.
    using Apply = std::function<void(const QImage&, const QRect&)>;

    CropPage(Shell& ui, Os& os, QObject* parent = nullptr);
    ~CropPage() override;

    // Shows the page for `source`, starting from `previous` (empty: the whole
    // photo). "完成" closes it and then hands the selection to `apply`.
    // `preview` is AvatarCrop::reduced(source) when the caller has it.
    void open(const QImage& source, const QRect& previous, Apply apply, const QImage& preview = {});
    void close();
    bool is_open() const { return page_ != nullptr; }

    AvatarCrop* canvas() const { return canvas_; }
    QSlider* slider() const { return slider_; }

    static inline const QColor BACKGROUND{0x10, 0x14, 0x1c};
    // The slider moves in hundredths of the zoom.
    static constexpr int SLIDER_STEPS = 100;

private:
    void toolbar(QWidget* page, const QImage& source, Apply apply);
    void zoom_row(QWidget* page);
    void done(const QImage& source, const Apply& apply);

    Shell& ui_;
    Os& os_;
    QPointer<QWidget> page_;
    QPointer<AvatarCrop> canvas_;
    QPointer<QSlider> slider_;
    QPointer<QPushButton> done_button_;
};
