/*
 * Checks how holds freeze the caption lines on display while new lines are still being committed.
 * The holds form a set: the first one in takes a snapshot, and the full list returns when the last
 * one is gone. A prompt hold also runs out by itself, timed by the clock of the test home, which
 * the tests move by hand.
 */
#include "session/Engine.h"

#include "TempHome.h"
#include "WaitUntil.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace corvela {
namespace {

using namespace std::chrono_literals;

// Reads the lines on display, which during a hold differ from those committed.
QStringList shown(const CaptionControl& captions) {
    QStringList texts;
    for (const auto& line : captions.displayedLines()) {
        texts.append(line.text);
    }
    return texts;
}

void commit(CaptionControl& captions, const QString& text) {
    captions.commitLine(text, std::nullopt, std::nullopt, 0, true, std::nullopt);
}

class CaptionHolds : public ::testing::Test {
protected:
    test::TempHome home;
};

TEST_F(CaptionHolds, TheFirstHoldFreezesTheLinesUntilTheLastEnds) {
    Engine engine(home.services());
    CaptionControl& captions = engine.captions();
    commit(captions, "one");
    captions.holdCaptions(true, CaptionHold::reading);
    commit(captions, "two");
    captions.holdCaptions(true, CaptionHold::selecting);
    captions.holdCaptions(true, CaptionHold::selecting); // already on: no line
    captions.holdCaptions(false, CaptionHold::prompt);   // not on: no line
    // The hold that took the snapshot ends here, but selecting is still on, so "two" stays hidden.
    captions.holdCaptions(false, CaptionHold::reading);
    EXPECT_EQ(shown(captions), QStringList{"one"}) << "the snapshot of the first hold stays";
    captions.holdCaptions(false, CaptionHold::selecting);
    EXPECT_EQ(shown(captions), (QStringList{"one", "two"}));
    EXPECT_EQ(home.logLines("[captions] hold "),
              (QStringList{R"([captions] hold reading on, held: ["reading"])",
                           R"([captions] hold selecting on, held: ["reading", "selecting"])",
                           R"([captions] hold reading off, held: ["selecting"])",
                           R"([captions] hold selecting off, held: [])"}));
}

TEST_F(CaptionHolds, APromptHoldEndsByItselfAfterThreeMinutesCountedFromItsLastStart) {
    Engine engine(home.services());
    CaptionControl& captions = engine.captions();
    captions.holdCaptions(true, CaptionHold::prompt);
    home.clock->advance(100s);
    captions.holdCaptions(true, CaptionHold::prompt); // the 180 s start again
    // This makes 279 s since the first start but 179 s since the second, so a hold still counting
    // from the first would have ended.
    home.clock->advance(179s);
    // Lets a release that is already due run; without it the check below could pass simply because
    // nothing had been delivered.
    QCoreApplication::processEvents();
    EXPECT_TRUE(captions.captionsHeld());
    home.clock->advance(1s);
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !captions.captionsHeld(); }));
    EXPECT_EQ(home.logLines("[captions] hold prompt off"),
              QStringList{R"([captions] hold prompt off, held: [])"});

    // Cleared at once, and a release that was pending never comes.
    captions.holdCaptions(true, CaptionHold::prompt);
    captions.holdCaptions(true, CaptionHold::reading);
    captions.clearCaptionHolds();
    EXPECT_FALSE(captions.captionsHeld());
    EXPECT_TRUE(captions.captionHolds().empty());
    home.clock->advance(200s);
    QCoreApplication::processEvents();
    // The one line is from the expiry above: neither clearing the holds nor the 200 s after it,
    // longer than the 180 s limit, adds another.
    EXPECT_EQ(home.logLines("[captions] hold prompt off").size(), 1);
}

} // namespace
} // namespace corvela
