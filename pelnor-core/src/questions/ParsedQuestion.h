#pragma once

#include <optional>
#include <string>

namespace pelnor {

// A question the model extracted, with the same question in the transcript's language when
// the model gave it apart.
struct ParsedQuestion {
    std::string question;
    std::optional<std::string> askedAs;

    bool operator==(const ParsedQuestion&) const = default;
};

} // namespace pelnor
