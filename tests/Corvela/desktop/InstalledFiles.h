#pragma once

#include "TempDir.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace corvela::test {

// The output and exit code of a finished program; -1 when a signal ended it, or when it did
// not start or end in time (its error output then says which).
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs `program` with `arguments` (and `environment`, when given) until it ends.
ToolRun runTool(const QString& program, const QStringList& arguments,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                int timeoutMs = 120'000);

// This build installed with cmake --install into a fresh prefix (world-readable, so that
// another user can run it), as on a system that has the program's libraries itself.
class InstalledFiles {
public:
    InstalledFiles();

    // Whether the install succeeded; its output otherwise.
    bool ok() const { return installed_.exitCode == 0; }
    QString log() const { return installed_.out + installed_.err; }

    QString prefix() const;
    // The path of `relative` under the prefix.
    QString path(const QString& relative) const;
    QString launcher() const { return path(QStringLiteral("bin/pelnor")); }

private:
    pelnor::test::TempDir dir_;
    ToolRun installed_;
};

} // namespace corvela::test
