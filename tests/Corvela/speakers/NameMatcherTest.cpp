/*
 * Table-driven checks of how people's names are split into tokens, compared, and paired with
 * calendar attendees. Tokens come first: titles, middle initials and bracketed notes fall away
 * there, and the comparison grades what is left as full, partial or none. Attendee pairing and the
 * choice of a meeting are then tested on plain lists of names, where an ambiguous answer has to
 * come back empty.
 */
#include "speakers/names/NameMatcher.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

using Match = NameMatcher::NameMatch;

// The tables hold raw UTF-8 so that a failing case can be streamed into the message as it stands;
// this decodes it for the call.
QString u(const char* text) {
    return QString::fromUtf8(text);
}

TEST(NameMatcherTest, Tokens) {
    struct Case {
        const char* name;
        QStringList tokens;
    };
    // A single comma swaps the two halves, so "Smith, John" gives john before smith, while two
    // commas keep the written order. A lone letter is dropped between longer names but kept in "J.
    // Smith", where it is half of the name. Brackets close even with a different kind of bracket,
    // and an unclosed one keeps its words.
    for (const auto& [name, tokens] : {
             Case{"Dr. John F. Kennedy", {"john", "kennedy"}},
             Case{"J. Smith", {"j", "smith"}},
             Case{"Smith, John (Sales)", {"john", "smith"}},
             Case{"Wang Li [Ops）", {"wang", "li"}},
             Case{"王力【产品】", {u("王力")}},
             Case{"张 三", {u("张三")}},
             Case{"Mr.", {}},
             Case{"Anna (unclosed", {"anna", "unclosed"}},
             Case{"a, b, c", {"a", "b", "c"}},
         }) {
        EXPECT_EQ(NameMatcher::nameTokens(u(name)), tokens) << name;
    }
}

TEST(NameMatcherTest, Names) {
    struct Case {
        const char* a;
        const char* b;
        Match expected;
    };
    // An initial fits any name it starts, so "J. Smith" is full against both John and Jane. A
    // shortened name needs more than two letters: Jon passes for Jonathan, Al fails for Alan. Two
    // names without tokens give none, although the texts are equal. Han names are compared through
    // their romanized syllables in either word order, and each syllable must be present, so
    // "Zhang" alone is none.
    for (const auto& [a, b, expected] : {
             Case{"Dr. John Smith", "John Smith", Match::full},
             Case{"Smith, John (Sales)", "John Smith", Match::full},
             Case{"JOHN SMITH", "john smith", Match::full},
             Case{"José Núñez", "Jose Nunez", Match::full},
             Case{"J. Smith", "John Smith", Match::full},
             Case{"J. Smith", "Jane Smith", Match::full},
             Case{"Jon Smith", "Jonathan Smith", Match::full},
             Case{"Al Smith", "Alan Smith", Match::none},
             Case{"John", "John Smith", Match::partial},
             Case{"Smith", "John Smith", Match::partial},
             Case{"John", "John", Match::full},
             Case{"Jo", "John", Match::none},
             Case{"John Smith", "John Smith Jr", Match::full},
             Case{"Mr.", "Mr.", Match::none},
             Case{"张三", "张 三", Match::full},
             Case{"张三", "Zhang San", Match::full},
             Case{"San Zhang", "张三", Match::full},
             Case{"王小明", "Xiaoming Wang", Match::full},
             Case{"张三", "Zhang", Match::none},
             Case{"张三", "Zhang San Feng", Match::none},
             Case{"张三", "Zhang Sán", Match::full},          // folding makes it ASCII first
             Case{"张三丰", "Zhang San Feng X", Match::full}, // the initial is dropped first
             Case{"张三丰李", "Zhang San Feng Li", Match::none},
         }) {
        EXPECT_EQ(NameMatcher::matchName(u(a), u(b)), expected) << a << " / " << b;
    }
}

TEST(NameMatcherTest, Permutations) {
    const auto orderings = NameMatcher::permutations({"a", "b", "c"});
    EXPECT_EQ(orderings.size(), 6u);
    // No items have exactly one ordering, the empty one, so the result holds one empty list and is
    // not itself empty.
    EXPECT_EQ(NameMatcher::permutations({}), (std::vector<QStringList>{{}}));
}

TEST(NameMatcherTest, Attendees) {
    // The result maps each given name to its attendee. "Wei" covers only one token of "Zhang Wei",
    // yet it is paired because no other attendee fits.
    EXPECT_EQ(
        NameMatcher::matchAttendees({"John Smith", "Wei"}, {"Smith, John", "Zhang Wei", "Li Na"}),
        (QMap<QString, QString>{{"John Smith", "Smith, John"}, {"Wei", "Zhang Wei"}}));
    // Each bare name blocks the other.
    EXPECT_TRUE(NameMatcher::matchAttendees({"John", "Smith"}, {"John Smith"}).isEmpty());
    // Two attendees with the same tokens leave the name open.
    EXPECT_TRUE(NameMatcher::matchAttendees({"John Smith"}, {"John Smith", "John Smith (Finance)"})
                    .isEmpty());
    // A claimed attendee is not given twice; the later name finds a free one only partially.
    EXPECT_EQ(NameMatcher::matchAttendees({"J. Smith", "Jane Smith"}, {"Jane Smith"}),
              (QMap<QString, QString>{{"J. Smith", "Jane Smith"}}));
    EXPECT_EQ(NameMatcher::matchAttendees({"J. Smith", "Jane Smith"}, {"Jane Smith", "Jane"}),
              (QMap<QString, QString>{{"J. Smith", "Jane Smith"}, {"Jane Smith", "Jane"}}));
}

TEST(NameMatcherTest, MeetingForPeople) {
    const CalendarMeeting design{.id = "design", .attendees = {"Anna Berg", "Li Na"}};
    const CalendarMeeting budget{.id = "budget",
                                 .attendees = {"Anna Berg", "Tom Hale", "Wei Zhang"}};
    // Anna attends both meetings and so cannot tell them apart; the pick names just the two people
    // who speak for budget.
    EXPECT_EQ(
        NameMatcher::meetingForPeople({design, budget}, {"Anna Berg", "Wei Zhang", "Tom Hale"}),
        (NameMatcher::MeetingPick{"budget", {"Tom Hale", "Wei Zhang"}}));
    // Li Na points to design and Tom Hale to budget, one each, so neither meeting wins.
    EXPECT_EQ(NameMatcher::meetingForPeople({design, budget}, {"Li Na", "Tom Hale"}), std::nullopt);
    // One matching person is not enough, even when there is a single meeting to choose from.
    EXPECT_EQ(NameMatcher::meetingForPeople({design}, {"Li Na"}), std::nullopt);
    EXPECT_EQ(NameMatcher::meetingForPeople({design, budget}, {}), std::nullopt);
}

} // namespace
} // namespace corvela
