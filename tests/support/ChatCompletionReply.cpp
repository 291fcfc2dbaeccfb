/*
 * Builds the canned answer of a chat-completions server, either as one JSON body or as server-sent
 * events in the reply's chunks.
 */
#include "ChatCompletionReply.h"

#include <nlohmann/json.hpp>

namespace pelnor::test {

FakeHttpServer::Reply chatCompletionReply(const std::string& text, bool streamed) {
    FakeHttpServer::Reply reply;
    if (streamed) {
        reply.contentType = "text/event-stream";
        // At most nine bytes go first: "Hello world" becomes "Hello wor" and "ld", while "Hello"
        // is followed by an empty second delta.
        const std::size_t split = std::min<std::size_t>(9, text.size());
        for (const std::string& piece : {text.substr(0, split), text.substr(split)}) {
            nlohmann::json chunk = {{"choices", {{{"delta", {{"content", piece}}}}}}};
            reply.chunks.push_back("data: " + chunk.dump() + "\n\n");
        }
        reply.chunks.push_back("data: [DONE]\n\n");
        return reply;
    }
    reply.body =
        nlohmann::json{{"choices", {{{"message", {{"role", "assistant"}, {"content", text}}}}}}}
            .dump();
    return reply;
}

} // namespace pelnor::test
