/*
 * Runs a headless PulseAudio daemon out of a runtime folder, with null sinks standing in for a
 * speaker and a microphone. Commands reach it through run(), which points the clients at the
 * daemon's socket. start() records the daemon's pid, which stop() needs to wait for its end, and
 * the two may be repeated on one object.
 */
#include "PulseDaemon.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <format>
#include <fstream>
#include <utility>

namespace corvela::test {

PulseDaemon::PulseDaemon(int micRate, int micChannels)
    : runtime_(dir_.path().toStdString()), micRate_(micRate), micChannels_(micChannels) {
    ::chmod(runtime_.c_str(), 0700);
}

PulseDaemon::PulseDaemon(std::string runtime, std::string runAs)
    : runtime_(std::move(runtime)), runAs_(std::move(runAs)) {}

PulseDaemon::~PulseDaemon() {
    // Runs before the members are destroyed, so the daemon is told to exit while its folder still
    // exists.
    stop();
}

int PulseDaemon::run(const std::string& command) const {
    const std::string env =
        std::format("export XDG_RUNTIME_DIR='{0}' PULSE_RUNTIME_PATH='{0}' PULSE_STATE_PATH='{0}' "
                    "HOME='{0}' PULSE_SERVER='unix:{0}/native'; ",
                    runtime_);
    int status = -1;
    if (runAs_.empty()) {
        status = std::system((env + command).c_str());
    } else if (FILE* shell = ::popen((runAs_ + " sh").c_str(), "w")) {
        // The script goes in on standard input: no second round of shell quoting.
        std::fputs((env + command + "\n").c_str(), shell);
        status = ::pclose(shell);
    }
    // Gives the shell's exit code, so a status of 0x300 becomes 3. A shell that could not be
    // started or was killed by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool PulseDaemon::start() {
    // With --daemonize=yes the command returns once the daemon is ready to serve.
    const std::string command =
        std::format("pulseaudio -n --daemonize=yes --exit-idle-time=-1 --system=no --realtime=no "
                    "--high-priority=no --log-target=stderr --log-level=error "
                    "-L 'module-native-protocol-unix auth-anonymous=1 socket={0}/native' "
                    "-L 'module-null-sink sink_name=speaker rate=48000 channels=2 "
                    "sink_properties=device.description=Speaker' "
                    "-L 'module-null-sink sink_name=micsink rate={1} channels={2}' "
                    "-L 'module-remap-source source_name=mic master=micsink.monitor "
                    "source_properties=device.description=Microphone' "
                    "&& pactl set-default-sink speaker && pactl set-default-source mic "
                    // A fresh null sink delivers nothing to a new reader for a while; one
                    // suspension wakes it.
                    "&& pactl suspend-sink speaker 1 && pactl suspend-sink speaker 0 "
                    "&& pactl suspend-sink micsink 1 && pactl suspend-sink micsink 0",
                    runtime_, micRate_, micChannels_);
    if (run(command) != 0) {
        return false;
    }
    std::ifstream pidFile(runtime_ + "/pid");
    // Text that is no number reads as 0, which counts as a failed start.
    pidFile >> pid_;
    return pid_ > 0;
}

void PulseDaemon::stop() {
    if (pid_ <= 0) {
        return;
    }
    // Opened before the exit request, so it stands for this very process even if the pid is
    // reused. A daemonized process is no child of this one, so waitpid() could not wait for it.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    run("pactl exit >/dev/null 2>&1");
    if (pidfd >= 0) {
        // The descriptor turns readable when the process ends; the wait gives up after 10 seconds.
        pollfd wait{pidfd, POLLIN, 0};
        ::poll(&wait, 1, 10'000);
        ::close(pidfd);
    }
    pid_ = -1;
}

void PulseDaemon::unplugMicrophone() const {
    // Only the "mic" source goes; micsink and the sinks' monitors stay, so the server still has
    // sources to move a stream to.
    run("pactl unload-module module-remap-source");
}

} // namespace corvela::test
