#pragma once

#include <QString>

namespace corvela::test {

// The private folder that this test program's XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_STATE_HOME and HOME point into; set before any test runs.
QString testHome();

// A new empty folder below testHome().
QString freshFolder(const QString& name);

// Everything in the process's native.log, after flushLogFile().
QString loggedText();

} // namespace corvela::test
