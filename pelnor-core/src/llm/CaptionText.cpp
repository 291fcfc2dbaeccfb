/*
 * Reduces a language model's reply about a caption to one line, and formats glossary entries as
 * text. clean_translation takes the tagged part or strips known blocks, removes answer labels,
 * drops commentary line by line, joins the rest with spaces, and last cuts bracketed remarks and
 * outer quotes. looks_like_commentary judges both whole lines and the contents of brackets, so a
 * change to its word lists affects both. No state is kept between calls, but several helpers
 * return views into their argument, which must outlive them.
 */
#include "llm/CaptionText.h"

#include "runtime/Join.h"

#include "runtime/Utf8.h"

#include <array>

namespace pelnor {

namespace {

// Limits the entries kept, not those read: blank entries do not use it up.
constexpr std::size_t kGlossaryEntries = 80;

// Entries must be lower case, as they are compared with lowered text. They are plain prefixes: the
// space in "note " keeps "notebook" from matching, while "likely a mis" is cut short to cover
// "likely a misheard word".
constexpr std::array<std::string_view, 45> kEnglishOpenings = {"wait",
                                                               "note:",
                                                               "note ",
                                                               "notes:",
                                                               "context suggests",
                                                               "context:",
                                                               "the context",
                                                               "given the context",
                                                               "based on the context",
                                                               "the latest caption",
                                                               "the previous caption",
                                                               "the caption",
                                                               "this caption",
                                                               "this line",
                                                               "the speaker",
                                                               "the input",
                                                               "i should",
                                                               "i'll ",
                                                               "i will ",
                                                               "i am translating",
                                                               "i'm translating",
                                                               "translating ",
                                                               "translation note",
                                                               "translated as",
                                                               "speech-to-text",
                                                               "recent captions",
                                                               "since the",
                                                               "it seems",
                                                               "it appears",
                                                               "seems like",
                                                               "looks like",
                                                               "likely a mis",
                                                               "this is likely",
                                                               "probably a mis",
                                                               "assuming",
                                                               "hmm",
                                                               "actually,",
                                                               "keep it as is",
                                                               "the latest line",
                                                               "the last context line",
                                                               "no translation needed",
                                                               "already in",
                                                               "the text is already",
                                                               "this appears",
                                                               "as given"};

// Compared with the text as it stands, so simplified and traditional forms, and full-width and
// ASCII colons, each need an entry of their own.
constexpr std::array<std::string_view, 32> kChineseOpenings = {
    "根据上下文", "根據上下文", "注：",   "注:",      "备注",     "備註",   "说明：",
    "说明:",      "這句",       "这句",   "好，這句", "好，这句", "上一句", "最新字幕",
    "这段字幕",   "這段字幕",   "字幕中", "原文中",   "此处",     "此處",   "（注",
    "这里的",     "這裡的",     "以下是", "译文：",   "译文:",    "譯文：", "譯文:",
    "翻译如下",   "翻譯如下",   "翻译为", "翻譯為"};

// Words that only a remark about recognition or the task would use.
constexpr std::array<std::string_view, 7> kTaskWords = {"mis-heard",
                                                        "misheard",
                                                        "mishear",
                                                        "recognition error",
                                                        "speech recognition",
                                                        "the latest caption",
                                                        "only return the translation"};

// Matching is case-sensitive, and clean_translation tries the labels once each in this order.
constexpr std::array<std::string_view, 6> kAnswerLabels = {"Translation:", "translation:", "译文：",
                                                           "译文:",        "翻译：",       "翻译:"};

// Looked up as parts of the lowered target, so "Traditional Chinese" and "日本語" both match. The
// target has to be a language name: a code such as "zh" matches none of these.
constexpr std::array<std::string_view, 7> kEastAsianTargets = {
    "chinese", "cantonese", "japanese", "korean", "中文", "日本", "한국"};

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

template <std::size_t N>
bool starts_with_any(std::string_view text, const std::array<std::string_view, N>& openings) {
    for (auto opening : openings) {
        if (text.starts_with(opening)) {
            return true;
        }
    }
    return false;
}

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& parts) {
    for (auto part : parts) {
        if (contains(text, part)) {
            return true;
        }
    }
    return false;
}

// `text` without a leading run of the characters in `chars` (each a UTF-8 sequence).
template <std::size_t N>
std::string_view drop_leading(std::string_view text, const std::array<std::string_view, N>& chars) {
    // Passes over the list repeat until one drops nothing, because removing a character can expose
    // one that stands earlier in the list. For "* (Note: unclear" the first pass drops the
    // asterisk, the second the space and the bracket.
    for (bool dropped = true; dropped;) {
        dropped = false;
        for (auto c : chars) {
            if (text.starts_with(c)) {
                text.remove_prefix(c.size());
                dropped = true;
            }
        }
    }
    return text;
}

std::size_t letter_count(std::string_view text) {
    std::size_t letters = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        if (is_alphabetic(next_char(text, pos))) {
            ++letters;
        }
    }
    return letters;
}

// Returns views into `text`, empty parts included, and at least one part even for an empty text.
// The separator must not be empty, or `start` would never advance.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + separator.size();
    }
}

std::string collapse_white_space(std::string_view text) {
    std::string out;
    bool inSpace = false;
    for (std::size_t pos = 0; pos < text.size();) {
        // next_char moves `pos` past one character, so the bytes from `start` to `pos` are that
        // character and are copied unchanged. A run of white space gives one space: "a \n b"
        // becomes "a b".
        std::size_t start = pos;
        if (is_white_space(next_char(text, pos))) {
            if (!inSpace) {
                out += ' ';
            }
            inSpace = true;
        } else {
            out.append(text.substr(start, pos - start));
            inSpace = false;
        }
    }
    return out;
}

// Cuts trailing "(…)" and "（…）" notes that are commentary, one after the other.
std::string drop_bracket_notes(std::string text) {
    for (;;) {
        // Picks whichever opening bracket comes later in the text. npos is the largest size value,
        // so a missing bracket has to be ruled out before the positions are compared.
        std::size_t ascii = text.rfind('(');
        std::size_t wide = text.rfind("（");
        std::size_t open = ascii == std::string::npos                  ? wide
                           : wide == std::string::npos || ascii > wide ? ascii
                                                                       : wide;
        if (open == std::string::npos || !(text.ends_with(")") || text.ends_with("）"))) {
            return text;
        }
        // The full-width bracket takes three bytes in UTF-8, so its width is measured and not
        // assumed to be 1.
        std::size_t inner = open + (open == ascii ? 1 : std::string_view("（").size());
        std::size_t closeAscii = text.find(')', inner);
        std::size_t closeWide = text.find("）", inner);
        // A closing bracket that is not found gives npos, which never wins against a real
        // position. One is present here, since the text ends with one.
        std::size_t close = std::min(closeAscii, closeWide);
        std::string_view note = trim(std::string_view(text).substr(inner, close - inner));
        // The first bracket that is not commentary stops the cutting. "Hello (note: x) （注：y）"
        // loses both notes in two rounds, while "Hello (laughs)" stays whole. Each round shortens
        // the text, so the loop ends.
        if (!looks_like_commentary(note)) {
            return text;
        }
        text = std::string(trim_end(std::string_view(text).substr(0, open)));
    }
}

std::string strip_quotes(std::string_view text) {
    text = trim(text);
    // Strips one pair of quotes at most, and leaves a bare pair with nothing inside as it is. The
    // curly form counts characters because each of its quotes is three bytes long, so an empty
    // pair already has a size of 6.
    if (text.size() > 2 && text.starts_with('"') && text.ends_with('"')) {
        text = trim(text.substr(1, text.size() - 2));
    } else if (char_count(text) > 2 && text.starts_with("“") && text.ends_with("”")) {
        text = trim(
            text.substr(std::string_view("“").size(),
                        text.size() - std::string_view("“").size() - std::string_view("”").size()));
    }
    return std::string(text);
}

} // namespace

std::string glossary_section(const std::vector<std::string>& glossary) {
    std::vector<std::string> kept;
    for (const auto& entry : glossary) {
        std::string_view trimmed = trim(entry);
        if (!trimmed.empty()) {
            kept.emplace_back(trimmed);
            if (kept.size() == kGlossaryEntries) {
                break;
            }
        }
    }
    if (kept.empty()) {
        return "";
    }
    return "\n\nGlossary (canonical | misheard forms):\n" + join(kept, "\n");
}

// Absent and empty differ: "<source></source>" gives a present, empty string, while a text without
// the opening tag gives nullopt.
std::optional<std::string> extract_tag(std::string_view text, std::string_view tag) {
    std::string open = "<" + std::string(tag) + ">";
    std::string close = "</" + std::string(tag) + ">";
    std::size_t at = text.find(open);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = text.substr(at + open.size());
    std::size_t end = rest.find(close);
    std::string inside = end != std::string_view::npos ? std::string(rest.substr(0, end))
                                                       : strip_partial_close(rest);
    // Handles a model that opens another tag before closing this one. Both markers are tried and
    // each cut only shortens the text, so the result ends before the earlier marker whatever their
    // order.
    for (std::string_view marker : {"<translation>", "<source>"}) {
        std::size_t cut = inside.find(marker);
        if (cut != std::string::npos) {
            inside.resize(cut);
        }
    }
    return std::string(trim(inside));
}

// With the tag "notes", "a<notes>b</notes>c" gives "ac" and "a<notes>b" gives "a". Text outside
// the blocks is copied as it is, with no space put in place of a removed block.
std::string strip_blocks(std::string_view text, std::string_view tag) {
    std::string open = "<" + std::string(tag) + ">";
    std::string close = "</" + std::string(tag) + ">";
    std::string out;
    for (std::size_t pos = 0;;) {
        std::size_t at = text.find(open, pos);
        if (at == std::string_view::npos) {
            out.append(text.substr(pos));
            return out;
        }
        out.append(text.substr(pos, at - pos));
        std::size_t end = text.find(close, at + open.size());
        if (end == std::string_view::npos) {
            return out;
        }
        pos = end + close.size();
    }
}

std::string strip_partial_close(std::string_view text) {
    text = trim_end(text);
    for (std::string_view word : {"translation", "source", "notes"}) {
        // Tries the longest ending first, from "</translation" down to a bare "</", so the whole
        // fragment goes at once. A closing tag that has its ">" does not match and is left to the
        // callers. The loop tests before it decrements, which lets the unsigned `length` reach 0
        // without wrapping.
        for (std::size_t length = word.size() + 1; length-- > 0;) {
            std::string ending = "</" + std::string(word.substr(0, length));
            if (text.ends_with(ending)) {
                return std::string(trim_end(text.substr(0, text.size() - ending.size())));
            }
        }
    }
    return std::string(text);
}

double cjk_share(std::string_view text) {
    std::size_t letters = 0;
    std::size_t wide = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = next_char(text, pos);
        if (is_alphabetic(c)) {
            ++letters;
            // Han characters, kana and Hangul syllables lie above this bound, Latin and Cyrillic
            // letters below it. Digits and punctuation count on neither side, so "OK 你好!" gives 2
            // of 4, or 0.5.
            if (c > 0x2E7F) {
                ++wide;
            }
        }
    }
    return letters == 0 ? 0.0 : static_cast<double>(wide) / static_cast<double>(letters);
}

// Runs from the surest sign to the weakest: known openings first, then Chinese correction words,
// and last English task words in a longer text.
bool looks_like_commentary(std::string_view text) {
    static constexpr std::array<std::string_view, 7> englishLead = {" ", "(",  "*", "-",
                                                                    "[", "（", "—"};
    static constexpr std::array<std::string_view, 6> chineseLead = {" ", "(", "*", "-", "[", "（"};

    // List marks, dashes and brackets in front are skipped so that "- Note: …" is recognised like
    // "Note: …". Only the English comparison needs the lowered copy.
    std::string lowered = to_lower(drop_leading(trim(text), englishLead));
    if (starts_with_any(lowered, kEnglishOpenings)) {
        return true;
    }
    if (starts_with_any(drop_leading(trim(text), chineseLead), kChineseOpenings)) {
        return true;
    }
    static constexpr std::array<std::string_view, 6> correctionWords = {"应为", "應為",   "误识",
                                                                        "誤識", "翻译为", "翻譯為"};
    // These words also occur in ordinary speech, so alone they count only in a text without a
    // Chinese full stop. "他应为此负责。" has one and lacks "误", so it passes this test and the next and
    // stays a caption.
    if (contains_any(text, correctionWords) && !contains(text, "。")) {
        return true;
    }
    if ((contains(text, "应为") && contains(text, "误")) ||
        (contains(text, "應為") && contains(text, "誤"))) {
        return true;
    }
    if (lowered.empty()) {
        return false;
    }
    std::size_t asciiLetters = 0;
    for (char c : lowered) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            ++asciiLetters;
        }
    }
    // The length test spares short captions that merely use such a word: "Misheard again" has 13
    // letters and is kept, while "This may be misheard from the audio" has 29 and counts as
    // commentary.
    return asciiLetters > 20 && contains_any(lowered, kTaskWords);
}

std::string clean_translation(std::string_view reply, std::string_view target) {
    std::string_view trimmed = trim(reply);

    std::string text;
    // Once the opening tag is found, everything before it is ignored, so notes written ahead of
    // the answer need no stripping. A reply that breaks off inside the closing tag is still usable
    // through strip_partial_close.
    std::size_t open = trimmed.find("<translation>");
    if (open != std::string_view::npos) {
        std::string_view rest = trimmed.substr(open + std::string_view("<translation>").size());
        std::size_t close = rest.find("</translation>");
        text = close != std::string_view::npos ? std::string(rest.substr(0, close))
                                               : strip_partial_close(rest);
        text = std::string(trim(text));
    } else {
        text = strip_blocks(strip_blocks(trimmed, "notes"), "source");
        // Closing tags left without an opening one are erased whole here, since
        // strip_partial_close only recognises those that lack their ">".
        for (std::size_t at; (at = text.find("</translation>")) != std::string::npos;) {
            text.erase(at, std::string_view("</translation>").size());
        }
        text = strip_partial_close(text);
    }

    for (auto label : kAnswerLabels) {
        std::string_view start = trim_start(text);
        if (start.starts_with(label)) {
            text = std::string(trim(start.substr(label.size())));
        }
    }

    // These are views into `text`, which must stay unchanged until `result` has been built.
    std::vector<std::string_view> paragraphs;
    for (auto paragraph : split(text, "\n\n")) {
        paragraph = trim(paragraph);
        if (!paragraph.empty()) {
            paragraphs.push_back(paragraph);
        }
    }

    bool eastAsian = contains_any(to_lower(target), kEastAsianTargets);
    // The Latin-script test applies only if at least one paragraph is clearly East Asian. A reply
    // written wholly in English for a Chinese target therefore does not lose its lines to it.
    bool eastAsianMode = false;
    if (eastAsian) {
        for (auto paragraph : paragraphs) {
            eastAsianMode = eastAsianMode || cjk_share(paragraph) >= 0.3;
        }
    }

    // For the target "Chinese", "你好，世界" followed by a paragraph "Literal greeting to everyone"
    // keeps only the first: the second has no wide letters and 25 letters in all. A short "OK"
    // would stay, as names and brief words may well be part of the caption.
    std::vector<std::string> kept;
    for (auto paragraph : paragraphs) {
        std::vector<std::string> lines;
        for (auto line : split(paragraph, "\n")) {
            line = trim(line);
            if (line.empty() || looks_like_commentary(line)) {
                continue;
            }
            // A Latin-script line in a Chinese, Japanese or Korean translation is a note.
            if (eastAsianMode && cjk_share(line) < 0.2 && letter_count(line) > 12) {
                continue;
            }
            lines.emplace_back(line);
        }
        if (!lines.empty()) {
            kept.push_back(join(lines, " "));
        }
    }

    // If every line was judged commentary, the whole text is returned on one line, not an empty
    // string. A caller that wants to reject such an answer has to test it with
    // looks_like_commentary.
    std::string result = kept.empty() ? collapse_white_space(text) : join(kept, " ");
    // Brackets go before quotes, because a remark after the closing quote would hide the pair:
    // "Hi" in quotes followed by (Note: unclear) first loses the remark, then the quotes.
    return strip_quotes(drop_bracket_notes(std::move(result)));
}

} // namespace pelnor
