/*
 * Decodes, checks and encodes UTF-8, and builds text helpers on that. next_char() is the common
 * step: it reads one character at `pos`, gives U+FFFD for ill-formed bytes and moves `pos` on by
 * at least one byte, so the loops over it end. Its two policies differ in how many bytes one
 * replacement covers. Callers keep `pos` below the text's size, since the decoders read the first
 * byte unchecked. byte_offset_of_char() looks at lead bytes alone, and to_lower() takes text
 * beyond ASCII through ICU's UTF-16 functions.
 */
#include "runtime/Utf8.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <vector>

namespace pelnor {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool in(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// A sequence that breaks off is replaced as far as it went.
char32_t next_maximal(std::string_view text, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    // The well-formed ranges of the second byte by lead byte (Unicode table 3-7); a sequence
    // that breaks off is replaced as far as it went.
    std::size_t length = 0;
    // The range allowed for the next continuation byte. It is narrowed for the second byte alone,
    // to shut out overlong forms (E0, F0), surrogates (ED) and values past U+10FFFF (F4).
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t value = 0;
    if (in(lead, 0xC2, 0xDF)) {
        length = 2;
        value = lead & 0x1F;
    } else if (in(lead, 0xE0, 0xEF)) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (in(lead, 0xF0, 0xF4)) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        // A stray continuation byte, C0, C1, or F5 and above can start nothing, so that one byte
        // is replaced.
        ++pos;
        return kReplacement;
    }
    std::size_t i = pos + 1;
    for (std::size_t n = 1; n < length; ++n, ++i) {
        if (i >= text.size() || !in(byte(i), low, high)) {
            // `pos` stays on the byte that did not fit, as it may begin a character of its own: E2
            // 82 41 gives one U+FFFD for two bytes, then 'A'.
            pos = i;
            return kReplacement;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
        // sign.
        value = (value << 6) | (byte(i) & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    pos = i;
    return value;
}

// A byte that starts no well-formed sequence stands for U+FFFD alone, and reading goes on.
char32_t next_each_byte(std::string_view text, std::size_t& pos) {
    const auto b0 = static_cast<uint8_t>(text[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    // The length is only a guess from the lead byte; is_valid_utf8() then refuses leads such as C0
    // or F5. Here E2 82 41 gives two U+FFFD and then 'A', where next_maximal() gives one.
    const std::size_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    if (length == 0 || pos + length > text.size() || !is_valid_utf8(text.substr(pos, length))) {
        ++pos;
        return 0xFFFD;
    }
    auto cont = [&](std::size_t k) { return static_cast<uint8_t>(text[pos + k]) & 0x3Fu; };
    char32_t c;
    if (length == 2) {
        c = (char32_t(b0 & 0x1F) << 6) | cont(1);
    } else if (length == 3) {
        c = (char32_t(b0 & 0x0F) << 12) | (char32_t(cont(1)) << 6) | cont(2);
    } else {
        c = (char32_t(b0 & 0x07) << 18) | (char32_t(cont(1)) << 12) | (char32_t(cont(2)) << 6) |
            cont(3);
    }
    pos += length;
    return c;
}

} // namespace

// Expects a Unicode scalar value, as nothing is checked here. The lead byte carries the top bits
// and each later byte six more: U+00E9 becomes C3 A9.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool is_valid_utf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    // The bound is tested first, so a sequence cut off by the end of the text counts as invalid
    // and nothing past it is read.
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
            return false;
        }
    }
    return true;
}

char32_t next_char(std::string_view text, std::size_t& pos, IllFormed policy) {
    return policy == IllFormed::eachByte ? next_each_byte(text, pos) : next_maximal(text, pos);
}

std::string lossy_utf8(std::string_view bytes) {
    // Most text is valid, and stays as it is: checked, it is copied whole.
    if (is_valid_utf8(bytes)) {
        return std::string(bytes);
    }
    std::string out;
    // A starting size, not a limit: a single ill-formed byte grows to the three bytes of U+FFFD.
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t start = pos;
        char32_t c = next_char(bytes, pos);
        // A U+FFFD already in the input decodes to the same value as a replacement. Length alone
        // cannot tell them apart, since next_maximal() also takes three bytes for a cut-off F0 9F
        // 98, so the bytes are compared.
        if (c == kReplacement && !(pos - start == 3 && bytes.substr(start, 3) == "\xEF\xBF\xBD")) {
            append_utf8(out, c);
        } else {
            out.append(bytes.substr(start, pos - start));
        }
    }
    return out;
}

std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) {
        next_char(text, pos);
    }
    return count;
}

// The view shares the caller's bytes and ends where next_char() stopped, never inside a
// well-formed character; a shorter text comes back whole.
std::string_view first_chars(std::string_view text, std::size_t chars) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < chars && pos < text.size(); ++n) {
        next_char(text, pos);
    }
    return text.substr(0, pos);
}

// Counts the bytes that are not continuation bytes, without decoding: in C3 A9 61, one character
// gives offset 2. A count at or past the end gives the text's size. Ill-formed text can differ
// from char_count(), which also counts stray continuation bytes.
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

bool is_alphabetic(char32_t c) {
    return u_isUAlphabetic(static_cast<UChar32>(c));
}

std::string_view trim_start(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        if (!is_white_space(next_char(text, next))) {
            break;
        }
        pos = next;
    }
    return text.substr(pos);
}

// Reads from the front, so that ill-formed bytes are split as next_char() splits them elsewhere.
// `end` follows the last character that is not white space, and stays 0 when there is none.
std::string_view trim_end(std::string_view text) {
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        if (!is_white_space(next_char(text, pos))) {
            end = pos;
        }
    }
    return text.substr(0, end);
}

std::string_view trim(std::string_view text) {
    return trim_end(trim_start(text));
}

std::string to_lower(std::string_view text) {
    bool ascii = true;
    for (char ch : text) {
        if (static_cast<uint8_t>(ch) >= 0x80) {
            ascii = false;
            break;
        }
    }
    // ASCII keeps its length and needs no trip through UTF-16.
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
    // UTF-16 never needs more units than the UTF-8 has bytes; the extra one is for the closing
    // zero.
    std::vector<UChar> wide(text.size() + 1);
    u_strFromUTF8WithSub(wide.data(), static_cast<int32_t>(wide.size()), &units, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    // Lower case can be longer than its source: U+0130 can become an i and a combining dot, two
    // units for one.
    std::vector<UChar> lower(static_cast<std::size_t>(units) * 3 + 1);
    status = U_ZERO_ERROR;
    int32_t lowerUnits = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), wide.data(),
                                      units, "", &status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    // One unit takes at most three bytes, and a surrogate pair takes four for its two.
    std::string out(static_cast<std::size_t>(lowerUnits) * 3 + 1, '\0');
    int32_t bytes = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &bytes, lower.data(), lowerUnits,
                &status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    out.resize(static_cast<std::size_t>(bytes));
    return out;
}

// Multi-byte characters stay whole, since all their bytes are 0x80 or above and so never match A
// to Z.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

} // namespace pelnor
