/*
 * Gives test fixtures short calls for reading and pressing what an app shows. Each call builds a
 * Screen from the controller's current shell and passes the work on, so no widget is remembered
 * between calls. Dialog and page helpers narrow the search to that part first.
 */
#pragma once

#include "main/main.h"
#include "support/screen.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace test {

// The one place the tests reach an app's shell from its controller.
inline Ui& shell_of(Main& main) {
    return main.shell();
}

inline Screen screen(Main& main) {
    return Screen(shell_of(main));
}

// What a fixture holding an app's controller as `main` reads and presses on
// its screen: derive from OnScreen<Fixture>.
template <typename Fixture> struct OnScreen {
    // The cast reaches the deriving fixture's own `main`, so that must be accessible and set
    // before a helper is called. The test:: prefix is needed because this member hides the free
    // function of the same name.
    Screen screen() const { return test::screen(*static_cast<const Fixture&>(*this).main); }

    QPushButton* button(const QString& text_or_name) const { return screen().button(text_or_name); }
    // Searches below `within` alone, for a text that appears more than once on the screen.
    QPushButton* button(const QString& text_or_name, QWidget* within) const {
        return Screen(within).button(text_or_name);
    }
    QPushButton* pressable(const QString& text_or_name) const {
        return screen().pressable(text_or_name);
    }
    QPushButton* button_starting(const QString& prefix) const {
        return screen().button_starting(prefix);
    }
    QPushButton* dialog_button(const QString& text_or_name) const {
        return screen().dialog().button(text_or_name);
    }
    QLabel* label(const QString& text) const { return screen().label(text); }
    QLineEdit* field(const QString& placeholder_or_name) const {
        return screen().field(placeholder_or_name);
    }
    [[nodiscard]] bool press(const QString& text_or_name) const {
        return screen().press(text_or_name);
    }
    // Without test:: the name would find the member overloads, and this one would call itself
    // forever.
    [[nodiscard]] bool press(QAbstractButton* control) const { return test::press(control); }
    // Looks in the dialog alone, so a button with the same text on the page behind it is not
    // pressed.
    [[nodiscard]] bool confirm(const QString& answer) const {
        return screen().dialog().press(answer);
    }
    [[nodiscard]] bool fill(const QString& placeholder_or_name, const QString& text) const {
        return screen().fill(placeholder_or_name, text);
    }
    QStringList texts() const { return screen().labels(); }
    QStringList buttons() const { return screen().buttons(); }
    QStringList page_texts() const { return screen().page().labels(); }
    QStringList dialog_texts() const { return screen().dialog().labels(); }
    bool shows(const QString& text) const { return screen().shows(text); }
};

} // namespace test
