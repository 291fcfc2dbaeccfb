/*
 * Maps languages to their two-letter codes and scripts through one compile-time table. Lookups by
 * language index the table directly with the enumerator's value, while lookups by code search it
 * row by row. The table must therefore keep the declaration order of the Language enum.
 */
#include "hub/common/Language.h"

#include <array>

namespace pelnor::speech {

namespace {

struct Row {
    Language language;
    std::string_view code;
    Script script;
};

// Row n must describe the enumerator with value n: Language::german is 3, and kRows[3] holds "de".
// A row out of place would give wrong codes and scripts without a compile error. When adding a
// language, put the row at the enumerator's position and raise the size of both arrays.
constexpr std::array<Row, 28> kRows{{
    {Language::english, "en", Script::latin},       {Language::spanish, "es", Script::latin},
    {Language::french, "fr", Script::latin},        {Language::german, "de", Script::latin},
    {Language::italian, "it", Script::latin},       {Language::portuguese, "pt", Script::latin},
    {Language::romanian, "ro", Script::latin},      {Language::dutch, "nl", Script::latin},
    {Language::danish, "da", Script::latin},        {Language::swedish, "sv", Script::latin},
    {Language::finnish, "fi", Script::latin},       {Language::hungarian, "hu", Script::latin},
    {Language::estonian, "et", Script::latin},      {Language::latvian, "lv", Script::latin},
    {Language::lithuanian, "lt", Script::latin},    {Language::maltese, "mt", Script::latin},
    {Language::polish, "pl", Script::latin},        {Language::czech, "cs", Script::latin},
    {Language::slovak, "sk", Script::latin},        {Language::slovenian, "sl", Script::latin},
    {Language::croatian, "hr", Script::latin},      {Language::bosnian, "bs", Script::latin},
    {Language::russian, "ru", Script::cyrillic},    {Language::ukrainian, "uk", Script::cyrillic},
    {Language::belarusian, "be", Script::cyrillic}, {Language::bulgarian, "bg", Script::cyrillic},
    {Language::serbian, "sr", Script::cyrillic},    {Language::greek, "el", Script::greek},
}};

// Derived from the table at compile time, so the list cannot disagree with its rows. It has static
// storage, which keeps the span from allLanguages() valid for the whole run.
constexpr std::array<Language, 28> kAll = [] {
    std::array<Language, 28> all{};
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        all[i] = kRows[i].language;
    }
    return all;
}();

} // namespace

std::span<const Language> allLanguages() {
    return kAll;
}

std::string_view rawValue(Language language) {
    return kRows[static_cast<std::size_t>(language)].code;
}

std::optional<Language> languageFromRawValue(std::string_view code) {
    for (const auto& row : kRows) {
        // The comparison is exact, so "EN", "en-US" and an empty text all give none.
        if (row.code == code) {
            return row.language;
        }
    }
    return std::nullopt;
}

Script script(Language language) {
    return kRows[static_cast<std::size_t>(language)].script;
}

} // namespace pelnor::speech
