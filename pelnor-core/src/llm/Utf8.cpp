/*
 * Decodes UTF-8 one scalar value at a time and builds the counting, cutting, trimming and
 * repairing of text on that. next_char() is the only decoder: the other functions walk a string
 * with it, so they agree on where a character ends and how broken input reads. The trimming and
 * cutting functions return views into their argument, which must outlive them.
 */
#include "llm/Utf8.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace pelnor::llm {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool in(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

} // namespace

// `pos` must lie inside `text`, as the lead byte is read unchecked. Each call moves `pos` by at
// least one byte, so loops over it end. The bytes E4 B8 AD give 4, then 0x138, then 0x4E2D.
char32_t next_char(std::string_view text, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    // The well-formed ranges of the second byte by lead byte (Unicode table 3-7); a sequence
    // that breaks off is replaced as far as it went.
    std::size_t length = 0;
    // The narrowed bounds shut out overlong forms (E0, F0), surrogates (ED) and values above
    // U+10FFFF (F4).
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
        ++pos;
        return kReplacement;
    }
    std::size_t i = pos + 1;
    for (std::size_t n = 1; n < length; ++n, ++i) {
        if (i >= text.size() || !in(byte(i), low, high)) {
            // The byte that broke the sequence is not consumed: E4 B8 41 gives one U+FFFD, and the
            // next call reads the 41 as "A".
            pos = i;
            return kReplacement;
        }
        value = (value << 6) | (byte(i) & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    pos = i;
    return value;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t start = pos;
        char32_t c = next_char(bytes, pos);
        // A U+FFFD really present in the input decodes to the same value as an error; comparing
        // the bytes tells them apart.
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

std::string_view first_chars(std::string_view text, std::size_t chars) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < chars && pos < text.size(); ++n) {
        next_char(text, pos);
    }
    return text.substr(0, pos);
}

bool is_white_space(char32_t c) {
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

std::string_view trim_end(std::string_view text) {
    // Decoding only runs forward, so `end` remembers the place behind the last character that is
    // not white space. "a b  " sets it to 1, then 3; blank text leaves it at 0.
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
    auto valid = lossy_utf8(text);
    icu::UnicodeString wide = icu::UnicodeString::fromUTF8(valid);
    // The root locale keeps language-specific rules out, such as the Turkish one that turns "I"
    // into a dotless i.
    wide.toLower(icu::Locale::getRoot());
    std::string out;
    wide.toUTF8String(out);
    return out;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

} // namespace pelnor::llm
