/*
 * Checks the logic for picking caption lines: what a click does to the set of picked ids, which
 * ids a run or a drag takes in, and what text a copy yields. The tested functions get the shown
 * lines and the current picks as arguments and return the outcome, so the tests build short
 * vectors with the helpers and compare return values. A missing set means picking is off, which is
 * different from an empty set, where picking is on with nothing picked.
 */
#include "recognition/CaptionPicks.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

using namespace Qt::StringLiterals;
using PickSet = CaptionPicks::PickSet;

CaptionLine line(int id, QString text = {}, std::optional<int> speaker = std::nullopt) {
    return {.id = id, .text = text.isEmpty() ? u"line %1"_s.arg(id) : text, .speaker = speaker};
}

CaptionLine status(QString text) {
    return {.id = 0, .text = std::move(text), .isStatus = true};
}

std::vector<CaptionLine> lines(std::initializer_list<int> ids) {
    std::vector<CaptionLine> shown;
    for (int id : ids) {
        shown.push_back(line(id));
    }
    return shown;
}

TEST(CaptionPicksTest, AClickTogglesStartsOrAddsARun) {
    const auto shown = lines({1, 2, 3, 4, 5, 6, 7});
    struct Case {
        const char* what;
        PickSet before;
        int id;
        bool shift;
        bool ctrl;
        PickSet after;
    };
    const Case cases[] = {
        {"plain click while off does nothing", std::nullopt, 3, false, false, std::nullopt},
        {"ctrl-click starts with the line", std::nullopt, 3, false, true, std::set{3}},
        {"shift-click starts with the line", std::nullopt, 3, true, false, std::set{3}},
        {"plain click picks", std::set{1}, 3, false, false, std::set{1, 3}},
        {"plain click on a picked line unpicks it", std::set{1, 3}, 3, false, false, std::set{1}},
        {"shift-click adds the run from the nearest", std::set{1}, 4, true, false,
         std::set{1, 2, 3, 4}},
        {"shift-click on a picked line changes nothing", std::set{2, 5}, 5, true, false,
         std::set{2, 5}},
        {"shift-click with nothing picked picks the line", std::set<int>{}, 4, true, false,
         std::set{4}},
        {"a tie goes to the upper line", std::set{2, 6}, 4, true, false, std::set{2, 3, 4, 6}},
        {"shift-click on a line not shown toggles it", std::set{2}, 9, true, false, std::set{2, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CaptionPicks::click(shown, c.before, c.id, c.shift, c.ctrl), c.after);
    }
}

TEST(CaptionPicksTest, ARunSkipsLinesWithoutAnIdOfTheirOwn) {
    std::vector<CaptionLine> shown = {line(1), status(u"paused"_s), line(2), line(3)};
    EXPECT_EQ(CaptionPicks::pickRun(shown, 3, {1}), (std::vector<int>{1, 2, 3}));
    // With no picked line to start from, or a clicked id that is not shown, there is no run at
    // all.
    EXPECT_EQ(CaptionPicks::pickRun(shown, 3, {}), std::nullopt);
    EXPECT_EQ(CaptionPicks::pickRun(shown, 7, {1}), std::nullopt);
    EXPECT_EQ(CaptionPicks::pickRun(shown, 1, {3}), (std::vector<int>{1, 2, 3}));
}

TEST(CaptionPicksTest, ADragCoversThePickableLinesBetweenItsEnds) {
    // Keyed ids: committed lines keep theirs; the status line at position 2 of 5 is 2 - 5 = -3,
    // the partial line at the end is 4 - 5 = -1.
    std::vector<CaptionLine> shown = {
        line(4), line(5), status(u"saved"_s), line(6), {.id = 0, .text = u"partial"_s}};
    EXPECT_EQ(CaptionPicks::lineIdsBetween(shown, 6, 4), (std::set{4, 5, 6}));
    EXPECT_EQ(CaptionPicks::lineIdsBetween(shown, 4, -3), (std::set{4, 5}));
    EXPECT_EQ(CaptionPicks::lineIdsBetween(shown, -3, -1), (std::set{6}));
    EXPECT_EQ(CaptionPicks::lineIdsBetween(shown, -3, -3), std::set<int>{});
    EXPECT_EQ(CaptionPicks::lineIdsBetween(shown, 4, 99), std::nullopt);
}

TEST(CaptionPicksTest, CopyTextIsInCaptionOrderWithSpeakersAndTranslations) {
    CaptionModel captions;
    captions.speakerNames[1] = u"Ann"_s;
    captions.displayNumbers[2] = 4;
    captions.aliases[3] = 1;
    std::vector<CaptionLine> shown = {
        line(3, u"first"_s, 1),
        {.id = 4, .text = u"Hola a todos"_s, .original = u"Hello everyone"_s, .speaker = 2},
        line(5, u"no speaker"_s),
        {.id = 6, .text = u"plain"_s, .original = u""_s, .speaker = 3},
        status(u"paused"_s),
    };
    // Ids 0 and 42 add nothing: the first is the status line's, the second matches no line.
    // Speaker 3 is an alias of 1 and so prints as Ann; speaker 2 has no name and falls back to
    // display number 4.
    EXPECT_EQ(CaptionPicks::pickedLinesText(shown, captions, {6, 5, 4, 3, 0, 42}).toStdString(),
              "Ann: first\nS4: Hello everyone\n  → Hola a todos\nno speaker\nAnn: plain");
    EXPECT_EQ(CaptionPicks::pickedLinesText(shown, captions, {5, 3}).toStdString(),
              "Ann: first\nno speaker");
    EXPECT_EQ(CaptionPicks::pickedLinesText(shown, captions, {}), QString());
}

} // namespace
} // namespace corvela
