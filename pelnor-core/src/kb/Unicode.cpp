/*
 * Checks, repairs, walks, trims and lower-cases UTF-8 held in byte strings. Positions are byte
 * offsets, and characters are code points, not what a reader sees as one letter. The trimming
 * functions step through the text with next_char and return views into the caller's bytes, which
 * must outlive them. ICU supplies the character properties and the case mapping beyond ASCII.
 */
#include "kb/Unicode.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <vector>

namespace pelnor::kb {

// The lead byte fixes the length, and the second byte is then narrowed for the four leads where
// some values would be ill-formed. An empty string is valid.
bool is_valid_utf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    // The bounds test comes first, so a sequence cut off by the end of the text fails without a
    // read past it.
    auto cont = [&](std::size_t k) { return i + k < n && (s[i + k] & 0xC0) == 0x80; };
    while (i < n) {
        const uint8_t b = s[i];
        if (b < 0x80) {
            ++i;
        } else if (b >= 0xC2 && b <= 0xDF) {
            if (!cont(1)) {
                return false;
            }
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            if (!cont(1) || !cont(2)) {
                return false;
            }
            // ED A0 80 would be U+D800, a surrogate, and E0 80 80 an overlong zero; both are
            // refused here.
            const uint8_t b1 = s[i + 1];
            if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 > 0x9F)) {
                return false; // overlong, or a surrogate
            }
            i += 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            if (!cont(1) || !cont(2) || !cont(3)) {
                return false;
            }
            const uint8_t b1 = s[i + 1];
            if ((b == 0xF0 && b1 < 0x90) || (b == 0xF4 && b1 > 0x8F)) {
                return false; // overlong, or past U+10FFFF
            }
            i += 4;
        } else {
            // Stray continuation bytes, C0 and C1 (which could only begin overlong forms) and F5
            // and above.
            return false;
        }
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    if (is_valid_utf8(bytes)) {
        return std::string(bytes);
    }
    std::string out;
    // A replacement character takes three bytes and may stand for a single one, so the output can
    // outgrow this.
    out.reserve(bytes.size() + 8);
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const int32_t length = static_cast<int32_t>(bytes.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        // U8_NEXT_OR_FFFD consumes one maximal ill-formed subpart per replacement character.
        U8_NEXT_OR_FFFD(s, i, length, c);
        append_utf8(out, static_cast<char32_t>(c));
    }
    return out;
}

// Needs pos < text.size(), and always moves pos forward, so loops over it end. On ill-formed text
// it gives one U+FFFD a byte, unlike lossy_utf8: a cut-off E4 B8 reads as two here and as one
// there.
char32_t next_char(std::string_view text, std::size_t& pos) {
    const auto b0 = static_cast<uint8_t>(text[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    const std::size_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    // Validating just this slice also catches overlong forms and surrogates, so the decoding below
    // needs no checks.
    if (length == 0 || pos + length > text.size() || !is_valid_utf8(text.substr(pos, length))) {
        // Not expected of valid text; a stray byte stands for U+FFFD and reading goes on.
        ++pos;
        return 0xFFFD;
    }
    auto cont = [&](std::size_t k) { return static_cast<uint8_t>(text[pos + k]) & 0x3Fu; };
    char32_t c;
    if (length == 2) {
        c = (char32_t(b0 & 0x1F) << 6) | cont(1);
    } else if (length == 3) {
        // E4 B8 AD: 0x4000 | 0xE00 | 0x2D = U+4E2D.
        c = (char32_t(b0 & 0x0F) << 12) | (char32_t(cont(1)) << 6) | cont(2);
    } else {
        c = (char32_t(b0 & 0x07) << 18) | (char32_t(cont(1)) << 12) | (char32_t(cont(2)) << 6) |
            cont(3);
    }
    pos += length;
    return c;
}

// Counts the bytes that are not continuation bytes, which equals the number of characters in valid
// text only.
std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (char ch : text) {
        if ((static_cast<uint8_t>(ch) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

// In "a中b", character 2 starts at byte 4. A count at or past the end gives text.size(), so the
// result can always be used to cut the text.
std::size_t byte_offset_of_char(std::string_view text, std::size_t chars) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<uint8_t>(text[i]) & 0xC0) != 0x80) {
            if (seen == chars) {
                return i;
            }
            ++seen;
        }
    }
    return text.size();
}

bool is_white_space(char32_t c) {
    if (c < 0x80) {
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    }
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

std::string_view trim_start(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Reads ahead on a copy, so that pos stays before the first character to keep.
        std::size_t next = pos;
        if (!is_white_space(next_char(text, next))) {
            break;
        }
        pos = next;
    }
    return text.substr(pos);
}

std::string_view trim_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        std::size_t start = end - 1;
        // Steps back over continuation bytes to the lead byte, as white space such as U+3000 is
        // three bytes long.
        while (start > 0 && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        std::size_t pos = start;
        if (!is_white_space(next_char(text, pos))) {
            break;
        }
        end = start;
    }
    return text.substr(0, end);
}

std::string_view trim(std::string_view text) {
    return trim_end(trim_start(text));
}

// Uses full case mapping, so the length may change and byte offsets into the input do not carry
// over to the result. If a conversion fails, the text comes back unchanged.
std::string to_lower(std::string_view text) {
    bool ascii = true;
    for (char ch : text) {
        if (static_cast<uint8_t>(ch) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        std::string out(text);
        for (char& ch : out) {
            if (ch >= 'A' && ch <= 'Z') {
                ch = static_cast<char>(ch - 'A' + 'a');
            }
        }
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t units = 0;
    // UTF-16 never needs more units than UTF-8 has bytes; the extra one is for the terminator.
    std::vector<UChar> wide(text.size() + 1);
    u_strFromUTF8WithSub(wide.data(), static_cast<int32_t>(wide.size()), &units, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    // Lower-casing can lengthen text: "İ" (one unit) becomes "i" and a combining dot (two).
    std::vector<UChar> lower(static_cast<std::size_t>(units) * 3 + 1);
    status = U_ZERO_ERROR;
    // The empty locale is ICU's root, so "I" becomes "i" even on a machine set to Turkish.
    int32_t lowerUnits = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), wide.data(),
                                      units, "", &status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    // A unit takes at most three bytes; a surrogate pair takes four for its two units.
    std::string out(static_cast<std::size_t>(lowerUnits) * 3 + 1, '\0');
    int32_t bytes = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &bytes, lower.data(), lowerUnits,
                &status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    // Cuts off the unused room, which would otherwise stay in the string as zero bytes.
    out.resize(static_cast<std::size_t>(bytes));
    return out;
}

} // namespace pelnor::kb
