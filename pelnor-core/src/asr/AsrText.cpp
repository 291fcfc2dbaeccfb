/*
 * Turns the model's raw answer into transcript and language, and measures and trims transcripts by
 * character. parse_asr_output works on views into the raw answer and copies the parts it returns.
 * The other two functions first decode the text into scalars with byte offsets, so that counts go
 * by character rather than byte and a cut cannot fall inside a multi-byte sequence.
 */
#include "asr/AsrText.h"

#include "runtime/Utf8.h"

#include <unicode/uchar.h>

#include <vector>

namespace pelnor {

namespace {

// The scalar values of the text with their byte offsets.
struct Scalar {
    UChar32 c;
    std::size_t begin;
    std::size_t end;
};

std::vector<Scalar> scalars(std::string_view text) {
    std::vector<Scalar> out;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t begin = pos;
        const auto c = static_cast<UChar32>(next_char(text, pos));
        out.push_back({c, begin, pos});
    }
    return out;
}

bool is_cjk(UChar32 c) {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7AF);
}

bool is_alphanumeric(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) {
        return true;
    }
    auto category = u_charType(c);
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
           category == U_OTHER_NUMBER;
}

bool is_trailing_punctuation(UChar32 c) {
    switch (c) {
    case U' ':
    case U'!':
    case U',':
    case U'.':
    case U'?':
    case 0xFF01:
    case 0xFF0C:
    case 0xFF1F:
    case 0x3001:
    case 0x3002:
        return true;
    default:
        return false;
    }
}

} // namespace

// An answer that is all white space gives an empty text, not an error. The split is at the first
// marker, so a second one would stay in the transcript.
AsrText parse_asr_output(std::string_view raw, const std::optional<std::string>& forced) {
    std::string_view answer = trim(raw);
    if (forced) {
        if (answer.starts_with(kAsrTextMarker)) {
            answer.remove_prefix(kAsrTextMarker.size());
        }
        return {std::string(trim(answer)), *forced};
    }
    auto marker = answer.find(kAsrTextMarker);
    if (marker == std::string_view::npos) {
        return {std::string(answer), ""};
    }
    std::string_view head = trim(answer.substr(0, marker));
    constexpr std::string_view word = "language";
    if (head.starts_with(word)) {
        head = trim(head.substr(word.size()));
    }
    return {std::string(trim(answer.substr(marker + kAsrTextMarker.size()))), std::string(head)};
}

double speaking_time_secs(std::string_view text) {
    std::size_t cjk = 0;
    std::size_t alphanumeric = 0;
    for (const auto& s : scalars(text)) {
        if (is_cjk(s.c)) {
            ++cjk;
        }
        if (is_cjk(s.c) || is_alphanumeric(s.c)) {
            ++alphanumeric;
        }
    }
    // Each CJK character is counted in both totals, whatever its Unicode class, so the unsigned
    // difference cannot wrap below zero. Four characters of which two are CJK take 0.5 * 2 + 2 /
    // 6, about 1.33 s.
    return 0.5 * static_cast<double>(cjk) + static_cast<double>(alphanumeric - cjk) / 6.0;
}

std::string strip_trailing_punctuation(std::string_view text) {
    auto all = scalars(text);
    std::size_t keep = all.size();
    while (keep > 0 && is_trailing_punctuation(all[keep - 1].c)) {
        --keep;
    }
    // For "Hi. " keep falls from 4 to 2 and the text is cut at byte 2. A text of punctuation alone
    // leaves keep at 0, which must not index all[keep - 1].
    return std::string(text.substr(0, keep == 0 ? 0 : all[keep - 1].end));
}

} // namespace pelnor
