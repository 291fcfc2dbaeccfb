/*
 * Runs the body in a fork, so that a crash ends only the child, and folds its wait status into one
 * number.
 */
#include "ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace pelnor::test {

int run_in_child(const std::function<int()>& body) {
    // Output still buffered at the fork would be copied into the child and written twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        int code = body();
        std::fflush(nullptr);
        // Leaves without the exit handlers and static destructors inherited from the parent.
        _exit(code);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

} // namespace pelnor::test
