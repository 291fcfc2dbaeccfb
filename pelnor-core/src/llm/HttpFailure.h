#pragma once

#include <string>

namespace pelnor::llm {

// A transport failure: no complete reply came. The kind tells time-outs, connection failures
// and failures to send apart; text is the HTTP library's own description.
struct HttpFailure {
    enum class Kind { Timeout, Connect, Send, Other };

    Kind kind = Kind::Other;
    std::string text;
};

} // namespace pelnor::llm
