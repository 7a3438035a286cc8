#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class Ui;

namespace test {

// Hidden on purpose, by itself or with a container up to `top` (a control
// built a moment ago is hidden only until its first show, and a wipe or a
// rebuild puts the old controls away).
bool put_away(const QWidget* widget, const QWidget* top = nullptr);

// A control as a user's finger reaches it: a click at its centre when it is
// on screen, its own click otherwise. False, and nothing pressed, for a
// missing or disabled control.
[[nodiscard]] bool press(QAbstractButton* control);
// A keyboard user's press: focus on the control, then the key.
bool press_key(QWidget* control, int key);

// What a user sees of an app's shell, or of one window or overlay: controls
// found by their text or the name a screen reader gives them, fields by their
// placeholder or accessible name, and the labels' texts.
class Screen {
public:
    // The open dialog first (its buttons may repeat the page's "下载"), then
    // the page, the composer and the rest of the shell.
    explicit Screen(Ui& shell);
    explicit Screen(QWidget* within);

    // Only the shell's page, its navigation bar, or its open dialog (empty
    // when none is open).
    Screen page() const;
    Screen nav() const;
    Screen dialog() const;

    template <typename T = QAbstractButton> T* find(const QString& text_or_name) const {
        T* disabled = nullptr;
        for (QWidget* widget : reachable())
            if (T* control = qobject_cast<T*>(widget); control && named(control, text_or_name)) {
                if (enabled(control))
                    return control;
                if (!disabled)
                    disabled = control;
            }
        return disabled;
    }
    QPushButton* button(const QString& text_or_name) const;
    // The button a screen reader calls `name`, as Qt's accessibility tells it.
    QAbstractButton* heard_as(const QString& name) const;
    // The button a press would reach now: shown and enabled.
    QPushButton* pressable(const QString& text_or_name) const;
    // The first button whose text or accessible name begins with `prefix`.
    QPushButton* button_starting(const QString& prefix) const;
    QLineEdit* field(const QString& placeholder_or_name) const;
    QLabel* label(const QString& text) const;

    [[nodiscard]] bool press(const QString& text_or_name) const;
    [[nodiscard]] bool fill(const QString& placeholder_or_name, const QString& text) const;

    // The texts of the labels that say something.
    QStringList labels() const;
    QStringList buttons() const;
    // A label or a button says it.
    bool shows(const QString& text) const;

    // Every control a user could reach, the open dialog's first.
    QList<QWidget*> reachable() const;

private:
    QList<QPointer<QWidget>> places_;
    QPointer<QWidget> top_;
    Ui* shell_ = nullptr;

    static bool named(const QWidget* control, const QString& text_or_name);
    static bool enabled(const QWidget* control);
};

} // namespace test
