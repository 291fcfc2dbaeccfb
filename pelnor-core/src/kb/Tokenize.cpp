/*
 * Splits text in one pass with two pieces of state: the word being gathered and the script
 * character just before, if any. Letters and digits extend the word, while a script character or a
 * separator ends it. "AB中文" gives "ab", "中", "中文", "文". Documents and queries must be split alike
 * to match, so a change here calls for new keyword models.
 */
#include "kb/Tokenize.h"

#include "runtime/Utf8.h"

#include <unicode/uchar.h>

namespace pelnor::kb {

namespace {

// Kana, ideographs and Hangul syllables. Ideographs above U+FFFF are not in these ranges and are
// gathered into words instead.
bool is_script(char32_t c) {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF);
}

bool is_word_char(char32_t c) {
    auto u = static_cast<UChar32>(c);
    if (u_isUAlphabetic(u)) {
        return true;
    }
    // Besides decimal digits, this takes in numbers such as "Ⅷ" and "½".
    int8_t type = u_charType(u);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

} // namespace

void for_each_token(std::string_view text, const std::function<void(std::string_view)>& sink) {
    std::string word;
    std::string pair;
    std::string single;
    char32_t previous = 0;
    bool hasPrevious = false;
    auto emit_word = [&] {
        if (!word.empty()) {
            sink(word);
            word.clear();
        }
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            ++pos;
            char c = static_cast<char>(byte);
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
            // Any ASCII character parts its neighbours: "中a文" gives no pair.
            hasPrevious = false;
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
                word.push_back(c);
            } else {
                emit_word();
            }
            continue;
        }
        // Lower-casing is one character to one, and comes before the classification, so that the
        // lowered form is what gets classified and stored.
        char32_t c = static_cast<char32_t>(
            u_tolower(static_cast<UChar32>(next_char(text, pos, IllFormed::eachByte))));
        if (is_script(c)) {
            emit_word();
            single.clear();
            append_utf8(single, c);
            // The pair goes out before its second character's own token; a run of n script
            // characters gives n singles and n - 1 pairs.
            if (hasPrevious) {
                pair.clear();
                append_utf8(pair, previous);
                pair += single;
                sink(pair);
            }
            sink(single);
            previous = c;
            hasPrevious = true;
        } else if (is_word_char(c)) {
            // Joins the same word as ASCII letters: "Café2" is the one token "café2".
            append_utf8(word, c);
            hasPrevious = false;
        } else {
            hasPrevious = false;
            emit_word();
        }
    }
    // Text that ends inside a word has no separator to send it out.
    emit_word();
}

std::vector<std::string> tokenize(std::string_view text) {
    std::vector<std::string> tokens;
    for_each_token(text, [&](std::string_view token) { tokens.emplace_back(token); });
    return tokens;
}

} // namespace pelnor::kb
