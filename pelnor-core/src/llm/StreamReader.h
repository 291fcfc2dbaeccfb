#pragma once

#include "runtime/CoreError.h"
#include "runtime/TextSink.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelnor::llm {

// Reads the server-sent events of a streamed chat reply, in blocks as they arrive, and passes
// the answer text to a sink at once; the amount of thinking goes to the sink as a status line,
// at most once per 300 thinking characters. Understands OpenAI-compatible deltas
// (delta.content, delta.reasoning_content) and Anthropic content_block_delta events
// (text_delta, thinking_delta). An event of type "error", or one carrying an "error" member as
// OpenAI-compatible servers send mid-stream, ends the stream with that error. Lines are cut at line
// feeds as bytes, so a character split between blocks arrives whole; an unfinished last line is
// never read.
//
// One reader per request, used by one thread at a time. The sink, when not null, must outlive
// the reader; it is called on the thread that calls feed().
class StreamReader {
public:
    static constexpr std::uint64_t kStatusEveryChars = 300;
    // How much of a body without events is kept to be read as a whole at its end.
    static constexpr std::size_t kBodyHeadBytes = 64 * 1024;

    explicit StreamReader(TextSink* sink) : sink_(sink) {}

    // Handles every complete line in `bytes` and what was buffered before them. Gives the
    // stream's error (Api, the provider's message or "stream error") when an error event
    // arrives; nothing more should be fed after that.
    [[nodiscard]] std::optional<CoreError> feed(std::string_view bytes);

    // Called when the body has ended. A body without a single event that is a JSON object
    // carrying an error (a server may answer a streamed request that way, with status 200)
    // gives that error as Api, so that the server's message is not lost.
    [[nodiscard]] std::optional<CoreError> finish() const;

    // All answer text so far, untrimmed.
    const std::string& answer() const { return answer_; }

    std::uint64_t thinking_chars() const { return thinkingTotal_; }

private:
    std::optional<CoreError> handle_line(std::string_view bytes);

    TextSink* sink_;
    std::string buffer_;
    std::string head_;
    bool sawEvent_ = false;
    std::string answer_;
    std::uint64_t thinkingTotal_ = 0;
    std::uint64_t thinkingReported_ = 0;
};

} // namespace pelnor::llm
