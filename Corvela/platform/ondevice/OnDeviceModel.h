#pragma once

#include <cstddef>
#include <expected>
#include <string>

namespace corvela {

// Why a generation failed, in the kinds that the chat backend maps to its errors.
struct OnDeviceError {
    enum class Kind { ContextExceeded, Busy, Other };
    Kind kind = Kind::Other;
    std::string description;
};

// The language model that runs on this machine: the application's fallback chat model.
// Each respond() is one generation in a session of its own (nothing carries over between
// calls). respond() blocks for the whole generation: call it from a blocking-pool thread,
// never the main thread or a runtime worker. Implementations allow concurrent calls.
class OnDeviceModel {
public:
    enum class State {
        Available,    // a model is installed and can answer
        NotInstalled, // no model on this machine
        Unavailable,  // installed but it cannot be used (it failed to load)
    };

    virtual ~OnDeviceModel() = default;

    virtual State state() = 0;

    // The answer to `user` under the instructions `system`, at most `maxTokens` long.
    virtual std::expected<std::string, OnDeviceError>
    respond(const std::string& system, const std::string& user, std::size_t maxTokens) = 0;
};

} // namespace corvela
