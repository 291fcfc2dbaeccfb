/*
 * Checks the text functions that turn a language model's reply about a caption into plain caption
 * text, and the one that builds the glossary part of a prompt. Replies may carry tags, labels,
 * quotes or remarks, or break off in the middle of a closing tag. clean_translation is tested on
 * whole replies, while the other tests take up tags, commentary and script share one at a time.
 * Each case is a plain input and its expected result, with no state shared between them.
 */
#include "llm/CaptionText.h"

#include <gtest/gtest.h>

namespace pelnor {
namespace {

TEST(CaptionText, CleanTranslation) {
    struct Case {
        std::string reply;
        std::string target;
        std::string expected;
    };
    // Line breaks become single spaces. A trailing bracket goes only if it reads as a remark, so
    // (2024) stays. An empty pair of quotes is kept, since unwrapping it would leave nothing.
    const Case cases[] = {
        {"<source>we meet at ten</source><translation>我们十点见</translation>",
         "Simplified Chinese", "我们十点见"},
        {"<source>hi</source>\n<translation>你好</transl", "Chinese", "你好"},
        {"<translation> 你好 </", "Chinese", "你好"},
        {"Translation: 你好", "Chinese", "你好"},
        {"  译文：你好", "Chinese", "你好"},
        {"<notes>the caption is noisy</notes>Hola a todos</translation>", "Spanish",
         "Hola a todos"},
        {"<source>x</source>Hola", "Spanish", "Hola"},
        {"我们明天见\n\nThe speaker probably meant tomorrow morning here.", "Simplified Chinese",
         "我们明天见"},
        {"我们明天见\n\nTomorrow morning sounds right", "Chinese", "我们明天见"},
        // Not an East Asian target: a second paragraph stays.
        {"Nos vemos mañana\n\nA las diez en punto", "Spanish",
         "Nos vemos mañana A las diez en punto"},
        {"第一行\n第二行\r\n注：语气词已删除", "Chinese", "第一行 第二行"},
        {"See you (Note: the speaker meant tomorrow)", "English", "See you"},
        {"See you（注：语气）(it seems garbled)", "English", "See you"},
        {"Founded (2024)", "English", "Founded (2024)"},
        {"“我们走吧”", "Chinese", "我们走吧"},
        {"\"Let's go\"", "English", "Let's go"},
        {"\"\"", "English", "\"\""},
        // All commentary: the words of the reply remain.
        {"Note: the input   is empty\n(the speaker paused)", "English", "Note: the input is empty"},
        {"", "Chinese", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clean_translation(c.reply, c.target), c.expected) << c.reply;
    }
}

TEST(CaptionText, LooksLikeCommentary) {
    struct Case {
        std::string text;
        bool commentary;
    };
    // A telling word alone is not enough: "Note" and "misheard" are false by themselves. Likewise
    // 应为 counts only with further signs, such as quoted names or 误识.
    const Case cases[] = {
        {"— wait, the caption is cut off", true},
        {"（注：这里是人名）", true},
        {"我们明天见", false},
        {"NOTE: garbled", true},
        {"*(Hmm, hard to say)*", true},
        {"- I'll keep the name", true},
        {"根據上下文，應該是會議", true},
        {"“张三”应为“章三”", true},
        {"张三应为章三，这是误识。", true},
        {"这里应为十点。", false},
        {"The recognizer misheard the product name here, I think", true},
        {"misheard", false},
        {"Waiting for the bus", true},
        {"Note", false},
        {"", false},
        {"   ", false},
        {"Hello everyone, welcome", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(looks_like_commentary(c.text), c.commentary) << c.text;
    }
}

TEST(CaptionText, CjkShare) {
    // Two of five letters give 0.4. Spaces are not counted: 한국 ok is two of four, hence 0.5.
    EXPECT_DOUBLE_EQ(cjk_share("abc中文"), 0.4);
    EXPECT_DOUBLE_EQ(cjk_share("123"), 0.0);
    EXPECT_DOUBLE_EQ(cjk_share("日本語です"), 1.0);
    EXPECT_DOUBLE_EQ(cjk_share("한국 ok"), 0.5);
}

TEST(CaptionText, TagsAndPartialCloses) {
    EXPECT_EQ(extract_tag("x<source> fixed </source>y", "source"), "fixed");
    // Without its closing tag the content ends at the next tag, or at a broken-off close.
    EXPECT_EQ(extract_tag("<source>fixed<translation>t</translation>", "source"), "fixed");
    EXPECT_EQ(extract_tag("<source>a</sour", "source"), "a");
    // An empty tag gives an empty string, a missing one nullopt; callers can tell them apart.
    EXPECT_EQ(extract_tag("<source></source>", "source"), "");
    EXPECT_EQ(extract_tag("no tag", "source"), std::nullopt);

    EXPECT_EQ(strip_partial_close("text</translation"), "text");
    EXPECT_EQ(strip_partial_close("text </  "), "text");
    // "</no" can be the start of "</notes>" and is cut. A complete close or an unknown name such
    // as "</x" stays.
    EXPECT_EQ(strip_partial_close("text</no"), "text");
    EXPECT_EQ(strip_partial_close("text</notes>"), "text</notes>");
    EXPECT_EQ(strip_partial_close("text</x"), "text</x");

    EXPECT_EQ(strip_blocks("a<notes>n</notes>b<notes>m</notes>c", "notes"), "abc");
    // A block that never closes is removed up to the end of the text.
    EXPECT_EQ(strip_blocks("a<notes>never closed", "notes"), "a");
}

TEST(CaptionText, GlossarySection) {
    std::vector<std::string> entries;
    for (int i = 0; i < 100; ++i) {
        entries.push_back(" term" + std::to_string(i) + " | form ");
    }
    std::string section = glossary_section(entries);
    EXPECT_TRUE(
        section.starts_with("\n\nGlossary (canonical | misheard forms):\nterm0 | form\nterm1"));
    EXPECT_TRUE(section.ends_with("\nterm79 | form"));
    // Only the first 80 of the 100 entries are used. Three newlines belong to the heading and 79
    // separate the entries, with none at the end.
    EXPECT_EQ(std::count(section.begin(), section.end(), '\n'), 3 + 79);
    // Blank entries are skipped, and when none remain the heading is left out too.
    EXPECT_EQ(glossary_section({" ", "\t", ""}), "");
    EXPECT_EQ(glossary_section({"", "Kubernetes | cooper netties"}),
              "\n\nGlossary (canonical | misheard forms):\nKubernetes | cooper netties");
}

} // namespace
} // namespace pelnor
