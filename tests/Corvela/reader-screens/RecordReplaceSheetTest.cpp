/*
 * Checks the rules of a find-and-replace sheet for a transcript record and what the sheet writes
 * through the reader model. The first tests call static functions that turn a find, a replacement,
 * a match count and a checkbox into a status text or a yes or no, so they need no record. The
 * later tests share a fixture that puts the model into replacing mode and then attaches the sheet;
 * setters feed the pair in, and submit or cancel ends the mode.
 */
#include "reader/screens/RecordReplaceSheet.h"

#include "languages/L10n.h"

#include "WeeklyRecord.h"

#include <QSignalSpy>

namespace corvela {
namespace {

TEST(RecordReplaceSheetRules, TheStatusLineTellsWhatWillChange) {
    // The language is shared by the whole process, so it is set before any text is compared and
    // set back to English at the end. Without that, a later test comparing English texts would see
    // Chinese ones.
    L10n::setLang(QStringLiteral("en"));
    EXPECT_EQ(RecordReplaceSheet::statusOf({}, 0),
              "Type the form the transcript has wrong, and how it should be written.");
    EXPECT_EQ(RecordReplaceSheet::statusOf("budgt", 0), "The transcript does not have this form.");
    EXPECT_EQ(RecordReplaceSheet::statusOf("budget", 12),
              "12 lines of the transcript will change, and so will the same form in the notes "
              "and answers.");
    EXPECT_EQ(RecordReplaceSheet::statusOf("budget", 1),
              "1 line of the transcript will change, and so will the same form in the notes "
              "and answers.");
    L10n::setLang(QStringLiteral("zh"));
    EXPECT_EQ(RecordReplaceSheet::statusOf("预算", 3),
              "转写里有 3 句会改，笔记和问答里的同一写法也一起改。");
    L10n::setLang(QStringLiteral("en"));
}

TEST(RecordReplaceSheetRules, ReplaceAllNeedsAPairThatChangesSomething) {
    struct Case {
        const char* find;
        const char* replacement;
        int matches;
        bool remember;
        bool applies;
    };
    // A pair has to be non-empty on both sides and different, with case counting as a difference.
    // It then applies if a line matches, or if it is to be remembered and the find is long enough.
    // With 0 matches and remember on, 王五 passes with two characters while 张 fails with one.
    const Case cases[] = {
        {"gpt", "GPT", 2, false, true},  {"", "GPT", 2, false, false}, // nothing to find
        {"gpt", "", 2, false, false},                                  // nothing to put in
        {"GPT", "GPT", 2, false, false},                               // the same form
        {"gpt", "GPT", 0, false, false},                               // no line has it
        {"gpt", "GPT", 0, true, true},  // no line, but the vocabulary learns it
        {"张", "张三", 0, true, false}, // one character is never kept in the vocabulary
        {"张", "张三", 1, true, true},  // ... but a matching line still applies
        {"王五", "王武", 0, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordReplaceSheet::applies(QString::fromUtf8(c.find),
                                              QString::fromUtf8(c.replacement), c.matches,
                                              c.remember),
                  c.applies)
            << c.find << " → " << c.replacement << " with " << c.matches << " lines";
    }
}

TEST(RecordReplaceSheetRules, TheVocabularyTakesFormsOfTwoCharacters) {
    EXPECT_FALSE(RecordReplaceSheet::remembers({}));
    EXPECT_FALSE(RecordReplaceSheet::remembers(QStringLiteral("张")));
    // This character lies outside the Basic Multilingual Plane, so QString stores it as a
    // surrogate pair and its size is 2. A check on size alone would let it through; the rule
    // counts characters.
    EXPECT_FALSE(RecordReplaceSheet::remembers(QStringLiteral("𠀀"))) << "one letter, two units";
    EXPECT_TRUE(RecordReplaceSheet::remembers(QStringLiteral("张三")));
    EXPECT_TRUE(RecordReplaceSheet::remembers(QStringLiteral("ab")));
}

class RecordReplaceSheetTest : public test::WeeklyRecord {
protected:
    void SetUp() override {
        WeeklyRecord::SetUp();
        // The mode is switched on before the sheet gets the model, so the sheet meets a model that
        // is already replacing. If the model refuses, the fatal failure keeps the test body from
        // running.
        model.setReplacing(true);
        ASSERT_TRUE(model.replacing());
        sheet.setReader(&model);
    }

    // Being a member of the derived fixture, the sheet is destroyed before the inherited model it
    // points to.
    RecordReplaceSheet sheet;
};

TEST_F(RecordReplaceSheetTest, ThePreviewFollowsTheTrimmedFind) {
    QSignalSpy state(&sheet, &RecordReplaceSheet::stateChanged);
    EXPECT_EQ(sheet.matchCount(), 0);
    EXPECT_FALSE(sheet.canRemember());
    sheet.setFind(QStringLiteral("   "));
    EXPECT_EQ(sheet.matchCount(), 0);
    EXPECT_FALSE(sheet.canRemember()) << "whitespace alone is no form";
    EXPECT_TRUE(sheet.statusText().startsWith("Type the form"));

    sheet.setFind(QStringLiteral(" budget\n"));
    EXPECT_EQ(sheet.matchCount(), 2) << "the launch budget and the translation budget";
    EXPECT_TRUE(sheet.canRemember());
    EXPECT_FALSE(sheet.canApply()) << "no replacement yet";
    sheet.setReplacement(QStringLiteral("funding "));
    EXPECT_TRUE(sheet.canApply());
    // Three setter calls lead to two signals: the blank find trims to the same empty string the
    // sheet started with, so nothing changed and nothing was emitted.
    EXPECT_EQ(state.count(), 2) << "the find and the replacement, not the blank find";

    // A line whose only match is its translation counts too.
    sheet.setFind(QStringLiteral("周五"));
    EXPECT_EQ(sheet.matchCount(), 1);
    sheet.setFind(QStringLiteral("Budgets"));
    EXPECT_EQ(sheet.matchCount(), 0);
    // The replacement is still "funding" here, so it is the count of 0, with the checkbox off,
    // that blocks the pair.
    EXPECT_FALSE(sheet.canApply());
    EXPECT_EQ(sheet.statusText(), "The transcript does not have this form.");
}

TEST_F(RecordReplaceSheetTest, ShorteningTheFindKeepsTheCheckboxButNotTheVocabulary) {
    sheet.setFind(QStringLiteral("预算"));
    sheet.setRemember(true);
    sheet.setFind(QStringLiteral("预"));
    EXPECT_TRUE(sheet.remember()) << "left on";
    EXPECT_FALSE(sheet.canRemember()) << "but disabled";
    // The pair is now 预 to 余. It is too short for the vocabulary, so a matching line is the only
    // thing that can make it apply.
    sheet.setReplacement(QStringLiteral("余"));
    ASSERT_TRUE(sheet.canApply()) << "line 5 has the form";

    QSignalSpy closed(&model, &RecordReaderModel::replacingChanged);
    sheet.submit();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(model.replacing());
    // The form is replaced inside a longer word too: 预算 becomes 余算 because only its first
    // character matches.
    EXPECT_EQ(saved().lines[5].text, QStringLiteral("余算由财务批准。"));
    EXPECT_EQ(home.logLines("[record] one spelling replaced"),
              QStringList{"[record] one spelling replaced: 1 line(s), notes too"});
    EXPECT_TRUE(savedText(kName).contains(QStringLiteral("1. 余算批准了"))) << "the decisions";
    // The checkbox is still on at this point, so submit has to apply the two-character rule itself
    // instead of trusting the stored tick.
    EXPECT_TRUE(engine.vocabularyFiles().vocabularyText(QStringLiteral("Weekly")).isEmpty());
    EXPECT_EQ(model.document()->record.lines[5].text, QStringLiteral("余算由财务批准。"))
        << "the reader shows the saved record";
}

TEST_F(RecordReplaceSheetTest, NothingIsAppliedWhileThePairCannotBe) {
    sheet.setFind(QStringLiteral("budget"));
    sheet.setReplacement(QStringLiteral("budget"));
    // The find does match lines of the record, so being equal to its replacement is the one thing
    // that stops this pair. Submit then returns without writing and without leaving replacing
    // mode.
    sheet.submit();
    EXPECT_TRUE(model.replacing()) << "the sheet stays";
    EXPECT_TRUE(home.logLines("[record] one spelling replaced").isEmpty());

    sheet.cancel();
    EXPECT_FALSE(model.replacing());
    EXPECT_EQ(saved().lines[1].text, QStringLiteral("The launch campaign budget is approved."));
}

TEST_F(RecordReplaceSheetTest, TheSheetDoesNotOpenOnARecordInUse) {
    // SetUp left the mode on. It has to be off first, or the later setReplacing(true) would have
    // nothing to turn on and the refusal would not show.
    model.setReplacing(false);
    // The check is asked with a key made of the project folder and the file name, and answers true
    // for the sample record alone.
    engine.recordEdits().addInUseCheck(
        [](const QString& key) { return key == u"Weekly/2025-03-07 0905 Weekly plan.md"; });
    EXPECT_FALSE(model.canEditTranscript());
    model.setReplacing(true);
    EXPECT_FALSE(model.replacing());
}

} // namespace
} // namespace corvela
