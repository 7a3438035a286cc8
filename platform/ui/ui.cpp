#include "ui.h"

#include "ui/sound_player.h"

#include <QLabel>
#include <QVBoxLayout>

Ui::Ui(PlatformBridge& bridge_, const Environment& env_, QWidget* parent)
    : QWidget(parent), bridge(bridge_), env(env_) {}

void Ui::shell(std::function<void()> on_back) {
    on_back_ = std::move(on_back);
    sounds = new SoundPlayer(bridge, this);
    auto* layout = new QVBoxLayout(this);
    status_label = new QLabel(this);
    status_label->setObjectName(QStringLiteral("status_label"));
    status_label->setWordWrap(true);
    status_label->hide();
    layout->addWidget(status_label);
    page = new QWidget(this);
    layout->addWidget(page, 1);
}

void Ui::tell(const QString& message) {
    if (!status_label)
        return;
    status_label->setText(message);
    status_label->setVisible(!message.isEmpty());
}

QString Ui::status_text() const {
    return status_label ? status_label->text() : QString();
}

void Ui::sound(const QString& name) {
    if (sounds)
        sounds->play(name);
}
