#pragma once

#include "PulseDaemon.h"
#include "TempHome.h"

#include "platform/sound/PulseSoundServer.h"
#include "session/Services.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

namespace corvela {
class Engine;
}

namespace corvela::test {

// A meeting on a real sound server: a temporary home, a headless PulseAudio daemon of the
// test's own (its microphone hears whatever is played into "micsink") and the recognizers of a
// fresh install, without a hub to fetch the speech analyzer's model from, so the classic
// recognizer hears the speech. The speech is espeak-ng's, played with paplay.
class LiveMeetingFixture : public ::testing::Test {
protected:
    // A microphone of the daemon's at `micRate`, mono.
    explicit LiveMeetingFixture(int micRate = 44'100) : daemon(micRate, 1) {}

    void SetUp() override;
    void TearDown() override;

    // The controller's services for the home on the daemon: the real clock and the fresh
    // install's recognizers, recording from `source` ("mic", "system" or "both").
    Services services(const QString& source);
    // The speaker diarizer's model, on the tiny generated one.
    static void installDiarizer();
    // `text` spoken by espeak-ng (with its `voice` options) into <daemon folder>/<name>.wav: the
    // file's path, or empty with a failure.
    std::string say(const std::string& name, const std::string& text,
                    const std::string& voice = "-v en-us -s 150 -g 20");

    // Waits until the session listens: its recognizer runs and the capture has counted a
    // second of sound.
    static ::testing::AssertionResult listening(Engine& engine);
    // Runs the shell `command`, which plays speech through the daemon, and waits until the
    // capture has counted a second past its end.
    ::testing::AssertionResult play(Engine& engine, const std::string& command) const;
    // Waits until the recognizer has caught up with what was heard, as a user goes on once
    // the captions show what was said: the classic recognizer has decoded all the sound
    // counted so far, the captions have its results, something was heard, no final line waits
    // for its speaker and at least `lines` lines are committed.
    static ::testing::AssertionResult caughtUp(Engine& engine, std::size_t lines = 0);

    TempHome home;
    PulseDaemon daemon;
    std::shared_ptr<PulseSoundServer> server;
};

} // namespace corvela::test
