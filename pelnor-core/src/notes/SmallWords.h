#pragma once

#include <string>
#include <string_view>

namespace pelnor {

// The language name for prompts and the heading words of notes written by parts.
struct SmallWords {
    std::string language;
    std::string_view keyPoints;
    std::string_view discussion;
    std::string_view decisions;
    std::string_view actionItems;
    std::string_view decision;
    std::string_view action;
    std::string_view nothing;

    // The words for `language` (trimmed) or, for an empty or unlisted name, for the language
    // detected from the first 4000 characters of `transcript`.
    [[nodiscard]] static SmallWords for_transcript(std::string_view transcript,
                                                   std::string_view language);
};

} // namespace pelnor
