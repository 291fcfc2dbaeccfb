/*
 * Checks what is computed from the lines of a transcript: passages, speakers, the speaker at a
 * moment, edits of a line and counts of a word. The tests build small records in memory and
 * compare them with expected values, often as a table where a new case is one more row. Times are
 * plain seconds; t is the end of a line and s its optional start, which the rules about moments
 * rest on. Edits change a record in place, so the table of edits builds a fresh one for each row.
 */
#include "records/RecordWords.h"
#include "records/TranscriptRecord.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

using Line = TranscriptRecord::Line;
using Range = TranscriptRecord::LineRange;

// A null speaker pointer becomes an absent speaker, not an empty name, so named and unnamed lines
// can be mixed. Translation and start stay unset.
TranscriptRecord withSpeakers(std::initializer_list<std::pair<double, const char*>> lines) {
    TranscriptRecord record;
    for (const auto& [t, speaker] : lines) {
        record.lines.push_back(
            {.t = t,
             .speaker = speaker ? std::optional(QString::fromUtf8(speaker)) : std::nullopt,
             .text = "line",
             .translation = {},
             .s = {}});
    }
    return record;
}

TEST(TranscriptReading, PassagesBreakAtAnotherSpeakerAndAtGapsOverNinetySeconds) {
    // A gap of exactly 90 s keeps the passage, 91 s breaks it; two lines without speaker
    // are one speaker, and none against a name is another.
    const TranscriptRecord record = withSpeakers(
        {{10, "A"}, {100, "A"}, {191, "A"}, {200, "B"}, {210, nullptr}, {220, nullptr}});
    // Traced: 100 - 10 = 90 stays, 191 - 100 = 91 starts anew, 200 changes to B, 210 goes from B
    // to no name, and 220 continues the unnamed passage.
    const bool starts[] = {true, false, true, true, true, false};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(record.startsPassage(i), starts[i]) << i;
    }
    // An index outside the lines counts as a start, so a walk along the lines ends at either edge.
    EXPECT_TRUE(record.startsPassage(-1));
    EXPECT_TRUE(record.startsPassage(6));
    // Both ends of a range are inclusive, and a line anywhere in a passage yields the whole
    // passage: 4 and 5 both give {4, 5}.
    const Range passages[] = {{0, 1}, {0, 1}, {2, 2}, {3, 3}, {4, 5}, {4, 5}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(record.passage(i), passages[i]) << i;
    }
    // Outside the lines the result is that single index, not clamped, even for an empty record.
    // Callers must check bounds before using it to index lines.
    EXPECT_EQ(record.passage(-2), (Range{-2, -2}));
    EXPECT_EQ(record.passage(9), (Range{9, 9}));
    EXPECT_EQ(TranscriptRecord{}.passage(0), (Range{0, 0}));
}

TEST(TranscriptReading, SpeakersInOrderAndTheirLineCounts) {
    const TranscriptRecord record =
        withSpeakers({{1, "B"}, {2, nullptr}, {3, "A"}, {4, "B"}, {5, "b"}});
    // Names come in order of first appearance without repeats. The unnamed line adds nothing, and
    // case matters, so b is not B.
    EXPECT_EQ(record.speakersInOrder(), (QStringList{"B", "A", "b"}));
    EXPECT_EQ(record.lineCount("B"), 2);
    EXPECT_EQ(record.lineCount("b"), 1);
    EXPECT_EQ(record.lineCount("C"), 0);
}

TEST(TranscriptReading, TheSpeakerAtAMoment) {
    // The line that answers is the first one ending at or after the moment, so 65 belongs to the
    // unnamed line at 70 and not to B.
    std::vector<Line> lines = {
        {.t = 10, .speaker = QString("A"), .text = "a", .translation = {}, .s = 5},
        {.t = 60, .speaker = QString("B"), .text = "b", .translation = {}, .s = {}},
        {.t = 70, .speaker = {}, .text = "c", .translation = {}, .s = {}},
    };
    struct Row {
        double moment;
        std::optional<QString> speaker;
    };
    // The lower bounds are inclusive: 5 - 2 = 3 for A, counted from its start, and 60 - 30 = 30
    // for B, counted from its end. At 29.9 A is over and B not yet reached.
    const Row rows[] = {
        {3, "A"},            // 2 s before the start still counts
        {2.9, std::nullopt}, // more than 2 s before it does not
        {10, "A"},
        {30, "B"}, // no start: 30 s before the end counts
        {29.9, std::nullopt},
        {65, std::nullopt}, // the line has no speaker
        {71, std::nullopt}, // after the last line
    };
    for (const Row& row : rows) {
        EXPECT_EQ(TranscriptRecord::speakerAt(row.moment, lines), row.speaker) << row.moment;
    }
    // Under the rule for B, a first line without a start would reach back to 10 - 30 = -20. The
    // moment -100 shows that no such bound applies to it.
    lines[0].s.reset();
    EXPECT_EQ(TranscriptRecord::speakerAt(-100, lines),
              QStringLiteral("A")); // the first line has no limit
    EXPECT_EQ(TranscriptRecord::speakerAt(0, {}), std::nullopt);
}

TEST(TranscriptReading, EditingALine) {
    const Line original{.t = 4,
                        .speaker = QString("A"),
                        .text = "teh plan",
                        .translation = QString("der Plan"),
                        .s = 2};
    struct Row {
        int index;
        const char* text;
        std::optional<QString> translation;
        bool changed;
        const char* text2;
        std::optional<QString> translation2;
    };
    // Blanks are trimmed before comparing. A blank or absent translation clears the stored one,
    // while blank text or an index out of range refuses the whole edit, translation included.
    const Row rows[] = {
        {0, "  the plan \n", QString(" der Plan "), true, "the plan", QString("der Plan")},
        {0, " teh plan ", QString("der Plan"), false, "teh plan", QString("der Plan")},
        {0, "teh plan", QString("  "), true, "teh plan", std::nullopt}, // cleared
        {0, "teh plan", std::nullopt, true, "teh plan", std::nullopt},
        {0, "teh plan", QString("the plan"), true, "teh plan", QString("the plan")},
        {0, "   ", QString("x"), false, "teh plan", QString("der Plan")}, // never emptied
        {1, "other", std::nullopt, false, "teh plan", QString("der Plan")},
        {-1, "other", std::nullopt, false, "teh plan", QString("der Plan")},
    };
    for (const Row& row : rows) {
        TranscriptRecord record;
        record.lines = {original};
        EXPECT_EQ(record.editLine(row.index, row.text, row.translation), row.changed) << row.text;
        EXPECT_EQ(record.lines[0].text, QString::fromUtf8(row.text2)) << row.text;
        EXPECT_EQ(record.lines[0].translation, row.translation2) << row.text;
        // Speaker and times must survive, whether the edit was applied or refused.
        EXPECT_EQ(record.lines[0].speaker, original.speaker);
        EXPECT_EQ(record.lines[0].t, original.t);
        EXPECT_EQ(record.lines[0].s, original.s);
    }
    // An empty stored translation counts as none.
    TranscriptRecord record;
    // QString() gives an optional that is set but holds an empty string. Compared plainly with
    // std::nullopt it would differ and report a change.
    record.lines = {{.t = 0, .speaker = {}, .text = "x", .translation = QString(), .s = {}}};
    EXPECT_FALSE(record.editLine(0, "x", std::nullopt));
}

TEST(TranscriptReading, ThePreviewCountsEveryLineWithTheForm) {
    TranscriptRecord record;
    record.lines = {{.text = "gpt-4o is out"},
                    {.text = "GPT already"}, // counted though nothing would change
                    {.text = "chatgpt"},     // not a whole word
                    {.text = "nothing", .translation = QString("Gpt")},
                    {.text = "王五月"}};
    // Case is ignored and the translation is searched too: the first, second and fourth lines give
    // 3.
    EXPECT_EQ(RecordWords::countLinesMatching(record, "gpt"), 3);
    // Chinese is written without blanks between words, so 王五 matches inside 王五月.
    EXPECT_EQ(RecordWords::countLinesMatching(record, "王五"), 1);
    // The trailing blank is not trimmed away, and no line has one after 五月.
    EXPECT_EQ(RecordWords::countLinesMatching(record, "五月 "), 0);
    EXPECT_EQ(RecordWords::countLinesMatching(record, ""), 0);
    // The real replacement changes fewer lines than the preview shows.
    EXPECT_EQ(RecordWords::replaceWord(record, "gpt", "GPT"), 2);
}

} // namespace
} // namespace corvela
