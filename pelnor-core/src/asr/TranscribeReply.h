#pragma once

#include "runtime/Future.h"

#include <optional>
#include <string>

namespace pelnor {

// The answering end of a one-shot recognition (LocalAsr::transcribe_now). Move-only; when
// it is dropped unanswered, the waiting side learns that no answer will come.
class TranscribeReply {
public:
    // Either the text, or an error text; an error of nullopt means "dropped unanswered".
    using Answer = Future<std::string, std::optional<std::string>>;

    TranscribeReply();
    TranscribeReply(TranscribeReply&& other) noexcept;
    TranscribeReply& operator=(TranscribeReply&& other) noexcept;
    TranscribeReply(const TranscribeReply&) = delete;
    TranscribeReply& operator=(const TranscribeReply&) = delete;
    ~TranscribeReply();

    // The waiting side; take it before the reply is sent away.
    Answer answer() const { return promise_.future(); }

    void text(std::string text);
    void error(std::string text);

private:
    Promise<std::string, std::optional<std::string>> promise_;
    bool armed_ = true;
};

} // namespace pelnor
