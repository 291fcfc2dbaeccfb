/*
 * Table-driven checks of the text handling around speech recognition, in both directions: building
 * the prompt a model is given and reading what it answers. Both sides share the `<asr_text>`
 * marker: a forced language puts the header and marker into the prompt itself, so the parser then
 * expects bare text and reports the forced language. The remaining cases cover trimming a
 * partial's end and estimating how long a text takes to say. The cases are pure calls with no
 * state between them.
 */
#include "asr/AsrText.h"
#include "asr/LlamaAsrEngine.h"
#include "runtime/Utf8.h"

#include <gtest/gtest.h>

namespace pelnor {
namespace {

// With `forced` empty the language is read from the answer's head; otherwise it is taken from
// `forced` and the head is not interpreted.
struct ParseCase {
    const char* raw;
    std::optional<std::string> forced;
    AsrText expected;
};

TEST(AsrText, ParsesTheModelsAnswer) {
    const ParseCase cases[] = {
        // detect mode: the header names the language
        {"language English<asr_text>Hello there.", std::nullopt, {"Hello there.", "English"}},
        {"  language  Chinese <asr_text> 你好 \n", std::nullopt, {"你好", "Chinese"}},
        // no marker: everything is text, no language
        {"  just words  ", std::nullopt, {"just words", ""}},
        // a head without the word "language" is the language as it stands
        {"French<asr_text>Bonjour", std::nullopt, {"Bonjour", "French"}},
        // only the first marker splits
        {"language German<asr_text>a<asr_text>b", std::nullopt, {"a<asr_text>b", "German"}},
        // forced language: a leading marker is dropped, the language is the forced one
        {"<asr_text> Guten Tag", std::string("German"), {"Guten Tag", "German"}},
        {"Guten Tag", std::string("German"), {"Guten Tag", "German"}},
        {"language English<asr_text>x",
         std::string("German"),
         {"language English<asr_text>x", "German"}},
        // Unicode white space (an ideographic space) is trimmed too
        {"\u3000language Japanese<asr_text>\u3000こんにちは\u3000",
         std::nullopt,
         {"こんにちは", "Japanese"}},
        {"", std::nullopt, {"", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_asr_output(c.raw, c.forced), c.expected) << c.raw;
    }
}

// Punctuation and white space are stripped together until something else ends the text, so an
// answer of nothing else becomes empty. Marks inside the text stay, and a semicolon is not in the
// stripped set.
TEST(AsrText, PartialsLoseTrailingPunctuationOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"Hello, world.", "Hello, world"},
        {"Really?! ", "Really"},
        {"你好，世界。", "你好，世界"},
        {"だめ！、", "だめ"},
        {"?!。 ", ""},
        {"no punctuation", "no punctuation"},
        {"a;", "a;"},
    };
    for (auto [text, expected] : cases) {
        EXPECT_EQ(strip_trailing_punctuation(text), expected) << text;
    }
}

TEST(AsrText, SpeakingTimeCountsCjkAtHalfASecondAndOtherLettersAtASixth) {
    EXPECT_DOUBLE_EQ(speaking_time_secs(std::string(80, 'a')), 80.0 / 6.0);
    // 2 ideographs, 2 kana, 1 Hangul syllable; punctuation and spaces count for nothing.
    EXPECT_DOUBLE_EQ(speaking_time_secs("你好 かな 한!"), 2.5);
    // Digits count like letters, and é counts once although it takes two bytes in UTF-8: 3 + 3 + 1
    // = 7 characters at a sixth of a second each.
    EXPECT_DOUBLE_EQ(speaking_time_secs("abc 123 é"), 7.0 / 6.0);
    EXPECT_DOUBLE_EQ(speaking_time_secs("... --"), 0.0);
}

// The ChatML template the test model carries.
constexpr const char* kChatMl =
    "{% for message in messages %}{{'<|im_start|>' + message['role'] + '\\n' + "
    "message['content'] + '<|im_end|>' + '\\n'}}{% endfor %}{% if add_generation_prompt %}{{ "
    "'<|im_start|>assistant\\n' }}{% endif %}";

TEST(AsrPrompt, SystemContextUserMarkerAndTheForcedLanguageHeader) {
    auto detect = asr_prompt(kChatMl, "meeting about budgets", "<__media__>", std::nullopt);
    ASSERT_TRUE(detect) << detect.error().display();
    EXPECT_EQ(*detect, "<|im_start|>system\nmeeting about budgets<|im_end|>\n"
                       "<|im_start|>user\n<__media__><|im_end|>\n<|im_start|>assistant\n");

    // An empty context still yields a system turn, just with no content. The header follows the
    // opened assistant turn, so the model continues right after the marker.
    auto forced = asr_prompt(kChatMl, "", "<__media__>", std::string("German"));
    ASSERT_TRUE(forced) << forced.error().display();
    EXPECT_TRUE(forced->starts_with("<|im_start|>system\n<|im_end|>\n")) << *forced;
    EXPECT_TRUE(forced->ends_with("<|im_start|>assistant\nlanguage German<asr_text>")) << *forced;
}

TEST(AsrPrompt, AnUnknownTemplateOrANulByteFails) {
    auto unknown =
        asr_prompt("{{ no template llama.cpp knows }}", "context", "<__media__>", std::nullopt);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().kind(), CoreError::Kind::Internal);
    EXPECT_TRUE(unknown.error().message().starts_with("template: ")) << unknown.error().message();

    // The explicit length 3 matters: built from the bare literal, the string would end at the NUL
    // and hold only "a". The position in the error counts from zero.
    auto nul = asr_prompt(kChatMl, std::string("a\0b", 3), "<__media__>", std::nullopt);
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error(), CoreError::internal("the text holds a NUL byte at position 1"));
}

} // namespace
} // namespace pelnor
