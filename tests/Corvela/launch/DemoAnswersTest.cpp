/*
 * Checks the sample answers made for a language, an optional record file and a time: which texts a
 * language gets, which file the sources name, and that ids differ between calls.
 */
#include "launch/DemoAnswers.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

TEST(DemoAnswers, EveryLanguageButEnglishGetsTheChineseSampleAndNoRecordLeavesTheFileEmpty) {
    const auto now = std::chrono::system_clock::now();
    // The empty code is tried too, as it is neither English nor any named language.
    for (const char* language : {"zh", "ja", ""}) {
        SCOPED_TRACE(language);
        const auto answers = Demo::projectAnswers(QString::fromUtf8(language), std::nullopt, now);
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_EQ(answers[0].question, u"发布时支持日语字幕，这件事定了吗？");
        EXPECT_EQ(answers[1].question, u"发布前还有哪些事没定？");
        ASSERT_EQ(answers[1].sources.size(), 2);
        EXPECT_EQ(answers[1].sources[0],
                  (ProjectAnswer::Source{"产品评审", "", "Mac 版一次性买断，价格下周定。"}));
        EXPECT_EQ(answers[1].sources[1].file, u"2026-10-24 1500 语言支持评审.md");
        // value(0) yields an empty source if there is none, so a missing one fails the comparison
        // and does not crash the test.
        EXPECT_EQ(answers[0].sources.value(0).quote, u"日语、韩语端侧识别确认可用");
    }
    // Each call makes new ids.
    const auto first = Demo::projectAnswers(QStringLiteral("en"), QStringLiteral("a.md"), now);
    const auto second = Demo::projectAnswers(QStringLiteral("en"), QStringLiteral("a.md"), now);
    // Both calls got the same `now`, so the ids cannot rest on the time alone.
    EXPECT_NE(first[0].id, second[0].id);
    EXPECT_EQ(first[1].sources[0].file, u"a.md");
}

} // namespace
} // namespace corvela
