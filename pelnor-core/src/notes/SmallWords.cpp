/*
 * Chooses a language name and the heading words that go with it. A recognised name decides at
 * once; otherwise the start of the transcript is decoded and its kana, Han, alphabetic and ASCII
 * letters are counted to separate Chinese, English and everything else. Headings exist in Chinese
 * and English only, so a name such as "German" is paired with English headings.
 */
#include "notes/SmallWords.h"

#include "runtime/Utf8.h"

#include <unicode/uchar.h>

#include <array>

namespace pelnor {

namespace {

constexpr std::array<std::string_view, 7> kEnglishNamed{"English", "Korean",  "German",  "French",
                                                        "Russian", "Spanish", "Japanese"};
constexpr std::string_view kTranscriptLanguage = "the language the transcript is in";

SmallWords traditional() {
    return {"Traditional Chinese", "要點", "討論內容", "決定", "待辦", "決定", "待辦", "無"};
}

SmallWords simplified(std::string name) {
    return {std::move(name), "要点", "讨论内容", "决定", "待办", "决定", "待办", "无"};
}

SmallWords english(std::string name) {
    return {std::move(name), "Key Points", "Discussion", "Decisions",
            "Action items",  "Decision",   "Action",     "none"};
}

} // namespace

SmallWords SmallWords::for_transcript(std::string_view transcript, std::string_view language) {
    const auto l = trim(language);
    // Must come before the plain "Chinese" test, which this name would also pass.
    if (l.find("Traditional Chinese") != std::string_view::npos) {
        return traditional();
    }
    if (l.find("Chinese") != std::string_view::npos) {
        return simplified("Simplified Chinese");
    }
    for (const auto name : kEnglishNamed) {
        if (l == name) {
            return english(std::string(l));
        }
    }
    std::size_t kana = 0;
    std::size_t han = 0;
    std::size_t alphabetic = 0;
    std::size_t ascii = 0;
    std::size_t pos = 0;
    for (std::size_t n = 0; n < 4000 && pos < transcript.size(); ++n) {
        const char32_t c = next_char(transcript, pos, IllFormed::eachByte);
        const bool asciiLetter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        kana += c >= 0x3040 && c <= 0x30FF ? 1 : 0;
        han += c >= 0x4E00 && c <= 0x9FFF ? 1 : 0;
        ascii += asciiLetter ? 1 : 0;
        // Below U+00AA only the ASCII letters are alphabetic, so the comparison spares the
        // property lookup.
        alphabetic += asciiLetter || (c >= 0xAA && u_hasBinaryProperty(static_cast<UChar32>(c),
                                                                       UCHAR_ALPHABETIC))
                          ? 1
                          : 0;
    }
    alphabetic = std::max<std::size_t>(alphabetic, 1);
    // Ten or more kana rule out Chinese, since Japanese uses Han as well. With 40 Han among 100
    // alphabetic characters, 120 > 100 gives Chinese.
    if (kana <= 9 && 3 * han > alphabetic) {
        return simplified("Chinese");
    }
    // English needs more than 97 percent ASCII letters: 98 of 100 passes, 97 does not. An empty
    // transcript gets the general phrase.
    return english(std::string(100 * ascii > 97 * alphabetic ? "English" : kTranscriptLanguage));
}

} // namespace pelnor
