#pragma once

#include <string>

namespace pelnor {

// Receives a streamed reply. Called from the core's runtime workers, possibly from several
// threads over the life of one request; an implementation must accept calls from any thread.
class TextSink {
public:
    virtual ~TextSink() = default;
    virtual void on_status(const std::string& text) = 0;
    virtual void on_text(const std::string& delta) = 0;
};

} // namespace pelnor
