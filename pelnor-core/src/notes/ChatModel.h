#pragma once

#include "runtime/Future.h"

#include <string>

namespace pelnor {

// The language model as the meeting engines use it: the primary provider with the fallback
// chat backend behind it. Called from the core's runtime workers, possibly several requests
// at once.
class ChatModel {
public:
    virtual ~ChatModel() = default;

    // Whether a request can be made at all (a usable provider or a fallback backend).
    [[nodiscard]] virtual bool available() const = 0;

    // One chat request; the reply text, or CoreError (Refused when the model declined,
    // Unavailable with a message for the user when no provider can be used).
    [[nodiscard]] virtual Future<std::string> chat(std::string system, std::string user,
                                                   double timeoutSecs) = 0;
};

} // namespace pelnor
