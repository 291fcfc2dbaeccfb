#include "platform/speechanalyzer/HubListingProcess.h"

#include "hub/http/ModelHub.h"
#include "hub/http/ModelRegistry.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvela {
namespace {

using namespace pelnor::speech;

constexpr const char* kHelper = "pelnor-hub-listing";

std::string helperPath() {
    for (const QString& folder : QCoreApplication::libraryPaths()) {
        const QFileInfo candidate(folder + u'/' + QString::fromLatin1(kHelper));
        if (candidate.isExecutable()) {
            return candidate.absoluteFilePath().toStdString();
        }
    }
    throw std::runtime_error(std::string("cannot find ") + kHelper);
}

std::runtime_error systemError(const char* what, int error) {
    return std::runtime_error(std::string("cannot run ") + kHelper + ": " + what + ": " +
                              std::strerror(error));
}

// The helper's standard output to its end, and its exit status.
std::pair<std::string, int> run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        throw systemError("pipe", errno);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (spawned != 0) {
        ::close(pipe[0]);
        throw systemError("spawn", spawned);
    }
    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
        if (got > 0) {
            output.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) {
        throw std::runtime_error(std::string(kHelper) + " ended without an answer");
    }
    return {std::move(output), WEXITSTATUS(status)};
}

} // namespace

void HubListingProcess::check(const WhisperModelFile& model) {
    const auto [output, status] =
        run({helperPath(), model.repository, ModelRegistry::mappedRepo(model.repository),
             ModelRegistry::effectiveRevision(model.repository, model.revision), model.fileName,
             ModelRegistry::baseURL(), ModelHub::offlineMode() ? "offline" : "online"});
    if (status == 0) {
        return;
    }
    if (status == 1) {
        throw std::runtime_error(output);
    }
    throw std::runtime_error(std::string(kHelper) + " failed with status " +
                             std::to_string(status));
}

} // namespace corvela
