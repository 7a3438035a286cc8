#pragma once

// Qt's own dialogs and standard texts (the file dialog, the line edit's
// menu) in Simplified Chinese like the rest of the app, whatever the
// system's language: Qt's translations as the system installed them.
// Answers whether they were found.
bool install_qt_translations();
