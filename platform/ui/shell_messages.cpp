#include "ui.h"

#include "ui/confirm_dialog.h"

#include <QLabel>

void Ui::tell(const QString& message) {
    if (!alert)
        return;
    alert->setText(message);
    // Shown afresh each time, so a screen reader speaks a repeated message too.
    alert->hide();
    alert->setVisible(!message.isEmpty());
}

void Ui::announce(const QString& message) {
    if (!announcer || message.isEmpty())
        return;
    announcer->setText(message);
    announcer->hide();
    announcer->show();
}

QString Ui::status_text() const {
    return alert ? alert->text() : QString();
}

void Ui::confirm(const QString& title, const QString& message, std::function<void()> ok,
                 const QString& yes, std::function<void()> cancel) {
    // One confirmation at a time: a request made meanwhile is dropped.
    if (dialog && dialog->isVisible())
        return;
    dialog = new ConfirmDialog(*this, title, message, std::move(ok),
                               yes.isEmpty() ? QStringLiteral("确定") : yes, std::move(cancel));
    dialog->open_centred();
}
