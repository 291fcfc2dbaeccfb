#pragma once

#include <QString>

namespace corvela::test {

// The private folder that this program's XDG_DATA_HOME, XDG_STATE_HOME, HOME and TMPDIR
// point into; set before any test runs.
QString sessionTestHome();

// A new empty folder below it.
QString freshFolder(const QString& name);

// Everything in the process's native.log so far.
QString loggedText();

} // namespace corvela::test
