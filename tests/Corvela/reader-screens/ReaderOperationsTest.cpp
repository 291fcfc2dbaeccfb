/*
 * Checks the reader's helper functions that need no record, screen or engine: they take plain
 * values and return a verdict, a text or a range of lines. The texts depend on a language set for
 * the whole process, so a test that compares them sets it first.
 */
#include "reader/screens/ReaderOperations.h"

#include "languages/L10n.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

using Lines = ReaderOperations::Lines;
using Result = SpeakerRetellControl::SpeakerRetellResult;

// The name must start with a date, a blank, a time of four digits and another blank. "905" is a
// digit short, and a folder in front moves the date away from the start.
TEST(ReaderOperations, OnlyAMeetingRecordIsStamped) {
    EXPECT_TRUE(ReaderOperations::isMeetingRecord("2025-03-07 0905 Weekly plan.md"));
    EXPECT_FALSE(ReaderOperations::isMeetingRecord("plan.md"));
    EXPECT_FALSE(ReaderOperations::isMeetingRecord("2025-03-07 905 Weekly plan.md"));
    EXPECT_FALSE(ReaderOperations::isMeetingRecord("2025-03-07 0905Weekly.md")) << "no blank";
    EXPECT_FALSE(ReaderOperations::isMeetingRecord("notes/2025-03-07 0905 Weekly plan.md"));
}

TEST(ReaderOperations, TheRetellingsPercentIsCutNotRounded) {
    L10n::setLang(QStringLiteral("en"));
    // 99.9 is cut to 99; rounding would show 100% while work is still going on.
    EXPECT_EQ(ReaderOperations::retellProgressText(0.999),
              "Telling the speakers apart from the recording, 99%");
    EXPECT_EQ(ReaderOperations::retellProgressText(0),
              "Telling the speakers apart from the recording, 0%");
    EXPECT_EQ(ReaderOperations::retellProgressText(1),
              "Telling the speakers apart from the recording, 100%");
    // Converting NaN to an integer is undefined in C++, so it has to be caught before the cast and
    // reads as 0%.
    EXPECT_EQ(ReaderOperations::retellProgressText(std::nan("")),
              "Telling the speakers apart from the recording, 0%");
    L10n::setLang(QStringLiteral("zh"));
    EXPECT_EQ(ReaderOperations::retellProgressText(0.425), "正在按录音分辨说话人 42%");
    // Tests that run later in the same process would otherwise start in Chinese.
    L10n::setLang(QStringLiteral("en"));
}

// Three outcomes: nothing changed gives a bare title, a change gives the counts and an undo, and a
// failure gives its own reason.
TEST(ReaderOperations, TheRetellingsAlertFollowsItsOutcome) {
    L10n::setLang(QStringLiteral("en"));
    using Alert = ReaderOperations::RetellAlert;
    EXPECT_EQ(ReaderOperations::retellAlert(Result{.id = "P/r.md", .changed = 0, .speakers = 2}),
              (Alert{.title = "No line got another speaker", .message = {}, .offersUndo = false}));
    EXPECT_EQ(ReaderOperations::retellAlert(Result{.id = "P/r.md", .changed = 3, .speakers = 2}),
              (Alert{.title = "The speakers were told apart again",
                     .message = "3 lines got another speaker; the record now has 2 speakers. Tap a "
                                "name such as S1 to change it.",
                     .offersUndo = true}));
    // One line or one speaker is counted in the singular.
    const struct {
        int changed;
        int speakers;
        const char* message;
    } counts[] = {
        {1, 2, "1 line got another speaker; the record now has 2 speakers."},
        {1, 1, "1 line got another speaker; the record now has 1 speaker."},
        {4, 1, "4 lines got another speaker; the record now has 1 speaker."},
    };
    // Lines and speakers choose their singular separately. With the 3 and 2 above, these counts
    // cover the four combinations.
    for (const auto& count : counts) {
        const Alert alert = ReaderOperations::retellAlert(
            Result{.id = "P/r.md", .changed = count.changed, .speakers = count.speakers});
        EXPECT_EQ(alert.message,
                  QString::fromUtf8(count.message) + " Tap a name such as S1 to change it.");
    }
    // The failure outranks the counts: three changed lines are given, yet no undo is offered and
    // they go unmentioned.
    EXPECT_EQ(
        ReaderOperations::retellAlert(Result{
            .id = "P/r.md", .changed = 3, .speakers = 2, .failure = "The recording is missing."}),
        (Alert{.title = "The speakers could not be told apart again",
               .message = "The recording is missing.",
               .offersUndo = false}));
}

TEST(ReaderOperations, ATapPlaysTheHighlightedRunAroundItsLine) {
    const std::set<int> highlighted{1, 4, 5, 6, 7};
    EXPECT_EQ(ReaderOperations::playedLines(highlighted, 6), (Lines{4, 7}));
    EXPECT_EQ(ReaderOperations::playedLines(highlighted, 4), (Lines{4, 7}));
    EXPECT_EQ(ReaderOperations::playedLines(highlighted, 9), (Lines{9, 9}));
    EXPECT_EQ(ReaderOperations::playedLines(highlighted, 1), (Lines{1, 1}));
    EXPECT_EQ(ReaderOperations::playedLines({}, 0), (Lines{0, 0}));
}

} // namespace
} // namespace corvela
