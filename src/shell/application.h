#pragma once
// What the program sets up on its application object before the window
// exists. Requires a QApplication.
#include <QFont>
#include <QIcon>
#include <QLocale>

namespace numloto {

// Names the application (the desktop shows its windows as "<caption> —
// numloto") and the desktop entry it belongs to, gives every window the
// program's icon and installs Qt's own translations for the user's locale.
void SetUpApplication();

// The log boxes' font: the desktop's monospace font at its size, with
// Japanese-capable monospace families behind it for the characters it lacks.
QFont LogFont();

// The program's icon, in each size the desktop may ask for.
QIcon ProgramIcon();

// Installs Qt's own translations (qtbase_*.qm in Qt's translations folder)
// for `locale`. Returns false, and installs nothing, when there are none.
bool InstallQtTranslations(const QLocale& locale = QLocale());

}  // namespace numloto
