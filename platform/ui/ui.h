#pragma once

#include "core/environment.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class PlatformBridge;
class QLabel;
class QVBoxLayout;
class SoundPlayer;

// The widget kit and the shell that every view is drawn into.
class Ui : public QWidget {
    Q_OBJECT
public:
    Ui(PlatformBridge& bridge, const Environment& env, QWidget* parent = nullptr);

    // Builds the shell; `on_back` is what the header's back button calls.
    void shell(std::function<void()> on_back);
    // Shows `message` in the status line; "" hides it.
    void tell(const QString& message);
    QString status_text() const;
    void sound(const QString& name);

    PlatformBridge& bridge;
    Environment env;
    SoundPlayer* sounds = nullptr;
    QPointer<QLabel> status_label;
    QPointer<QWidget> page;

protected:
    std::function<void()> on_back_;
};
