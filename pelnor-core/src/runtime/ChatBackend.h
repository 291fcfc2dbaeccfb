#pragma once

#include "runtime/BackendError.h"
#include "runtime/Future.h"

#include <cstdint>
#include <string>

namespace pelnor {

// A chat model that the application supplies (the on-device model), used by the core as
// the language-model client's fallback. chat() is called from the core's runtime workers,
// possibly several at once; priority 0 is urgent (captions), 1 is ordinary.
class ChatBackend {
public:
    virtual ~ChatBackend() = default;
    virtual Future<std::string, BackendError> chat(std::string system, std::string user,
                                                   std::uint8_t priority) = 0;
    virtual std::string name() = 0;
};

// Calls backend.chat(), turning a failure of the callback that is not a BackendError of its
// own (an exception) into BackendError::Other "callback: {reason}".
Future<std::string, BackendError> call_chat(ChatBackend& backend, std::string system,
                                            std::string user, std::uint8_t priority);

// backend.name(), or "callback: {reason}" when the callback throws.
std::string call_name(ChatBackend& backend);

} // namespace pelnor
