#include "confirm_dialog.h"

#include "kit_button.h"
#include "ui.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

namespace {

class Backdrop : public QWidget {
public:
    explicit Backdrop(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("dialog_backdrop"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor(18, 29, 55, 128));
    }
};

} // namespace

ConfirmDialog::ConfirmDialog(Ui& ui, const QString& title, const QString& message,
                             std::function<void()> ok, const QString& yes,
                             std::function<void()> cancel)
    : QDialog(&ui, Qt::Dialog | Qt::FramelessWindowHint), ui_(ui),
      width_(std::min(MAX_WIDTH, ui.width() - 24)), ok_(std::move(ok)), cancel_(std::move(cancel)) {
    setObjectName(QStringLiteral("confirm_dialog"));
    setWindowTitle(title);
    // Screen readers skip a dialog's labels when a sentence has no spaces
    // (Chinese never has): the description is what they read.
    setAccessibleDescription(message);
    setModal(true);
    setAttribute(Qt::WA_WindowPropagation);
    build(ui, title, message, yes);
    // A long message or a large text size makes the dialog taller, never shorter.
    const int needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width_)
                                                     : layout()->totalSizeHint().height();
    setFixedSize(width_, std::max(HEIGHT, needed));
    // A see-through window turns black where no compositor runs (plain X11,
    // many phones' first frames); the window is cut to its rounded shape instead.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
    connect(this, &QDialog::accepted, this, [this] { answered(true); });
    connect(this, &QDialog::rejected, this, [this] { answered(false); });
}

void ConfirmDialog::build(Ui& ui, const QString& title, const QString& message,
                          const QString& yes) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(PAD, PAD, PAD, PAD);
    auto* column = new QWidget(this);
    column->setFixedWidth(width_ - 2 * PAD);
    auto* texts = new QVBoxLayout(column);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(8);
    layout->addWidget(column);
    ui.label(column, title, 20)->setMinimumWidth(width_ - 2 * PAD);
    ui.label(column, message, 16, Ui::MUTED)->setMinimumWidth(width_ - 2 * PAD);
    layout->addStretch(1);

    QWidget* buttons = ui.line(this);
    auto* row = qobject_cast<QHBoxLayout*>(buttons->layout());
    row->insertStretch(0, 1);
    QPushButton* no =
        ui.button(buttons, QStringLiteral("取消"), Action(this, [this] { reject(); }));
    // The theme's plain button; clearing a `kit` that was never set would leave it secondary.
    static_cast<KitButton*>(no)->set_kind(QString());
    no->setMinimumSize(72, 44);
    QPushButton* confirm = ui.button(buttons, yes, Action(this, [this] { accept(); }));
    confirm->setProperty("kit", QStringLiteral("confirm"));
    confirm->setMinimumSize(88, 44);
    // The row's closing filler takes the same share as the opening one: the buttons sit centred.
    row->setStretch(row->count() - 1, 1);
}

void ConfirmDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Ui::outline(Ui::box(Ui::WHITE, 16, PAD), Ui::LINE).paint(painter, QRectF(rect()));
}

ConfirmDialog::~ConfirmDialog() {
    delete backdrop_.data();
}

bool ConfirmDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &ui_ && event->type() == QEvent::Resize && backdrop_)
        backdrop_->setGeometry(ui_.rect());
    return QDialog::eventFilter(watched, event);
}

void ConfirmDialog::open_centred() {
    backdrop_ = new Backdrop(&ui_);
    backdrop_->setGeometry(ui_.rect());
    backdrop_->show();
    backdrop_->raise();
    ui_.installEventFilter(this);
    const QPoint centre = ui_.mapToGlobal(ui_.rect().center());
    move(centre - QPoint(width() / 2, height() / 2));
    show();
    raise();
}

void ConfirmDialog::answered(bool confirmed) {
    if (answered_)
        return;
    answered_ = true;
    hide();
    delete backdrop_.data();
    if (confirmed && ok_)
        ok_();
    else if (!confirmed && cancel_)
        cancel_();
    deleteLater();
}
