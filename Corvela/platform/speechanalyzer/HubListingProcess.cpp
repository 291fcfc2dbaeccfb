/*
 * Runs the helper program once per check and turns its exit status and standard output into either
 * a plain return or an exception.
 */
#include "platform/speechanalyzer/HubListingProcess.h"

#include "hub/http/ModelHub.h"
#include "hub/http/ModelRegistry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <stdexcept>

namespace corvela {
namespace {

using namespace pelnor::speech;

constexpr const char* kHelper = "pelnor-hub-listing";

QString helperPath() {
    for (const QString& folder : QCoreApplication::libraryPaths()) {
        const QFileInfo candidate(folder + u'/' + QString::fromLatin1(kHelper));
        if (candidate.isExecutable()) {
            return candidate.absoluteFilePath();
        }
    }
    throw std::runtime_error(std::string("cannot find ") + kHelper);
}

// The helper's standard output to its end, and its exit status.
std::pair<std::string, int> run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    // Errors go straight to this program's standard error, so they do not mix with the output that
    // check() may throw as its message.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted(-1)) {
        throw std::runtime_error(std::string("cannot run ") + kHelper + ": " +
                                 process.errorString().toStdString());
    }
    // Waits without a time limit. The result is not looked at, since a crash shows in
    // exitStatus(), and the exit code means something only after a normal exit.
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit) {
        throw std::runtime_error(std::string(kHelper) + " ended without an answer");
    }
    return {process.readAllStandardOutput().toStdString(), process.exitCode()};
}

} // namespace

void HubListingProcess::check(const WhisperModelFile& model) {
    const auto text = [](const std::string& value) { return QString::fromStdString(value); };
    // The arguments go by position. Mapped repository, revision, base address and offline mode are
    // worked out in this process and handed over as plain values.
    const auto [output, status] =
        run(helperPath(),
            {text(model.repository), text(ModelRegistry::mappedRepo(model.repository)),
             text(ModelRegistry::effectiveRevision(model.repository, model.revision)),
             text(model.fileName), text(ModelRegistry::baseURL()),
             ModelHub::offlineMode() ? QStringLiteral("offline") : QStringLiteral("online")});
    if (status == 0) {
        return;
    }
    // With status 1 the output is the description; for other nonzero statuses it is ignored and
    // only the number is reported.
    if (status == 1) {
        throw std::runtime_error(output);
    }
    throw std::runtime_error(std::string(kHelper) + " failed with status " +
                             std::to_string(status));
}

} // namespace corvela
