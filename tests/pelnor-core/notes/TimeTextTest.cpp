/*
 * Checks the helpers that turn times into clock text, link or clean the times quoted in notes, and
 * rename speakers. Clock text and links depend on the local zone, so those tests pin it first.
 */
#include "notes/ClockText.h"
#include "notes/ReplaceName.h"
#include "notes/TimeLinks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

namespace pelnor {
namespace {

class TimeTextTest : public ::testing::Test {
protected:
    void pin(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
};

TEST_F(TimeTextTest, ClockTextIsLocalTime) {
    pin("Europe/Berlin");
    // 2026-03-02 10:40:00 UTC is 11:40 in Berlin.
    EXPECT_EQ(clock_secs(1'772'448'000.9), "11:40:00");
    // Seconds are cut off, not rounded: 59 s past 11:40 is still 11:40. Times that have no date
    // give an empty text.
    EXPECT_EQ(clock(1'772'448'059.0), "11:40");
    EXPECT_EQ(clock_secs(std::numeric_limits<double>::infinity()), "");
    EXPECT_EQ(clock_secs(1e300), "");
}

TEST_F(TimeTextTest, LinkTimesPlacesReferencesOnTheDayOfTheBase) {
    pin("Europe/Berlin");
    const double march2 = 1'772'448'000; // 11:40 local
    struct Case {
        const char* text;
        const char* linked;
    };
    // 11:42:15 is 135 s after the base, hence 1772448135. Times before the base stay on its day
    // too, and only valid two-digit times with seconds are linked.
    const Case cases[] = {
        {"- a point (11:42:15)", "- a point [11:42:15](pelnor://t/1772448135)"},
        {"(00:00:00) and (23:59:59)",
         "[00:00:00](pelnor://t/1772406000) and [23:59:59](pelnor://t/1772492399)"},
        {"(24:00:00) (10:60:00) (10:00:60) (9:42:15) (10:42)",
         "(24:00:00) (10:60:00) (10:00:60) (9:42:15) (10:42)"},
        {"((11:40:00))", "([11:40:00](pelnor://t/1772448000))"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(link_times(c.text, march2), c.linked) << c.text;
    }
    EXPECT_EQ(link_times("(11:40:00)", std::numeric_limits<double>::quiet_NaN()), "(11:40:00)");
}

TEST_F(TimeTextTest, LinkTimesLeavesSkippedAndRepeatedTimesAlone) {
    pin("Europe/Berlin");
    // 02:30 does not exist on this day and occurs twice on the autumn one, so neither has a single
    // moment to link to.
    const double springForward = 1'774'778'400; // 2026-03-29 12:00 local
    EXPECT_EQ(link_times("(02:30:00)", springForward), "(02:30:00)");
    EXPECT_EQ(link_times("(03:30:00)", springForward), "[03:30:00](pelnor://t/1774747800)");
    const double fallBack = 1'792'926'000; // 2026-10-25 12:00 local
    EXPECT_EQ(link_times("(02:30:00)", fallBack), "(02:30:00)");
    // Adding 3 h 30 min to midnight, 1792879200, would give 1792891800, which is the second 02:30.
    // The repeated hour has to be counted as well.
    EXPECT_EQ(link_times("(03:30:00)", fallBack), "[03:30:00](pelnor://t/1792895400)");
}

TEST_F(TimeTextTest, ParenTimesNormalizesBracketedTimes) {
    EXPECT_EQ(paren_times("a [10:42:15] b （10:42:16） c"), "a (10:42:15) b (10:42:16) c");
    // A bracketed time followed by a link target is already a link and must stay whole.
    EXPECT_EQ(paren_times("[10:42:15](pelnor://t/1)"), "[10:42:15](pelnor://t/1)");
    EXPECT_EQ(paren_times("[10:42:15）[1:2:3]"), "[10:42:15）[1:2:3]");
}

TEST_F(TimeTextTest, KnownTimesKeepsOnlyTimesOfTranscriptLines) {
    const char* source = "[10:00:01] Anna: hi\r\n[10:00:05] Ben: yes\nshort\n";
    // An unknown time goes together with its parentheses, but the spaces around it stay. Line ends
    // become plain newlines.
    EXPECT_EQ(known_times("- hi (10:00:01)\r\n- made up (10:00:02)\n- yes (10:00:05)", source),
              "- hi (10:00:01)\n- made up \n- yes (10:00:05)");
    EXPECT_EQ(known_times("- x (10:00:01) y", "no times here"), "- x  y");
}

TEST(ReplaceNameTest, RenamesWholeNamesOnly) {
    struct Case {
        const char* text;
        const char* old;
        const char* renamed;
        const char* result;
    };
    // An ASCII letter or digit next to the name blocks the match, while Chinese characters do not,
    // as Chinese has no spaces between words. A one-letter name is not replaced at all.
    const Case cases[] = {
        {"Speaker 1: hi, Speaker 1, Speaker 1", "Speaker 1", "Anna", "Anna: hi, Anna, Anna"},
        {"Speaker 10 and Speaker 12", "Speaker 1", "Anna", "Speaker 10 and Speaker 12"},
        {"XBen and Ben", "Ben", "Bo", "XBen and Bo"},
        {"张三说：张三的方案", "张三", "李四", "李四说：李四的方案"},
        {"A said", "A", "Anna", "A said"},
        {"Ben said", "Ben", "Ben", "Ben said"},
        {"nobody", "Ben", "Bo", "nobody"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replace_name(c.text, c.old, c.renamed), c.result) << c.text;
    }
}

} // namespace
} // namespace pelnor
