#pragma once

#include <string_view>

namespace pelnor {

// The labels of the live notes document in one interface language.
struct NotesLabels {
    std::string_view keyPoints;
    std::string_view minutes;
    std::string_view updated;
    std::string_view lines;
    std::string_view segments;
    std::string_view pending;
    std::string_view collecting;
    std::string_view finalizing;
    std::string_view saved;

    // The set of "zh-Hant", "zh", "ja", "ko", "de", "fr", "ru" or "es" by exact match; the
    // English set for every other code.
    [[nodiscard]] static const NotesLabels& for_language(std::string_view uiLang);
};

} // namespace pelnor
