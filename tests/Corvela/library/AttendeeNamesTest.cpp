/*
 * Checks two text helpers with fixed inputs: one cleans a raw attendee name, the other joins names
 * into a sentence, dropping unnamed speakers, repeats and overlong names.
 */
#include "library/AttendeeNames.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

// Names turn round only at a single comma with text after it; "Lee, " just loses its trailing
// space.
TEST(AttendeeNames, CleaningDropsNotesAndTurnsLastFirstRound) {
    struct Row {
        const char* raw;
        const char* cleaned;
    };
    const Row rows[] = {
        {"Ann Lee (Sales)", "Ann Lee"},
        {"王芳（市场部）", "王芳"},
        {"Bo Chen [host]  ", "Bo Chen"},
        {"Lee, Ann", "Ann Lee"},
        {"Lee, Ann, PhD", "Lee, Ann, PhD"}, // two commas
        {"Lee, ", "Lee,"},                  // empty part after the comma
    };
    for (const Row& row : rows) {
        EXPECT_EQ(AttendeeNames::cleanedPersonName(QString::fromUtf8(row.raw)),
                  QString::fromUtf8(row.cleaned))
            << row.raw;
    }
}

TEST(AttendeeNames, TheSentenceKeepsTwelveDistinctNamedPeople) {
    EXPECT_EQ(AttendeeNames::attendeesLine({"Ann", "Bo"}, false), u"Attendees: Ann, Bo.");
    // The flag selects the Chinese wording and punctuation.
    EXPECT_EQ(AttendeeNames::attendeesLine({"王芳", "李雷"}, true), u"参会人：王芳、李雷。");
    EXPECT_EQ(AttendeeNames::attendeesLine({}, false), u"");
    EXPECT_EQ(AttendeeNames::attendeesLine({"S1", "S12"}, false), u"");
    // Only a capital S followed by digits counts as unnamed, so "s1" stays.
    EXPECT_EQ(AttendeeNames::attendeesLine({"s1", "Room 2", "S3"}, false),
              u"Attendees: s1, Room 2.");
    // Repeats are found ignoring case, and the first spelling is kept.
    EXPECT_EQ(AttendeeNames::attendeesLine({"ann", "ANN", "Bo"}, false), u"Attendees: ann, Bo.");
    // Forty characters is the longest name kept.
    EXPECT_EQ(AttendeeNames::attendeesLine({QString(41, u'x'), QString(40, u'y')}, false),
              u"Attendees: " + QString(40, u'y') + u".");

    QStringList many{"S1", "S2"};
    for (int i = 1; i <= 13; ++i) {
        many.append(QStringLiteral("P%1").arg(i));
    }
    // S1 and S2 are dropped before counting, so P12 still fits and only P13 is cut.
    EXPECT_EQ(AttendeeNames::attendeesLine(many, false),
              u"Attendees: P1, P2, P3, P4, P5, P6, P7, P8, P9, P10, P11, P12.");
}

} // namespace
} // namespace corvela
