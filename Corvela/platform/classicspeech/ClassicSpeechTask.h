#pragma once

#include "platform/sound/PcmBuffer.h"

namespace corvela {

// One buffer-fed recognition request and its running task. append() and endAudio() may be
// called from any thread, one call at a time; cancel() stops the task without a result.
// After endAudio() the task delivers its final result (or its failure) through the handler
// it was started with.
class ClassicSpeechTask {
public:
    virtual ~ClassicSpeechTask() = default;

    virtual void append(const PcmBuffer& buffer) = 0;
    virtual void endAudio() = 0;
    virtual void cancel() = 0;

    // The task's state as a number for log lines (0 starting, 1 running, 2 finishing,
    // 3 canceling, 4 completed).
    [[nodiscard]] virtual int state() const = 0;
    [[nodiscard]] virtual bool isFinishing() const = 0;
    // The seconds of appended audio the task has yet to work through: how far the recognizer
    // runs behind the sound.
    [[nodiscard]] virtual double backlogSeconds() const = 0;
};

} // namespace corvela
