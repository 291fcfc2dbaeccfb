#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace pelnor::speech {

// The languages that the speech package's recognizers know, by their two-letter code, with
// the script each is written in.
enum class Language {
    english,
    spanish,
    french,
    german,
    italian,
    portuguese,
    romanian,
    dutch,
    danish,
    swedish,
    finnish,
    hungarian,
    estonian,
    latvian,
    lithuanian,
    maltese,
    polish,
    czech,
    slovak,
    slovenian,
    croatian,
    bosnian,
    russian,
    ukrainian,
    belarusian,
    bulgarian,
    serbian,
    greek
};

enum class Script { latin, cyrillic, greek };

// Every language, in declaration order.
std::span<const Language> allLanguages();
// The two-letter code, such as "en".
std::string_view rawValue(Language language);
// The language of exactly that code (lower case), or none.
std::optional<Language> languageFromRawValue(std::string_view code);
Script script(Language language);

} // namespace pelnor::speech
