#include "ui.h"

#include "bridge/platform_bridge.h"
#include "core/os.h"
#include "ui/color_rect.h"
#include "ui/kit_accessible.h"
#include "ui/kit_label.h"
#include "ui/kit_panel.h"
#include "ui/kit_style.h"
#include "ui/sound_player.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLayout>
#include <QVBoxLayout>

Ui::Ui(PlatformBridge& bridge_, const Environment& env_, QWidget* parent)
    : QWidget(parent), bridge(bridge_), env(env_),
      theme_(std::make_unique<Theme>(env_.os && env_.os->mobile(),
                                     env_.os ? env_.os->font_scale() : 1)) {
    KitStyle::install();
    KitAccessible::install();
    setFont(theme_->font());
    setPalette(theme_->palette(palette()));
}

Ui::~Ui() = default;

bool Ui::mobile() const {
    return theme_->mobile();
}

StyleBox Shell::box(const QColor& color, int radius, int pad) {
    return StyleBox(color, radius, pad);
}

StyleBox Shell::outline(StyleBox style, const QColor& color) {
    style.border = color;
    return style;
}

void Shell::apply(QWidget* widget, const StyleBox& style) {
    // A sheet without a selector would restyle the widget's children too.
    static int boxes = 0;
    const QString id = QString::number(++boxes);
    widget->setProperty("kit_box", id);
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->setStyleSheet(QStringLiteral("*[kit_box=\"%1\"] { %2 }").arg(id, style.declarations()));
}

void Shell::set_text_color(QWidget* widget, const QColor& color) {
    if (auto* label = qobject_cast<KitLabel*>(widget)) {
        label->set_color(color);
        return;
    }
    QPalette colours = widget->palette();
    colours.setColor(QPalette::WindowText, color);
    colours.setColor(QPalette::Text, color);
    widget->setPalette(colours);
}

bool Shell::is_row(const QWidget* parent) {
    return qobject_cast<QHBoxLayout*>(parent->layout()) != nullptr;
}

namespace {

// Rows made by `line` end in a filler, so that children keep their natural
// width and pack at the start unless one of them expands.
bool ends_in_filler(QBoxLayout* layout) {
    const int count = layout->count();
    return count > 0 && layout->itemAt(count - 1)->spacerItem();
}

} // namespace

void Shell::append(QWidget* parent, QWidget* child, Qt::Alignment alignment) {
    QLayout* layout = parent->layout();
    if (!layout) {
        layout = new QVBoxLayout(parent);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    auto* box = qobject_cast<QBoxLayout*>(layout);
    if (!box) {
        layout->addWidget(child);
        return;
    }
    // Appending a control again (after its size policy changed, say) moves
    // it to the end. Qt would take it out only after the place was chosen,
    // and a place past the end corrupts the layout's list.
    if (box->indexOf(child) >= 0)
        box->removeWidget(child);
    if (!qobject_cast<QHBoxLayout*>(box)) {
        box->addWidget(child, 0, alignment);
        return;
    }
    const bool expands = child->sizePolicy().horizontalPolicy() &
                         (QSizePolicy::ExpandFlag | QSizePolicy::IgnoreFlag);
    const int at = ends_in_filler(box) ? box->count() - 1 : box->count();
    box->insertWidget(at, child, expands ? 1 : 0, alignment);
}

void Ui::sound(const QString& name) {
    if (sounds)
        sounds->play(name);
}

void Shell::wipe(QWidget* parent) {
    QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    auto* row = qobject_cast<QHBoxLayout*>(parent->layout());
    const bool filler = row && ends_in_filler(row);
    if (QLayout* layout = parent->layout()) {
        // Stretches and nested layouts go too, so what is built next stands alone.
        while (QLayoutItem* item = layout->takeAt(0)) {
            if (item->layout() && !item->widget())
                delete item->layout();
            else
                delete item;
        }
    }
    if (filler)
        row->addStretch(0);
    if (children.isEmpty())
        return;
    // Moved out at once, destroyed at the end of the frame: a button may be
    // wiped by its own press. The hidden grave stays in the same window: a
    // control moved to another window takes Qt through every control of
    // this one to mend the focus chain, which a long chat makes slow.
    auto* grave = new QWidget(parent->window());
    grave->hide();
    for (QWidget* child : children) {
        child->hide();
        child->setParent(grave);
    }
    grave->deleteLater();
}

QWidget* Ui::line(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addStretch(0);
    append(parent, row);
    return row;
}

QWidget* Ui::card(QWidget* parent, const QColor& color, int padding, int radius, int gap) {
    auto* panel = new KitPanel(outline(box(color, radius, padding), LINE), parent);
    auto* outer = new QVBoxLayout(panel);
    // The padding lies inside the 1-wide border.
    const int inside = padding + 1;
    outer->setContentsMargins(inside, inside, inside, inside);
    auto* column = new QWidget(panel);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(gap);
    outer->addWidget(column);
    append(parent, panel);
    return column;
}

QWidget* Ui::divider(QWidget* parent) {
    auto* stripe = new ColorRect(LINE, parent);
    stripe->setFixedHeight(1);
    append(parent, stripe);
    return stripe;
}
