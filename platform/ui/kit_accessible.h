#pragma once

#include <QString>

class QWidget;

// What assistive tools (a screen reader, switch access) see of the kit's
// controls beyond Qt's own defaults: cards as groupings, the status line as
// a notification, tabs and picture choices with their selected state, and
// masked fields that never report what is typed into them.
namespace KitAccessible {

// Installs the interfaces and the masking of text events; call once the
// application object exists (the shell does). Later calls do nothing.
void install();

// The role a control takes instead of Qt's: "tab" (a page tab), "choice"
// (one of a set, checked when chosen) or "notification".
void set_role(QWidget* widget, const QString& role);
// Marks a tab or a choice as the selected one.
void set_selected(QWidget* widget, bool selected);
bool selected(const QWidget* widget);

// `text` as it is read aloud: decorative glyphs (●, ↑, the "?" before a
// help button's word) left out, the middle dot between parts read as a
// pause, "6–32" as a range.
QString spoken(const QString& text);

} // namespace KitAccessible
