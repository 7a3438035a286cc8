// What the views reach of the shell beyond the builders: the places they
// build into, the scroll, the confirmation on show and a screen over the
// whole frame.
#include "ui.h"

#include "ui/color_rect.h"
#include "ui/confirm_dialog.h"

#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

void Ui::show_composer() {
    if (composer)
        composer->show();
}

void Ui::set_heading(const QString& title) {
    if (heading)
        heading->setText(title);
}

QScrollBar* Ui::page_scroll_bar() const {
    return scroller ? scroller->verticalScrollBar() : nullptr;
}

QRect Ui::page_area() const {
    if (!scroller)
        return {};
    return {scroller->mapToGlobal(QPoint(0, 0)), scroller->size()};
}

QWidget* Ui::open_confirmation() const {
    return dialog && dialog->isVisible() ? dialog.data() : nullptr;
}

QWidget* Ui::open_full_screen(const QColor& background) {
    shell_layout->hide();
    shell_background->set_color(background);
    auto* screen = new QWidget(shell_inset);
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    shell_inset->layout()->addWidget(screen);
    return screen;
}

void Ui::close_full_screen(QWidget* screen) {
    screen->hide();
    if (QLayout* layout = screen->parentWidget() ? screen->parentWidget()->layout() : nullptr)
        layout->removeWidget(screen);
    // Later: the screen may be closing from its own button's press.
    screen->deleteLater();
    if (shell_layout)
        shell_layout->show();
    if (shell_background)
        shell_background->set_color(PAPER);
}

void Ui::set_picture_sources(PictureSource portraits, PictureSource covers) {
    portraits_ = std::move(portraits);
    covers_ = std::move(covers);
}

void Ui::portrait_for(QWidget* picture, const QJsonObject& person) {
    if (portraits_)
        portraits_(picture, person);
}

void Ui::cover_for(QWidget* picture, const QJsonObject& game) {
    if (covers_)
        covers_(picture, game);
}
