#include "asr/AsrText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <vector>

namespace pelnor {

namespace {

// Decodes well-formed UTF-8 (the inputs here are already repaired) into scalar values with
// their byte offsets.
struct Scalar {
    UChar32 c;
    std::size_t begin;
    std::size_t end;
};

std::vector<Scalar> scalars(std::string_view text) {
    std::vector<Scalar> out;
    int32_t i = 0;
    const auto length = static_cast<int32_t>(text.size());
    while (i < length) {
        int32_t begin = i;
        UChar32 c = 0;
        U8_NEXT(text.data(), i, length, c);
        out.push_back(
            {c < 0 ? 0xFFFD : c, static_cast<std::size_t>(begin), static_cast<std::size_t>(i)});
    }
    return out;
}

std::string_view trim_white_space(std::string_view text) {
    auto all = scalars(text);
    std::size_t first = 0;
    while (first < all.size() && u_isUWhiteSpace(all[first].c)) {
        ++first;
    }
    std::size_t last = all.size();
    while (last > first && u_isUWhiteSpace(all[last - 1].c)) {
        --last;
    }
    if (first == last) {
        return {};
    }
    return text.substr(all[first].begin, all[last - 1].end - all[first].begin);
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

AsrText parse_asr_output(std::string_view raw, const std::optional<std::string>& forced) {
    std::string_view answer = trim_white_space(raw);
    if (forced) {
        if (answer.starts_with(kAsrTextMarker)) {
            answer.remove_prefix(kAsrTextMarker.size());
        }
        return {std::string(trim_white_space(answer)), *forced};
    }
    auto marker = answer.find(kAsrTextMarker);
    if (marker == std::string_view::npos) {
        return {std::string(answer), ""};
    }
    std::string_view head = trim_white_space(answer.substr(0, marker));
    constexpr std::string_view word = "language";
    if (head.starts_with(word)) {
        head = trim_white_space(head.substr(word.size()));
    }
    return {std::string(trim_white_space(answer.substr(marker + kAsrTextMarker.size()))),
            std::string(head)};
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
    return 0.5 * static_cast<double>(cjk) + static_cast<double>(alphanumeric - cjk) / 6.0;
}

std::string strip_trailing_punctuation(std::string_view text) {
    auto all = scalars(text);
    std::size_t keep = all.size();
    while (keep > 0 && is_trailing_punctuation(all[keep - 1].c)) {
        --keep;
    }
    return std::string(text.substr(0, keep == 0 ? 0 : all[keep - 1].end));
}

std::size_t char_count(std::string_view text) {
    return scalars(text).size();
}

std::string repair_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    int32_t i = 0;
    const auto length = static_cast<int32_t>(bytes.size());
    while (i < length) {
        int32_t begin = i;
        UChar32 c = 0;
        U8_NEXT(bytes.data(), i, length, c);
        if (c < 0) {
            out.append("\xEF\xBF\xBD");
        } else {
            out.append(bytes.substr(begin, i - begin));
        }
    }
    return out;
}

} // namespace pelnor
