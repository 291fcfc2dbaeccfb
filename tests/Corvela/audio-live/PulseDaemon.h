#pragma once

#include <QTemporaryDir>

#include <string>
#include <sys/types.h>

namespace corvela::test {

// A headless PulseAudio daemon of the test's own, with a private runtime folder and no
// hardware: a null sink "speaker" (48 kHz stereo) as the default output, and a null sink
// "micsink" whose monitor is remapped as the source "mic" ("Microphone", the default input)
// in the given format. Whatever is played into "micsink" is what the microphone hears.
// Each stays open until stop() or the destructor.
class PulseDaemon {
public:
    explicit PulseDaemon(int micRate = 44'100, int micChannels = 1);
    // A daemon of another user's session: its runtime folder is `runtime` (which that user
    // owns, typically $XDG_RUNTIME_DIR/pulse, where clients look by default), and the daemon
    // and every command of run() start through `runAs` ("setpriv --reuid=… --regid=…").
    PulseDaemon(std::string runtime, std::string runAs);
    ~PulseDaemon();

    // Starts the daemon (again, after stop()); false when it did not come up.
    bool start();
    // Asks the daemon to exit and waits until it has.
    void stop();

    // The address to connect to: "unix:<runtime>/native".
    [[nodiscard]] std::string server() const { return "unix:" + runtime_ + "/native"; }
    [[nodiscard]] std::string folder() const { return runtime_; }

    // Runs a shell command with the daemon's environment; its exit code.
    int run(const std::string& command) const;

    // Removes the microphone from the server.
    void unplugMicrophone() const;

private:
    QTemporaryDir dir_;
    std::string runtime_;
    std::string runAs_;
    int micRate_ = 44'100;
    int micChannels_ = 1;
    pid_t pid_ = -1;
};

} // namespace corvela::test
