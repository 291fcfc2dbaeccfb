#pragma once

#include <functional>
#include <string>

namespace corvela {

// One recording played on the desktop's sound output. Times are in seconds. The answer of
// open() arrives once through onOpened from the event loop, never from inside a call of the
// player, so its receiver may drop the player then. Main thread only.
class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;

    // Opens the recording at `file` (UTF-8); onOpened(true) once its duration is known.
    virtual void open(const std::string& file) = 0;
    virtual double duration() const = 0;
    virtual double position() const = 0;
    virtual void setPosition(double seconds) = 0;
    virtual void setRate(double rate) = 0;
    // Whether playback started.
    [[nodiscard]] virtual bool play() = 0;
    virtual void pause() = 0;
    // False once paused or at the end of the recording.
    virtual bool isPlaying() const = 0;

    std::function<void(bool ok)> onOpened;
};

} // namespace corvela
