#pragma once

#include "asr/AsrEvent.h"
#include "runtime/CoreError.h"

#include <string>
#include <vector>

namespace corvela {

// What the precise recognizer uses of the core's local recognizer (pelnor::LocalAsr), so
// that its event handling can be driven by a script in tests. Every member may be called
// from any thread; stop() and transcribeNow() block until the worker answers.
class LocalAsrPort {
public:
    virtual ~LocalAsrPort() = default;

    [[nodiscard]] virtual pelnor::CoreResult<void> start() = 0;
    virtual void push(std::vector<float> samples) = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual pelnor::CoreResult<std::string>
    transcribeNow(std::vector<float> samples) = 0;
    virtual std::vector<pelnor::AsrEvent> poll() = 0;
    virtual void setHeld(bool held) = 0;
    virtual void setContext(std::string context) = 0;
};

} // namespace corvela
