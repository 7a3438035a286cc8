/*
 * Opens a full-screen page around an AvatarCrop control and hands the chosen square to a callback.
 * open() puts the toolbar, the canvas, the zoom row and a hint below one another; cancelling and
 * finishing both go through close(), and only finishing calls the callback. Zoom changes pass both
 * ways between slider and canvas. The widget pointers are cleared together on closing, and page_
 * alone says whether a page is open.
 */
#include "crop_page.h"

#include "avatar_crop/avatar_crop.h"
#include "core/os.h"
#include "ui/color_rect.h"
#include "ui/kit_button.h"
#include "ui/shell.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

namespace {

const QColor SOFT_TEXT(0xb4, 0xbc, 0xcc);

// Turns a zoom into a slider position, rounded to the nearest step: 1.5 gives 150.
int steps(double zoom) {
    return int(std::lround(zoom * CropPage::SLIDER_STEPS));
}

// Null when the widget has no layout or one that is not a box layout.
QBoxLayout* box_of(QWidget* widget) {
    return qobject_cast<QBoxLayout*>(widget->layout());
}

} // namespace

CropPage::CropPage(Shell& ui, Os& os, QObject* parent) : QObject(parent), ui_(ui), os_(os) {}

CropPage::~CropPage() {
    // The shell made the page, so it has to be closed through the shell when this object goes.
    close();
}

void CropPage::open(const QImage& source, const QRect& previous, Apply apply,
                    const QImage& preview) {
    // A second open() is ignored while a page is up, and its callback is dropped.
    if (page_)
        return;
    if (ui_.mobile())
        os_.hide_keyboard();
    page_ = ui_.open_full_screen(BACKGROUND);
    page_->setObjectName(QStringLiteral("crop_page"));
    QBoxLayout* layout = box_of(page_);

    canvas_ = new AvatarCrop(page_);
    canvas_->setAccessibleName(QStringLiteral("裁剪区域"));
    // Must come before zoom_row(), which reads the canvas's zoom and its ceiling to set up the
    // slider.
    canvas_->configure(source, previous, preview);
    toolbar(page_, source, std::move(apply));
    // The canvas is created before the toolbar but appended after it, which puts it underneath.
    Shell::append(page_, canvas_);
    // The canvas takes the height that the other rows leave over.
    layout->setStretchFactor(canvas_, 1);
    zoom_row(page_);
    QLabel* hint = ui_.label(page_,
                             ui_.mobile() ? QStringLiteral("拖动照片，双指缩放")
                                          : QStringLiteral("拖动照片，滚轮缩放"),
                             14, SOFT_TEXT);
    hint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    page_->show();
    // Phones' buttons take no keyboard focus.
    if (!ui_.mobile())
        done_button_->setFocus(Qt::OtherFocusReason);
}

void CropPage::toolbar(QWidget* page, const QImage& source, Apply apply) {
    QWidget* bar = ui_.line(page);
    QPushButton* cancel =
        ui_.button(bar, QStringLiteral("取消"), Action(this, [this] { close(); }));
    // Flat and white on the dark page: the kit's translucent kind.
    static_cast<KitButton*>(cancel)->set_kind(QStringLiteral("copy"));
    cancel->setMinimumSize(64, 44);
    QLabel* title = ui_.single_line(bar, QStringLiteral("裁剪头像"), 18, Shell::WHITE);
    title->setAlignment(Qt::AlignCenter);
    done_button_ = ui_.button(
        bar, QStringLiteral("完成"),
        Action(this, [this, source, apply = std::move(apply)] { done(source, apply); }), true);
    done_button_->setMinimumSize(64, 44);
    // The two buttons keep the title in the middle of the bar.
    const int side = qMax(cancel->sizeHint().width(), done_button_->sizeHint().width());
    cancel->setMinimumWidth(side);
    done_button_->setMinimumWidth(side);
}

void CropPage::done(const QImage& source, const Apply& apply) {
    if (!canvas_)
        return;
    // Read before close(), which clears canvas_.
    const QRect square = canvas_->selection();
    // The page and this button go now; the callback outlives them.
    const Apply receive = apply;
    // Closing first means the callback finds is_open() false and may open a new page.
    close();
    if (receive)
        receive(source, square);
}

void CropPage::zoom_row(QWidget* page) {
    QWidget* row = ui_.line(page);
    ui_.single_line(row, QStringLiteral("缩放"), 14, SOFT_TEXT)
        ->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    slider_ = new QSlider(Qt::Horizontal, row);
    slider_->setAccessibleName(QStringLiteral("头像缩放"));
    // The lowest position is zoom 1; a ceiling of 3 would put the highest at 300.
    slider_->setRange(SLIDER_STEPS, steps(canvas_->zoom_ceiling()));
    slider_->setSingleStep(1);
    slider_->setPageStep(SLIDER_STEPS / 4);
    // Set before the signal is connected, so the starting value is not sent back to the canvas.
    slider_->setValue(steps(canvas_->zoom()));
    // A finger's height on a phone; the groove and handle are drawn centred in it.
    slider_->setMinimumHeight(ui_.mobile() ? 48 : 44);
    slider_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (ui_.mobile())
        slider_->setFocusPolicy(Qt::NoFocus);
    QPalette colours = slider_->palette();
    colours.setColor(QPalette::Highlight, Shell::BLUE);
    slider_->setPalette(colours);
    Shell::append(row, slider_);
    box_of(row)->setStretchFactor(slider_, 1);
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        if (canvas_)
            canvas_->slider_zoom(double(value) / SLIDER_STEPS);
    });
    // Set silently, so that the slider does not zoom the control in turn.
    connect(canvas_, &AvatarCrop::zoom_changed, this, [this](double zoom) {
        if (!slider_)
            return;
        // A zoom of 1.234 puts the slider at 123; without the blocker that would return to the
        // canvas as 1.23 and change the zoom.
        const QSignalBlocker quiet(slider_);
        slider_->setValue(steps(zoom));
    });
    QPushButton* reset = ui_.button(row, QStringLiteral("还原"), Action(this, [this] {
                                        if (canvas_)
                                            canvas_->reset();
                                    }));
    static_cast<KitButton*>(reset)->set_kind(QStringLiteral("copy"));
}

void CropPage::close() {
    if (!page_)
        return;
    // The pointers are cleared before the shell is called, so a close() made during that call
    // returns at once.
    QWidget* page = page_;
    page_ = nullptr;
    canvas_ = nullptr;
    slider_ = nullptr;
    done_button_ = nullptr;
    ui_.close_full_screen(page);
}
