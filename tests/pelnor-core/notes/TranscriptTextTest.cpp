/*
 * Checks how a transcript is cut, packed and shortened, how the wording for a language is picked,
 * and how an answer that copies the transcript is caught. The helpers are called directly, with
 * limits on or next to a boundary. The last test takes the asynchronous path, where a fake chat
 * model hands out queued answers and keeps the requests it got.
 */
#include "FakeChatModel.h"

#include "notes/SmallWords.h"
#include "notes/TranscriptText.h"

#include <gtest/gtest.h>

namespace pelnor {
namespace {

TEST(TranscriptTextTest, LineChunksKeepWholeLines) {
    const std::string line(40, 'a');
    const auto text = line + "\n" + line + "\r\n" + line + "\n";
    // 40 + 1 + 40 = 81: the joining newline counts, so two lines just fit, and at 80 they no
    // longer do. Neither the \r nor the final newline leaves a trace in the chunks.
    EXPECT_EQ(line_chunks(text, 81), (std::vector<std::string>{line + "\n" + line, line}));
    EXPECT_EQ(line_chunks(text, 80).size(), 3U);
    EXPECT_EQ(line_chunks(text, 10).size(), 3U) << "a long line is a chunk alone, not cut";
    EXPECT_TRUE(line_chunks("", 10).empty());
}

TEST(TranscriptTextTest, SmallChunksBoundCharactersAndLines) {
    // The blank line is dropped, two lines fill the first chunk, and the 500 x are cut to 200 with
    // the rest thrown away.
    const auto chunks = small_chunks("ab\n\ncd\nef\n" + std::string(500, 'x'), 200, 2);
    EXPECT_EQ(chunks, (std::vector<std::string>{"ab\ncd", "ef", std::string(200, 'x')}));
    // Characters, not bytes: 3 Chinese characters + "\n" + 3 fit into 7.
    EXPECT_EQ(small_chunks("一二三\n四五六", 7, 40).size(), 1U);
    EXPECT_EQ(small_chunks("一二三\n四五六", 6, 40).size(), 2U);
}

TEST(TranscriptTextTest, PackWithinTheBudget) {
    // 4 + 2 + 2 = 8: the blank line between two parts counts towards the budget. A part too long
    // by itself is cut, unlike in line_chunks.
    EXPECT_EQ(pack({"aaaa", "bb", "cccccccccc"}, 8),
              (std::vector<std::string>{"aaaa\n\nbb", "cccccccc"}));
    EXPECT_TRUE(pack({}, 8).empty());
}

TEST(TranscriptTextTest, HeadTailCutsOnCharacterBoundaries) {
    // The limit holds for either end, so text up to twice its size stays whole: 6 letters pass, 8
    // lose the middle.
    EXPECT_EQ(head_tail("abcdef", 3), "abcdef");
    EXPECT_EQ(head_tail("abcdefgh", 3), "abc\n…\nfgh");
    // 3-byte characters: 4 bytes hold only one of them at either end.
    EXPECT_EQ(head_tail("一二三四五", 4), "一\n…\n五");
}

TEST(TranscriptTextTest, ChunkSpan) {
    EXPECT_EQ(chunk_span("[10:05:12] a\n[10:05:59] b"), "10:05");
    // Untimed lines in the middle don't matter, but without a time on both the first and the last
    // line there is no span.
    EXPECT_EQ(chunk_span("[10:05:12] a\nuntimed\n[10:17:40] b\n"), "10:05–10:17");
    EXPECT_EQ(chunk_span("a\n[10:17:40] b"), std::nullopt);
    EXPECT_EQ(chunk_span("[10:05:12] a\nb"), std::nullopt);
}

TEST(TranscriptTextTest, SmallWordsByNameOrDetection) {
    EXPECT_EQ(SmallWords::for_transcript("", " Simplified Chinese ").keyPoints, "要点");
    EXPECT_EQ(SmallWords::for_transcript("", "Traditional Chinese").nothing, "無");
    EXPECT_EQ(SmallWords::for_transcript("", "German").language, "German");
    // An unknown name gives English. Text that isn't recognised gets English headings, but its
    // language is given as the transcript's own.
    EXPECT_EQ(SmallWords::for_transcript("hello there", "Klingon").language, "English");
    const auto chinese = SmallWords::for_transcript("我们今天讨论预算和时间安排", "");
    EXPECT_EQ(chinese.language, "Chinese");
    EXPECT_EQ(chinese.discussion, "讨论内容");
    const auto japanese = SmallWords::for_transcript("きょうはよさんについてはなしましょう", "");
    EXPECT_EQ(japanese.language, "the language the transcript is in");
    EXPECT_EQ(japanese.keyPoints, "Key Points");
    EXPECT_EQ(SmallWords::for_transcript("", "").language, "the language the transcript is in");
    EXPECT_EQ(SmallWords::for_transcript("Grüße aus München, schön", "").language,
              "the language the transcript is in");
}

TEST(TranscriptTextTest, LooksCopied) {
    const std::string source = "[10:00:01] Anna: we will move the launch to the first of May\n"
                               "[10:00:05] Ben: the budget stays at ten thousand euros\n";
    const auto copy1 = "- Anna: we will move the launch to the first of May";
    const auto copy2 = "- Ben: the budget stays at ten thousand euros";
    const auto own = "- Launch moves; budget unchanged";
    EXPECT_FALSE(looks_copied(copy1, source, 5)) << "a single bullet";
    // Two of three bullets copied is enough; two of four, exactly half, is not.
    EXPECT_TRUE(looks_copied(std::format("{}\n{}\n{}", copy1, copy2, own), source, 5));
    EXPECT_FALSE(looks_copied(std::format("{}\n{}\n{}\n{}", copy1, copy2, own, own), source, 5));
    EXPECT_TRUE(looks_copied("- a\n- b\n- c", source, 1)) << "more than twice the bullets";
    EXPECT_EQ(fold_letters("Ab 1, Ç-d!"), "abçd");
}

TEST(TranscriptTextTest, PartMinutesAsksAgainOnceWhenCopied) {
    const std::string source = "[10:00:01] Anna: we will move the launch to the first of May\n"
                               "[10:00:05] Ben: the budget stays at ten thousand euros";
    const std::string copied = "- Anna: we will move the launch to the first of May (10:00:01)\n"
                               "- Ben: the budget stays at ten thousand euros [10:00:05]";
    {
        auto model = std::make_shared<test::FakeChatModel>();
        model->answer(copied);
        model->answer(copied);
        // A second copy is no error: the part ends as a success with empty text, after exactly two
        // requests.
        EXPECT_EQ(part_minutes(model, "sys", "user", source, 6).get().value(), "");
        const auto requests = model->requests();
        ASSERT_EQ(requests.size(), 2U);
        EXPECT_EQ(requests[1].user, "user\n\n(Your last answer repeated the transcript. Write a "
                                    "summary: a few short bullets in your own words.)");
        EXPECT_EQ(requests[1].timeoutSecs, 60.0);
    }
    {
        auto model = std::make_shared<test::FakeChatModel>();
        model->answer(std::string(" - Launch moves [10:00:05] (11:11:11)\n"));
        // The time that occurs in the source gets round brackets. 11:11:11 doesn't occur there and
        // is removed, which leaves the space before it at the end.
        EXPECT_EQ(part_minutes(model, "sys", "user", source, 6).get().value(),
                  "- Launch moves (10:00:05) ");
    }
    {
        auto model = std::make_shared<test::FakeChatModel>();
        model->answer(std::unexpected(CoreError::refused("no")));
        EXPECT_EQ(part_minutes(model, "sys", "user", source, 6).get().error(),
                  CoreError::refused("no"));
    }
}

} // namespace
} // namespace pelnor
