/*
 * Applies text rules to transcript text and model replies: a marker test for likely questions, a
 * parser for extracted ones, two ways of splitting text into terms, and a test for the NO_KB
 * answer. is_duplicate compares the sets from question_tokens, which keep common words, while
 * closest_line_time compares those from match_terms, which drop them so that shared filler does
 * not decide a match. Both splitters lower-case first, so case does not matter to either
 * comparison.
 */
#include "questions/QuestionText.h"

#include "runtime/Utf8.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <utility>

namespace pelnor {

namespace {

// Printable ASCII other than letters, digits and the blank.
bool is_ascii_punct(char32_t c) {
    return c > 0x20 && c < 0x7F &&
           !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
}

// Unicode Alphabetic, or a number of any kind.
bool is_alnum(char32_t c) {
    const auto u = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) {
        return true;
    }
    const auto type = u_charType(u);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string utf8(char32_t c) {
    std::string out;
    append_utf8(out, c);
    return out;
}

// Searched for anywhere in the text. "? " finds a question mark before further text, since one at
// the end is tested apart. The array size must equal the number of entries: a spare empty entry
// would match any text.
constexpr std::array<std::string_view, 16> kChineseMarkers{
    "? ",   "？",   "吗",   "呢", "怎么",   "怎样",   "如何",   "为什么",
    "为啥", "什么", "多少", "哪", "是不是", "能不能", "有没有", "可不可以"};

// The trailing blank keeps "how " from matching "however". As with the Chinese list, a spare empty
// entry would match everything.
constexpr std::array<std::string_view, 14> kEnglishMarkers{
    "how ",   "what ",   "why ",   "when ",   "where ",    "which ",  "who ",
    "can i ", "can we ", "could ", "should ", "is there ", "do you ", "does "};

// Compared with lower-cased words, so entries must be lower case. Words under three characters
// need no entry because match_terms drops them by length.
constexpr std::array<std::string_view, 59> kStopWords{
    "the",   "and",  "that", "this",  "with",  "for",  "are",  "was",     "were",  "have",
    "has",   "had",  "not",  "but",   "you",   "your", "they", "them",    "their", "what",
    "which", "who",  "how",  "when",  "where", "why",  "can",  "could",   "would", "should",
    "will",  "from", "into", "about", "there", "here", "then", "than",    "also",  "just",
    "yeah",  "okay", "like", "some",  "any",   "all",  "does", "did",     "been",  "its",
    "our",   "out",  "one",  "very",  "much",  "more", "only", "because", "yes"};

} // namespace

// The result can be longer than the input, as "ß" becomes "SS".
std::string to_upper(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

bool looks_like_question(std::string_view text) {
    const auto t = trim(text);
    if (t.empty()) {
        return false;
    }
    if (t.ends_with("?") || t.ends_with("？")) {
        return true;
    }
    for (const auto marker : kChineseMarkers) {
        if (t.find(marker) != std::string_view::npos) {
            return true;
        }
    }
    // An opener counts at the start or after a blank, so "show me" does not match "how ".
    const auto l = to_lower(t);
    for (const auto marker : kEnglishMarkers) {
        if (std::string_view(l).starts_with(marker) ||
            l.find(" " + std::string(marker)) != std::string::npos ||
            l.find(", " + std::string(marker)) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::vector<ParsedQuestion> parse_questions(std::string_view reply) {
    std::vector<ParsedQuestion> out;
    std::size_t start = 0;
    while (start <= reply.size()) {
        const auto end = reply.find('\n', start);
        auto line = trim(reply.substr(start, end == std::string_view::npos ? reply.size() - start
                                                                           : end - start));
        // Moved on before any `continue`, so a skipped line cannot stall the loop. One past the
        // size marks the end, as `start` equal to the size still allows a last, empty line.
        start = end == std::string_view::npos ? reply.size() + 1 : end + 1;
        if (line.size() < 2) {
            continue;
        }
        if (line.starts_with("Q:")) {
            line.remove_prefix(2);
        } else if (line.starts_with("Q：")) {
            // The full-width colon takes three bytes in UTF-8, so the length comes from the
            // literal.
            line.remove_prefix(std::string_view("Q：").size());
        } else {
            continue;
        }
        ParsedQuestion parsed;
        // Splits at the first "||". "Q: a || b" gives both forms, "Q: || b" makes b the question,
        // and "Q: ||" is skipped.
        if (const auto bar = line.find("||"); bar != std::string_view::npos) {
            const auto a = trim(line.substr(0, bar));
            const auto b = trim(line.substr(bar + 2));
            if (!a.empty()) {
                parsed = {std::string(a), std::string(b)};
            } else if (!b.empty()) {
                parsed = {std::string(b), std::nullopt};
            } else {
                continue;
            }
        } else {
            const auto rest = trim(line);
            if (rest.empty()) {
                continue;
            }
            parsed = {std::string(rest), std::nullopt};
        }
        // An empty or identical second form says nothing more, so askedAs is set only when the
        // wording differs.
        if (parsed.askedAs && (parsed.askedAs->empty() || *parsed.askedAs == parsed.question)) {
            parsed.askedAs.reset();
        }
        out.push_back(std::move(parsed));
    }
    return out;
}

std::set<std::string> question_tokens(std::string_view text) {
    const auto lower = to_lower(text);
    std::vector<char32_t> chars;
    for (std::size_t pos = 0; pos < lower.size();) {
        chars.push_back(next_char(lower, pos, IllFormed::eachByte));
    }
    // One Han character switches the whole text to single characters, Latin letters included: "用
    // API" gives 用, a, p and i.
    const bool han =
        std::ranges::any_of(chars, [](char32_t c) { return c >= 0x4E00 && c <= 0x9FFF; });
    std::set<std::string> tokens;
    std::string word;
    for (const char32_t c : chars) {
        const bool separator = is_white_space(c) || is_ascii_punct(c);
        if (han) {
            if (!separator) {
                tokens.insert(utf8(c));
            }
            continue;
        }
        if (separator) {
            if (!word.empty()) {
                tokens.insert(std::exchange(word, {}));
            }
        } else {
            append_utf8(word, c);
        }
    }
    if (!word.empty()) {
        tokens.insert(word);
    }
    return tokens;
}

// A question without tokens counts as a duplicate even when `others` is empty, which drops bare
// punctuation.
bool is_duplicate(std::string_view question, const std::vector<std::string>& others) {
    const auto q = question_tokens(question);
    if (q.empty()) {
        return true;
    }
    for (const auto& other : others) {
        const auto o = question_tokens(other);
        std::size_t common = 0;
        for (const auto& token : q) {
            common += o.contains(token) ? 1 : 0;
        }
        // The size of the union, with shared tokens counted once. Two sets of 4 sharing 3 give 3 /
        // 5 = 0.6, a duplicate; two sets of 3 sharing 2 give exactly 0.5, which is not.
        const auto all = q.size() + o.size() - common;
        if (all > 0 && static_cast<double>(common) / static_cast<double>(all) > 0.5) {
            return true;
        }
    }
    return false;
}

// A word and a run are never open together, because a character of one kind closes the other:
// "预算API" gives 预算 and api.
std::set<std::string> match_terms(std::string_view text) {
    const auto lower = to_lower(text);
    std::set<std::string> terms;
    std::string word;
    // Counted apart because `word` holds UTF-8 bytes, and two Cyrillic letters already take four.
    std::size_t wordChars = 0;
    std::vector<char32_t> run;
    const auto end_word = [&] {
        if (wordChars >= 3 && std::ranges::find(kStopWords, word) == kStopWords.end()) {
            terms.insert(word);
        }
        word.clear();
        wordChars = 0;
    };
    // Pairs overlap, so 数据库 gives 数据 and 据库. A run of one character gives no term.
    const auto end_run = [&] {
        for (std::size_t i = 0; i + 1 < run.size(); ++i) {
            terms.insert(utf8(run[i]) + utf8(run[i + 1]));
        }
        run.clear();
    };
    for (std::size_t pos = 0; pos < lower.size();) {
        const char32_t c = next_char(lower, pos, IllFormed::eachByte);
        if (!is_alnum(c)) {
            end_word();
            end_run();
        } else if (c < 0x2E80) {
            end_run();
            append_utf8(word, c);
            ++wordChars;
        } else {
            end_word();
            run.push_back(c);
        }
    }
    // No separator follows the last character, so the open word or run must be closed here or it
    // would be lost.
    end_word();
    end_run();
    return terms;
}

// `lines` and `times` match by index, and `times` may be shorter. Terms are sets, so a word
// repeated within a line counts once.
double closest_line_time(std::string_view question, const std::vector<std::string>& lines,
                         const std::vector<double>& times) {
    const auto wanted = match_terms(question);
    std::size_t best = 0;
    std::size_t bestCount = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::size_t count = 0;
        for (const auto& term : match_terms(lines[i])) {
            count += wanted.contains(term) ? 1 : 0;
        }
        if (count > bestCount) {
            bestCount = count;
            best = i;
        }
    }
    return best < times.size() ? times[best] : 0.0;
}

// Skips leading marks, then reads blanks as underscores: "**no kb.**" becomes "NO_KB.**" and
// matches. Only the start is compared, so the length limit keeps a long answer that happens to
// begin this way from being taken for a refusal.
bool says_no_kb(std::string_view reply) {
    const auto trimmed = trim(reply);
    std::size_t pos = 0;
    while (pos < trimmed.size()) {
        // `next` is a separate position so that `pos` stays on the first letter or digit when the
        // loop breaks.
        std::size_t next = pos;
        if (is_alnum(next_char(trimmed, next, IllFormed::eachByte))) {
            break;
        }
        pos = next;
    }
    auto rest = to_upper(trimmed.substr(pos));
    std::ranges::replace(rest, ' ', '_');
    return rest.starts_with("NO_KB") && char_count(trimmed) <= 80;
}

} // namespace pelnor
