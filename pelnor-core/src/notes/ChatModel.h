#pragma once

#include "runtime/Future.h"
#include "runtime/TextSink.h"

#include <memory>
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

    // Whether the HTTP provider itself can be used, so that a whole transcript fits in one
    // request; false when only the small on-device model would answer, as for a model that
    // does not say.
    [[nodiscard]] virtual bool api_available() const { return false; }

    // One chat request; the reply text, or CoreError (Refused when the model declined,
    // Unavailable with a message for the user when no provider can be used).
    [[nodiscard]] virtual Future<std::string> chat(std::string system, std::string user,
                                                   double timeoutSecs) = 0;

    // chat() whose reply text is handed to `sink` piece by piece while it arrives, with
    // progress texts to its on_status; the result is the whole reply. The sink is held until
    // the request ends and is called from the runtime's threads, one call at a time. A model
    // that cannot stream hands the whole reply to on_text once.
    [[nodiscard]] virtual Future<std::string> chat_streamed(std::string system, std::string user,
                                                            double timeoutSecs,
                                                            std::shared_ptr<TextSink> sink);
};

} // namespace pelnor
