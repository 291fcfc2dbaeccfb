#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelnor {

// What the model recognized in one piece of audio: the transcript and the language it was
// decoded in (empty when the model named none).
struct AsrText {
    std::string text;
    std::string language;

    bool operator==(const AsrText&) const = default;
};

// The marker between the model's language header and its transcript.
inline constexpr std::string_view kAsrTextMarker = "<asr_text>";

// Splits the model's answer "language {name}<asr_text>{transcript}" into text and language.
// With `forced`, the prompt already held the header: a leading marker is dropped and the
// language is `forced`. Without it, the part before the first marker names the language
// (its leading word "language" dropped); no marker means the whole answer is the text and
// the language is empty. Unicode white space is trimmed throughout.
AsrText parse_asr_output(std::string_view raw, const std::optional<std::string>& forced);

// How long the text takes to say, in seconds: 0.5 s per kana, CJK ideograph or Hangul
// syllable, and 1/6 s per other alphabetic or numeric character.
double speaking_time_secs(std::string_view text);

// The text without its trailing spaces and sentence punctuation (" !,.?！，？、。"), as a
// partial result shows it.
std::string strip_trailing_punctuation(std::string_view text);

} // namespace pelnor
