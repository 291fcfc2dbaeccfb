/*
 * Installs the build into a temporary folder and runs programs for the tests, collecting their
 * output. The constructor runs the install through the same runTool the tests use and keeps its
 * result, from which ok() and log() answer later.
 */
#include "InstalledFiles.h"

#include <filesystem>

namespace corvela::test {

ToolRun runTool(const QString& program, const QStringList& arguments,
                const QProcessEnvironment& environment, int timeoutMs) {
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    ToolRun run;
    // False both when the program could not start and when time ran out; error() tells the two
    // apart.
    if (!tool.waitForFinished(timeoutMs)) {
        if (tool.error() == QProcess::FailedToStart) {
            run.err = QStringLiteral("did not start: ") + tool.errorString();
            return run;
        }
        tool.kill();
        // Waits for the killed process to end, so that its last error output can be read.
        tool.waitForFinished();
        run.err = QStringLiteral("still running after %1 s; it printed: ").arg(timeoutMs / 1000) +
                  QString::fromLocal8Bit(tool.readAllStandardError());
        return run;
    }
    // exitCode() means nothing after a crash, hence -1.
    run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.out = QString::fromLocal8Bit(tool.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(tool.readAllStandardError());
    return run;
}

InstalledFiles::InstalledFiles() {
    // Replaces the folder's mode with 0755; another user could not reach the prefix through a
    // private folder.
    std::filesystem::permissions(
        dir_.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                         std::filesystem::perms::others_exec);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The tests run where the libraries are: the launcher runs the program directly.
    environment.remove(QStringLiteral("PELNOR_RUNTIME_ROOT"));
    // CMake puts DESTDIR in front of the prefix, which would move the install out of this folder.
    environment.remove(QStringLiteral("DESTDIR"));
    installed_ = runTool(QStringLiteral(PELNOR_CMAKE),
                         {QStringLiteral("--install"), QStringLiteral(PELNOR_BUILD_DIR),
                          QStringLiteral("--prefix"), prefix()},
                         environment);
}

QString InstalledFiles::prefix() const {
    return QString::fromStdString((dir_.path() / "prefix").string());
}

QString InstalledFiles::path(const QString& relative) const {
    return prefix() + u'/' + relative;
}

} // namespace corvela::test
