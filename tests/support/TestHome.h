#pragma once

#include <QString>

namespace corvela::test {

// The private folder that this test program's XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_STATE_HOME, TMPDIR and HOME point into; set before any test runs, removed after the
// last. The program gets its Qt application object with it (a GUI application, offscreen
// unless QT_QPA_PLATFORM says otherwise, in the programs that link the GUI variant).
QString testHome();

// A new empty folder below testHome().
QString freshFolder(const QString& name);

// The folder of the program's log files, where its native.log stays.
QString programLogFolder();

// What the program's native.log got since the running test began. The log stays in the
// program's folder whatever a test points XDG_STATE_HOME at.
QString loggedText();

} // namespace corvela::test
