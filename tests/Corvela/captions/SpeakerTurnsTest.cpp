/*
 * Checks how speaker tags are worked out for a list of caption lines: a row gets a tag when its
 * speaker, once aliases are followed, differs from that of the row directly above. The tests build
 * captions in memory and pass them to the SpeakerTurns functions, turning the tags into short
 * strings so that a whole list can be compared at once. The second test covers the label's number
 * and the limit on following aliases.
 */
#include "captions/screens/SpeakerTurns.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace corvela {
namespace {

// Text and row are the same in every line, so the speaker and the status flag are what tell two
// lines apart.
CaptionLine line(int id, std::optional<int> speaker, bool status = false) {
    return CaptionLine{.id = id,
                       .text = QStringLiteral("line"),
                       .original = std::nullopt,
                       .isStatus = status,
                       .speaker = speaker,
                       .row = 0};
}

// The tags of every shown row, "-" for none, else "<slot>:<name>".
std::vector<std::string> tags(const std::vector<CaptionLine>& shown, const CaptionModel& captions) {
    std::vector<std::string> out;
    for (std::size_t row = 0; row < shown.size(); ++row) {
        const auto tag = SpeakerTurns::turnTag(shown, row, captions);
        out.push_back(tag ? std::to_string(tag->slot) + ":" + tag->name.toStdString() : "-");
    }
    return out;
}

TEST(SpeakerTurns, ATagStartsEachTurnAfterAliases) {
    CaptionModel captions;
    // Slot 3 leads to slot 1, and only slot 2 has a name. Slot 1 therefore falls back to its
    // display number, giving "S1".
    captions.aliases = {{3, 1}};
    captions.displayNumbers = {{1, 1}, {2, 2}};
    captions.speakerNames = {{2, QStringLiteral("Ana")}};
    struct Case {
        const char* name;
        std::vector<CaptionLine> shown;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"first line with a speaker", {line(1, 1), line(2, 1)}, {"1:S1", "-"}},
        {"another speaker", {line(1, 1), line(2, 2), line(3, 1)}, {"1:S1", "2:Ana", "1:S1"}},
        {"an alias leads to the same slot", {line(1, 1), line(2, 3)}, {"1:S1", "-"}},
        {"the alias's own line starts a turn", {line(1, 3)}, {"1:S1"}},
        {"after a line without a speaker",
         {line(1, 1), line(2, std::nullopt), line(3, 1)},
         {"1:S1", "-", "1:S1"}},
        {"the partial line has no tag", {line(1, 2), line(0, std::nullopt)}, {"2:Ana", "-"}},
        {"a status line between turns",
         {line(1, 2), line(0, std::nullopt, true), line(2, 2)},
         {"2:Ana", "-", "2:Ana"}},
        {"nothing shown", {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tags(c.shown, captions), c.expected) << c.name;
    }
    // A one-row list ends at row 0, so row 1 gives no tag instead of reading past the end.
    EXPECT_EQ(SpeakerTurns::turnTag({line(1, 1)}, 1, captions), std::nullopt) << "out of range";
}

TEST(SpeakerTurns, TheTagTakesTheDisplayNumberAndStopsAtEightAliasSteps) {
    CaptionModel captions;
    captions.displayNumbers = {{7, 2}};
    EXPECT_EQ(SpeakerTurns::tagOf(captions, 7), (SpeakerTurns::Tag{7, 2, QStringLiteral("S2")}));
    // Slot 9 has no display number, so its own number stands in: "S9".
    EXPECT_EQ(SpeakerTurns::tagOf(captions, 9), (SpeakerTurns::Tag{9, 9, QStringLiteral("S9")}));

    // A chain of ten: eight steps from 0 end at 8; a loop ends after eight steps too.
    for (int slot = 0; slot < 10; ++slot) {
        // Each slot points to the next, up to 9 -> 10. From 5, five steps reach 10, which has no
        // alias, so the limit doesn't come into play.
        captions.aliases[slot] = slot + 1;
    }
    EXPECT_EQ(SpeakerTurns::resolve(captions, 0), 8);
    EXPECT_EQ(SpeakerTurns::resolve(captions, 5), 10);
    // An even number of steps round a loop of two ends where it began, at 1.
    captions.aliases = {{1, 2}, {2, 1}};
    EXPECT_EQ(SpeakerTurns::resolve(captions, 1), 1);
}

} // namespace
} // namespace corvela
