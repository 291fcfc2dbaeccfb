/*
 * Launches Xvfb on a display number it chooses itself, reads that number from a pipe and points
 * this process's environment at it. Call it before anything connects to a display, since the
 * variables are read at that time.
 */
#include "PrivateXServer.h"

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pelnor::test {
namespace {

// Kept in static storage because the exit handler is a plain function pointer and can capture
// nothing.
pid_t& serverPid() {
    static pid_t pid = 0;
    return pid;
}

} // namespace

bool startPrivateXServer() {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return false;
    }
    // The child inherits the pipe's write end under the same number, so that number can be passed
    // as an argument.
    const std::string fd = std::to_string(pipeEnds[1]);
    char* const argv[] = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"),
                          const_cast<char*>(fd.c_str()), const_cast<char*>("-nolisten"),
                          const_cast<char*>("tcp"),
                          // A server that resets when its last client leaves refuses a client
                          // that connects meanwhile: tests connect and leave all the time.
                          const_cast<char*>("-noreset"), const_cast<char*>("-screen"),
                          const_cast<char*>("0"), const_cast<char*>("1280x800x24"), nullptr};
    pid_t pid = 0;
    const bool spawned = posix_spawnp(&pid, "Xvfb", nullptr, nullptr, argv, environ) == 0;
    // With our copy closed, the read below ends if the server dies without writing; otherwise it
    // would wait forever.
    close(pipeEnds[1]);
    std::string display;
    char ch = 0;
    while (spawned && read(pipeEnds[0], &ch, 1) == 1 && ch != '\n') {
        display += ch;
    }
    close(pipeEnds[0]);
    if (!spawned || display.empty()) {
        return false;
    }
    serverPid() = pid;
    // The server writes only the number: "99" becomes ":99".
    setenv("DISPLAY", (":" + display).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    std::atexit([] {
        kill(serverPid(), SIGTERM);
        waitpid(serverPid(), nullptr, 0);
    });
    return true;
}

} // namespace pelnor::test
