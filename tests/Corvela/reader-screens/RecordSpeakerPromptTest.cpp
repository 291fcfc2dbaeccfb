/*
 * Tests how a prompt works out which transcript lines get a new speaker name, and what it then
 * saves. A scope is either an old name, meaning every line of that speaker, or a range of line
 * indices. The static rules run on records built in memory; the fixture tests open the prompt on a
 * line of the sample record, set a name and submit it. The last test covers a range whose lines
 * moved between showing and submitting.
 */
#include "reader/screens/RecordSpeakerPrompt.h"

#include "languages/L10n.h"
#include "session/records/RecordEditControl.h"

#include "WeeklyRecord.h"

#include <QSignalSpy>

namespace corvela {
namespace {

using Scope = RecordSpeakerScope;

TranscriptRecord::Line line(double t, std::optional<QString> speaker) {
    return {.t = t, .speaker = std::move(speaker), .text = QStringLiteral("…")};
}

// Anna speaks in two passages (lines 0–1 and 4), S2 in two (2 and 5), Ben once (3).
TranscriptRecord meeting() {
    // The times step by 10, close enough that in this record only a change of speaker ends a
    // passage.
    TranscriptRecord record;
    record.lines = {line(10, "Anna"), line(20, "Anna"), line(30, "S2"),
                    line(40, "Ben"),  line(50, "Anna"), line(60, "S2")};
    return record;
}

// If either scope has an old name, both need one and the names have to be equal, so a name never
// equals a range. Past that branch neither has a name, and std::get needs a Lines value in both;
// it throws on any other alternative.
bool sameScope(const Scope& a, const Scope& b) {
    if (a.oldName() || b.oldName()) {
        return a.oldName() && b.oldName() && *a.oldName() == *b.oldName();
    }
    const auto& x = std::get<Scope::Lines>(a.scope);
    const auto& y = std::get<Scope::Lines>(b.scope);
    return x.first == y.first && x.last == y.last;
}

TEST(RecordSpeakerPromptRules, TheScopeFollowsTheLineTheCheckboxAndSingle) {
    const TranscriptRecord record = meeting();
    struct Case {
        int line;
        bool single;
        bool onlyHere;
        bool outside;
        Scope scope;
    };
    const Case cases[] = {
        {0, false, false, true, Scope::everyLine("Anna")},
        {1, false, true, true, Scope::lines(0, 1)},       // only Anna's first passage
        {0, true, true, false, Scope::lines(0, 0)},       // single wins over everything
        {3, false, true, false, Scope::everyLine("Ben")}, // all of Ben's lines are here
        {5, false, true, true, Scope::lines(5, 5)},
        {9, false, false, false, Scope::lines(9, 9)}, // a line the record no longer has
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordSpeakerPrompt::speaksOutsidePassage(record, c.line, c.single), c.outside)
            << "line " << c.line;
        EXPECT_TRUE(
            sameScope(RecordSpeakerPrompt::scopeOf(record, c.line, c.single, c.onlyHere), c.scope))
            << "line " << c.line;
    }

    // A line without speaker renames its passage, lines without speaker counting as one.
    TranscriptRecord unnamed;
    unnamed.lines = {line(10, std::nullopt), line(20, std::nullopt), line(200, std::nullopt)};
    EXPECT_TRUE(
        sameScope(RecordSpeakerPrompt::scopeOf(unnamed, 1, false, false), Scope::lines(0, 1)));
    EXPECT_FALSE(RecordSpeakerPrompt::speaksOutsidePassage(unnamed, 1, false));
}

TEST(RecordSpeakerPromptRules, TheFootnoteSaysWhichLinesChange) {
    L10n::setLang(QStringLiteral("en"));
    const TranscriptRecord record = meeting();
    EXPECT_EQ(RecordSpeakerPrompt::scopeTextOf(record, Scope::lines(3, 3), QString("Ben")),
              "Only this line changes.");
    EXPECT_EQ(RecordSpeakerPrompt::scopeTextOf(record, Scope::lines(0, 1), QString("Anna")),
              "Only the 2 lines of this passage change. The other lines of Anna stay as they "
              "are.");
    // Without a current speaker there are no "other lines of" anyone to mention, so the same range
    // gets a different sentence.
    EXPECT_EQ(RecordSpeakerPrompt::scopeTextOf(record, Scope::lines(0, 1), std::nullopt),
              "The 2 lines of this passage go under this name.");
    EXPECT_EQ(RecordSpeakerPrompt::scopeTextOf(record, Scope::everyLine("Anna"), QString("Anna")),
              "Every line of Anna (3) gets this name, and so does the name in the notes. Typing "
              "the name of another speaker in this record merges the two.");
    L10n::setLang(QStringLiteral("zh"));
    EXPECT_EQ(RecordSpeakerPrompt::scopeTextOf(record, Scope::lines(0, 1), QString("Anna")),
              "只改这一段的 2 句，「Anna」的其他句子不变。");
    L10n::setLang(QStringLiteral("en"));
}

TEST(RecordSpeakerPromptRules, OffersAreTheNamedSpeakersThenTheGivenNamesEachOnce) {
    // An anonymous label is an S followed by digits to the very end: "S" has no digit and "S2b"
    // has a letter after them.
    EXPECT_TRUE(RecordSpeakerPrompt::isAnonymousLabel("S12"));
    EXPECT_FALSE(RecordSpeakerPrompt::isAnonymousLabel("S"));
    EXPECT_FALSE(RecordSpeakerPrompt::isAnonymousLabel("Sam"));
    EXPECT_FALSE(RecordSpeakerPrompt::isAnonymousLabel("S2b"));
    // Ben is left out as the current speaker and S2 as anonymous, which leaves Anna from the
    // record. Of the given names, Anna and the second Cleo are already in the list.
    EXPECT_EQ(RecordSpeakerPrompt::offersOf(meeting(), QString("Ben"), {"Cleo", "Anna", "Cleo"}),
              (QStringList{"Anna", "Cleo"}));
    EXPECT_EQ(RecordSpeakerPrompt::offersOf(meeting(), QString("S2"), {}),
              (QStringList{"Anna", "Ben"}));
}

// The prompt on the sample record: Ana (lines 0 and 2, each a passage of its own), S2 (line 1
// and the passage 4–5), line 3 without speaker.
class RecordSpeakerPromptTest : public test::WeeklyRecord {
protected:
    // Calls prepare last, once the model, line, single flag and known names are in place. One
    // prompt can be opened again and again this way, as the last test does.
    void open(int line, bool single = false) {
        prompt.setReader(&model);
        prompt.setLine(line);
        prompt.setSingle(single);
        prompt.setKnown({QStringLiteral("Ben"), QStringLiteral("Bea")});
        prompt.prepare();
    }
    // Reads the saved record and not the model, so the tests see what was written. A dash stands
    // for a line without speaker.
    QStringList speakers() const {
        QStringList names;
        for (const auto& l : saved().lines) {
            names.append(l.speaker.value_or(QStringLiteral("-")));
        }
        return names;
    }

    RecordSpeakerPrompt prompt;
};

TEST_F(RecordSpeakerPromptTest, AnAnonymousSpeakerOpensEmptyForEveryLineOfIt) {
    open(4);
    EXPECT_TRUE(prompt.hasLinesOutsidePassage());
    EXPECT_FALSE(prompt.onlyHere()) << "shown but off";
    EXPECT_EQ(prompt.name(), QString()) << "S2 is never put into the field";
    EXPECT_TRUE(prompt.scopeText().startsWith("Every line of S2 (3)"));
    EXPECT_FALSE(prompt.canApply());
    // S2 is anonymous and is not offered, and the known names Ben and Bea wait until something is
    // typed.
    EXPECT_EQ(prompt.offers()->offers().size(), 1u) << "Ana alone until the user types";

    QSignalSpy finished(&prompt, &RecordSpeakerPrompt::finished);
    prompt.setOnlyHere(true);
    EXPECT_EQ(prompt.scopeText(),
              "Only the 2 lines of this passage change. The other lines of S2 stay as they are.");
    // The spaces around the name are trimmed, as the saved "Bo" shows.
    prompt.setName(QStringLiteral(" Bo "));
    ASSERT_TRUE(prompt.canApply());
    prompt.submit();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(speakers(), (QStringList{"Ana", "S2", "Ana", "-", "Bo", "Bo"}));
    EXPECT_EQ(model.document()->record.lines[4].speaker, QStringLiteral("Bo"));
}

TEST_F(RecordSpeakerPromptTest, ANamedSpeakerWithOtherPassagesKeepsThemByDefault) {
    open(0);
    EXPECT_TRUE(prompt.onlyHere());
    EXPECT_EQ(prompt.name(), QString());
    EXPECT_EQ(prompt.scopeText(), "Only this line changes.");
    prompt.setOnlyHere(false);
    EXPECT_TRUE(prompt.scopeText().startsWith("Every line of Ana (2)"));
}

TEST_F(RecordSpeakerPromptTest, TheTypedFormOfAnOfferMergesIntoThatSpeaker) {
    open(1, false);
    // The typed form differs from the existing name only in case, so it is taken as that speaker
    // and saved as "Ana". Otherwise the record would end up with two spellings of one person.
    prompt.setName(QStringLiteral("ANA"));
    prompt.submit();
    EXPECT_EQ(speakers(), (QStringList{"Ana", "Ana", "Ana", "-", "Ana", "Ana"}))
        << "every line of S2 under the existing name Ana";
}

TEST_F(RecordSpeakerPromptTest, TheHighlightedOfferWinsAndTheSameNameIsNoChange) {
    open(2, true);
    EXPECT_EQ(prompt.name(), QString()) << "single: the field starts empty";
    prompt.setName(QStringLiteral("Ana"));
    EXPECT_FALSE(prompt.canApply()) << "the line's own speaker";
    QSignalSpy finished(&prompt, &RecordSpeakerPrompt::finished);
    // The trailing space is trimmed before the comparison, so this is still the line's own
    // speaker: nothing is written and finished is not emitted.
    prompt.commit(QStringLiteral("Ana "));
    EXPECT_EQ(finished.count(), 0);

    prompt.setName(QStringLiteral("B"));
    ASSERT_EQ(prompt.offers()->offers().size(), 2u) << "the known names once the user types";
    // The first step highlights Ben and the second Bea, in the order the known names were given.
    // Submit then takes the highlighted Bea and not the typed "B".
    EXPECT_TRUE(prompt.offers()->step(1, false));
    EXPECT_TRUE(prompt.offers()->step(1, false));
    prompt.submit();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(speakers(), (QStringList{"Ana", "S2", "Bea", "-", "S2", "S2"}));
}

// The passage named is the one the user saw: when the record's lines moved since (another
// writer removed one), its indices would name other lines, so nothing changes and the status
// says why, whether or not the reader showed the new lines before OK.
TEST_F(RecordSpeakerPromptTest, APassageThatMovedSinceItWasShownIsNotRenamed) {
    L10n::setLang(QStringLiteral("en"));
    const auto dropFirstLine = [&] {
        RecordEditControl& edits = engine.recordEdits();
        auto editable = edits.loadTranscriptRecord("Weekly", kName);
        ASSERT_TRUE(editable);
        editable->value.lines.erase(editable->value.lines.begin());
        ASSERT_TRUE(
            edits.writeTranscriptRecord(editable->value, editable->transcript, editable->json));
    };
    const QString refused = "The record changed since it was shown; no speaker was changed. "
                            "Look at it again and retry";
    // Each pass removes one line for good, so the second starts from five lines. That is why the
    // speakers and the line index are worked out again every time.
    for (const bool reloaded : {false, true}) {
        model.loadDocument();
        // Clears the status, so the message left by the first pass cannot satisfy the check in the
        // second.
        engine.knowledge().setKbStatus(std::nullopt);
        const QStringList before = speakers();
        // The passage of the last two lines, S2's; the one before them is another speaker's.
        const int line = static_cast<int>(before.size()) - 1;
        open(line);
        prompt.setOnlyHere(true);
        ASSERT_EQ(prompt.scopeText(),
                  "Only the 2 lines of this passage change. The other lines of S2 stay as they "
                  "are.");
        dropFirstLine();
        if (reloaded) {
            model.loadDocument();
        }
        prompt.setName(QStringLiteral("Bo"));
        prompt.submit();
        // The expected list is the old one without its first entry: the other writer's change
        // stays and no speaker is renamed.
        QStringList moved = before;
        moved.removeFirst();
        EXPECT_EQ(speakers(), moved) << "reloaded " << reloaded;
        EXPECT_EQ(engine.knowledge().kbStatusText(), refused) << "reloaded " << reloaded;
    }
    // Shown again, the same passage is renamed.
    model.loadDocument();
    const QStringList before = speakers();
    // Two lines are gone by now, which leaves Ana, no speaker, S2, S2. The last two are all that
    // S2 has, so the rename changes exactly those.
    open(static_cast<int>(before.size()) - 1);
    prompt.setOnlyHere(true);
    prompt.setName(QStringLiteral("Bo"));
    prompt.submit();
    QStringList renamed = before;
    renamed[renamed.size() - 2] = renamed.back() = "Bo";
    EXPECT_EQ(speakers(), renamed);
}

} // namespace
} // namespace corvela
