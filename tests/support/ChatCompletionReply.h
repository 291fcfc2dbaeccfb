#pragma once

#include "FakeHttpServer.h"

#include <string>

namespace pelnor::test {

// A chat-completions reply carrying `text` as the assistant's message; `streamed`, as the
// server-sent events of a streamed request: the text in two deltas, then "[DONE]".
FakeHttpServer::Reply chatCompletionReply(const std::string& text, bool streamed = false);

} // namespace pelnor::test
