#pragma once

#include "runtime/Future.h"

#include <string>
#include <vector>

namespace pelnor::agent {

// The language model as the research agent sees it. Called from the core's runtime
// workers, one step at a time per run; several runs may call one model at once.
class Model {
public:
    virtual ~Model() = default;

    // Whether a step can be asked at all now.
    [[nodiscard]] virtual bool available() const = 0;

    // One step: the system prompt and the conversation turns in order; the model's reply
    // text, or CoreError (Unavailable when no provider can be used, Refused when the model
    // declined, the provider's error text when the request was too large).
    [[nodiscard]] virtual Future<std::string> step(std::string system,
                                                   std::vector<std::string> turns) = 0;
};

} // namespace pelnor::agent
