/*
 * Checks the decisions an import takes along the way, by calling the pipeline's static functions
 * with literal input and no running import. They settle who speaks, where recognized text is
 * split, what needs translation, and how transcripts and failures are worded. Pieces and lines are
 * timed in seconds but diarizer segments in samples, 16,000 to the second, so 28,800 stands for
 * 1.8 s. The interface language is the one state that outlives a test, and the test that switches
 * it puts English back.
 */
#include "import/ImportPipeline.h"
#include "languages/L10n.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using Segment = SpeakerDiarizer::Segment;
using Piece = ImportPipeline::Piece;

// zh-CN and zh-Hans match although the parts after the dash differ, because the region implies the
// script. en-GB and en-US match on "en" alone. An empty code, which stands for automatic
// detection, does not match the target.
TEST(ImportPartsTest, SameLanguageComparesLanguageAndScriptOrThePartBeforeTheDash) {
    const std::vector<std::tuple<QString, QString, bool>> cases = {
        {"zh-CN", "zh-Hans", true}, {"en-US", "en", true},  {"en-GB", "en-US", true},
        {"", "zh-Hans", false},     {"en-US", "es", false}, {"ja-JP", "zh-Hans", false},
    };
    for (const auto& [a, b, same] : cases) {
        EXPECT_EQ(ImportPipeline::sameLanguage(a, b), same)
            << a.toStdString() << " " << b.toStdString();
    }
}

// Audio is added up for each slot: slot 3 has 100 + 50 = 150 samples against 50 for slot 7, and in
// the last case slot 7 wins with 200 against 100. No segments give no speaker at all, not slot 0.
TEST(ImportPartsTest, TheDominantSpeakerHasTheMostAudio) {
    EXPECT_EQ(ImportPipeline::dominantSpeaker({}), std::nullopt);
    EXPECT_EQ(ImportPipeline::dominantSpeaker({{0, 100, 3}, {100, 150, 7}, {150, 200, 3}}), 3);
    EXPECT_EQ(ImportPipeline::dominantSpeaker({{0, 100, 3}, {100, 300, 7}}), 7);
}

TEST(ImportPartsTest, TimedPiecesSplitWhereTheSpeakerChanges) {
    // The words bring their own leading blanks, so joining them gives the text back, and a piece
    // that begins with " today" must be trimmed. In the two-speaker case below, " it" has its
    // midpoint at 1.55 s, before the change at 1.8 s, and " today" at 2.2 s, after it.
    const TranscriptEvent::FinalTimed event{"we ship it today ok",
                                            {{"we", 1.0, 1.2},
                                             {" ship", 1.2, 1.5},
                                             {" it", 1.5, 1.6},
                                             {" today", 2.0, 2.4},
                                             {" ok", 2.4, 2.6}}};
    // nullopt stands for no diarizer.
    EXPECT_EQ(ImportPipeline::splitTimed(event, std::nullopt),
              (std::vector<Piece>{{"we ship it today ok", 1.0, 2.6, std::nullopt}}))
        << "without a diarizer one line without a speaker";
    EXPECT_EQ(ImportPipeline::splitTimed(event, std::vector<Segment>{{16000, 41600, 2}}),
              (std::vector<Piece>{{"we ship it today ok", 1.0, 2.6, 2}}))
        << "one run: one line with its speaker";
    // Runs at 1.0-1.8 s (slot 1) and 1.8-2.6 s (slot 4): each piece by its midpoint.
    EXPECT_EQ(ImportPipeline::splitTimed(
                  event, std::vector<Segment>{{16000, 28800, 1}, {28800, 41600, 4}}),
              (std::vector<Piece>{{"we ship it", 1.0, 1.6, 1}, {"today ok", 2.0, 2.6, 4}}));
    // A second group of blanks only leaves one line, with the speaker of most audio.
    const TranscriptEvent::FinalTimed blank{"hello", {{"hello", 1.0, 1.5}, {"  ", 2.0, 2.2}}};
    // Whole runs are counted, not just the part under the line: slot 4 has 19,200 samples against
    // 12,800 for slot 1. Cut to the line's 1.0 to 2.2 s, slot 1 would win with 0.8 s against 0.4
    // s. The line still ends at 2.2, where the blank piece ends.
    EXPECT_EQ(ImportPipeline::splitTimed(
                  blank, std::vector<Segment>{{16000, 28800, 1}, {28800, 48000, 4}}),
              (std::vector<Piece>{{"hello", 1.0, 2.2, 4}}));
}

// A slot without an alias stands for itself, and 5 leads over 2 to 1. In the cycle of 2 and 5,
// eight steps are an even number, so the walk ends on 2, where it began; without the limit it
// would never end.
TEST(ImportPartsTest, SpeakerAliasesAreFollowedAtMostEightSteps) {
    EXPECT_EQ(ImportPipeline::resolveSpeakerAlias({}, 3), 3);
    EXPECT_EQ(ImportPipeline::resolveSpeakerAlias({{5, 2}, {2, 1}}, 5), 1);
    // A cycle ends after eight steps, on whichever slot it reached.
    EXPECT_EQ(ImportPipeline::resolveSpeakerAlias({{2, 5}, {5, 2}}, 2), 2);
}

TEST(ImportPartsTest, TheNotesTranscriptCarriesWallClockTimesAndSpeakerNames) {
    // Ten seconds before midnight, so the line at 12.5 s falls on the next day: 23:59:50 plus 12.5
    // s is shown as 00:00:02, with the fraction dropped.
    const QDateTime start(QDate(2025, 3, 1), QTime(23, 59, 50));
    const std::vector<ImportPipeline::Line> lines = {
        {.id = 0, .t = 5, .text = "good morning"},
        {.id = 1, .t = 12.5, .text = "and then we ship it", .speaker = 2},
        {.id = 2, .t = 20, .text = "who?", .speaker = 3},
    };
    // Only slot 2 has a name in the map. Slot 3 falls back to "S" and its number, and a line
    // without a speaker gets no prefix.
    EXPECT_EQ(ImportPipeline::notesTranscript(lines, {{2, "S1"}}, start),
              "[23:59:55] good morning\n[00:00:02] S1: and then we ship it\n[00:00:10] S3: who?");
}

// Without detection the text is always translated, even if it is already in the target, as the
// last row shows. With detection, the Cantonese row is translated into zh-Hans only when a model
// does the work, while plain Chinese is left alone.
TEST(ImportPartsTest, DetectedSpeechIsTranslatedOnlyWhereItIsNotInTheTarget) {
    // text, target, detected, model backend, chosen
    const std::vector<std::tuple<QString, QString, bool, bool, bool>> cases = {
        {"the budget is ready", "zh-Hans", true, false, true},
        {"预算已经准备好了", "zh-Hans", true, false, false},
        {"我哋唔係咁講", "zh-Hans", true, true, true},
        {"我哋唔係咁講", "zh-Hans", true, false, false},
        {"the budget is ready", "en", true, false, false},
        {"予算は準備できました", "ja", true, false, false},
        {"the budget is ready", "de", true, false, true},
        {"预算已经准备好了", "zh-Hans", false, false, true},
    };
    for (const auto& [text, target, detected, model, chosen] : cases) {
        EXPECT_EQ(ImportPipeline::needsTranslation(text, target, detected, model), chosen)
            << text.toStdString() << " → " << target.toStdString();
    }
}

TEST(ImportPartsTest, FailuresAndNotesHaveTheirTexts) {
    using Failure = ImportPipeline::Failure;
    // A failure keeps what it means: each interface language words it, a bilingual detail
    // with it and any other detail as it stands.
    struct Case {
        Failure failure;
        const char* en;
        const char* zh;
    };
    // An empty detail also drops the colon. A detail with " / " in it is split into its Chinese
    // and English halves, while "disk full" is shown unchanged in both languages.
    const Case cases[] = {
        {{Failure::Kind::saveFailed, {}}, "saving failed", "保存失败"},
        {{Failure::Kind::saveFailed, "disk full"},
         "saving failed: disk full",
         "保存失败：disk full"},
        {{Failure::Kind::engineUnavailable, "精细模型未下载 / precise model not downloaded"},
         "precise model not downloaded",
         "精细模型未下载"},
        {{Failure::Kind::nothingRecognized, {}},
         "nothing was recognized (wrong language?)",
         "没有识别出任何内容（是不是选错了语言？）"},
    };
    for (const Case& c : cases) {
        // Taken once, before either language is set, so the same object must find its words each
        // time text() is called.
        const Wording shown = c.failure.description();
        L10n::setLang("en");
        EXPECT_EQ(shown.text(), c.en);
        L10n::setLang("zh");
        EXPECT_EQ(shown.text(), c.zh);
    }
    // The language would otherwise stay Chinese for the tests that follow in this program.
    L10n::setLang("en");
    EXPECT_EQ(ImportPipeline::Notes::api("openai").text(), "api(\"openai\")");
    EXPECT_EQ(ImportPipeline::Notes::onDevice().text(), "apple");
    EXPECT_TRUE(ImportPipeline::Stage::of(ImportPipeline::Stage::Kind::qa).busy());
    EXPECT_FALSE(ImportPipeline::Stage::failed(Wording::value("x")).busy());
}

TEST(ImportPartsTest, SpeakersTakeTheNamesTheRecordGaveAtTheirLinesMiddles) {
    using Line = TranscriptRecord::Line;
    using Timed = ImportPipeline::TimedSpeaker;
    // Ann 0–10 (no spoken start: from the line before), S3 10–20, Bob 25–30, a gap 20–25.
    const std::vector<Line> record = {{.t = 10, .speaker = "Ann", .text = "a"},
                                      {.t = 20, .speaker = "S3", .text = "b", .s = 10},
                                      {.t = 30, .speaker = "Bob", .text = "c", .s = 25},
                                      {.t = 32, .text = "d", .s = 30}};
    // Each segment votes for the line at its midpoint. Slot 1 meets Ann at 2 and 6.5 s and Bob at
    // 27.5 s, so Ann leads by two segments to one and by 7 s to 3 s. The last segment falls on
    // Ann's line too, but has no slot to give the name to.
    const auto names =
        ImportPipeline::speakerNamesByTime(record, {{1, 3, 1},       // Ann
                                                    {26, 29, 1},     // Bob, outvoted by Ann below
                                                    {4, 9, 1},       // Ann
                                                    {12, 18, 2},     // an anonymous label: no name
                                                    {21, 23, 4},     // in the gap
                                                    {30.5, 31.5, 5}, // a line without a speaker
                                                    {26, 28, 6},     // Bob
                                                    {2, 4, std::nullopt}});
    // Slots 2, 4 and 5 are absent from the map, not present with an empty name.
    EXPECT_EQ(names, (QMap<int, QString>{{1, "Ann"}, {6, "Bob"}}));
    EXPECT_TRUE(ImportPipeline::speakerNamesByTime({}, {Timed{0, 1, 1}}).isEmpty());
}

} // namespace
} // namespace corvela
