/*
 * Drives the reader's model directly, with no screen, on the sample weekly record that its base
 * fixture provides already opened. An edit goes in through the model, and the test then looks at
 * what was saved, at the log and at the document the model holds afterwards. Picks are checked
 * through the highlighted lines and a token that counts requests to scroll. The notes are
 * regenerated with the on-device model held, so that the state in between can be looked at before
 * it is released.
 */
#include "reader/screens/RecordReaderModel.h"

#include "languages/L10n.h"

#include "WaitUntil.h"
#include "WeeklyRecord.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace corvela {
namespace {

// Adds only a suite name of its own; the model, engine, folder and read-back helpers come from the
// base.
class RecordReaderModelTest : public test::WeeklyRecord {};

TEST_F(RecordReaderModelTest, TheRecordOpensParsedForReading) {
    EXPECT_EQ(model.title(), QStringLiteral("Weekly plan"));
    const RecordDocument& doc = *model.document();
    EXPECT_EQ(doc.record.lines.size(), 6u);
    ASSERT_EQ(doc.outline.size(), 2u);
    // Line numbers count from 0: the second item of the first section points to the record's first
    // line.
    EXPECT_EQ(doc.outline[0].items[1].lines, std::vector<int>{0});
    EXPECT_EQ(doc.questions.size(), 3u);
}

TEST_F(RecordReaderModelTest, ALineEditIsWrittenToTheRecordAndItsTranscript) {
    // The spy has to be in place before the edit, since it counts only signals sent after it was
    // made.
    QSignalSpy reloaded(&model, &RecordReaderModel::documentChanged);
    // The blanks around the text are there on purpose: the saved line must come back without them.
    ASSERT_TRUE(model.editLine(3, "  Finance approves the budget. ", QString("财务批准预算")));
    const TranscriptRecord record = saved();
    EXPECT_EQ(record.lines[3].text, QStringLiteral("Finance approves the budget."));
    EXPECT_EQ(record.lines[3].translation, QStringLiteral("财务批准预算"));
    EXPECT_EQ(record.lines[2].text, QStringLiteral("Good, then marketing can start."));
    // The transcript is a file of its own, so an edit that reached only the record would leave the
    // two apart.
    EXPECT_TRUE(savedText(kTranscript).contains(QStringLiteral("Finance approves the budget.")));
    EXPECT_TRUE(home.hasLogLine("[record] one line edited"));
    EXPECT_EQ(reloaded.count(), 1);
    EXPECT_EQ(model.document()->record.lines[3].text,
              QStringLiteral("Finance approves the budget."));

    // The same text again changes nothing and writes nothing.
    EXPECT_FALSE(model.editLine(3, "Finance approves the budget.", QString("财务批准预算")));
}

TEST_F(RecordReaderModelTest, AnEditOnAStaleViewIsRefusedNotWrittenOver) {
    // Another writer corrects line 1 after the reader loaded it.
    TranscriptRecord other = saved();
    other.lines[1].text = "The campaign budget is approved.";
    QFile json(folder + kJson);
    ASSERT_TRUE(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
    json.write(other.toJson());
    json.close();

    EXPECT_FALSE(model.editLine(1, "The launch budget is approved.", std::nullopt));
    EXPECT_EQ(saved().lines[1].text, QStringLiteral("The campaign budget is approved."));
    EXPECT_TRUE(home.hasLogLine("[record] line edit dropped: the record changed meanwhile"));
    // The success message must be absent too, or an edit that was both reported as dropped and
    // carried out would pass.
    EXPECT_FALSE(home.hasLogLine("[record] one line edited"));
    // The user is told why, in the interface language of the moment.
    EXPECT_EQ(engine.knowledge().kbStatusText(),
              "The record changed since it was shown; the line was not changed. Look at it "
              "again and retry");
    // Only the language changes between the two reads, so the message must be put into words when
    // it is read, not when it is stored.
    L10n::setLang(QStringLiteral("zh"));
    EXPECT_EQ(engine.knowledge().kbStatusText(),
              QStringLiteral("记录在显示后已经改动，这一句没有改；请再看一遍后重试"));
    // The language is not tied to this test's objects, so English is put back for the tests that
    // compare English texts.
    L10n::setLang(QStringLiteral("en"));
    // The reader now shows what the other writer saved.
    EXPECT_EQ(model.document()->record.lines[1].text,
              QStringLiteral("The campaign budget is approved."));
}

TEST_F(RecordReaderModelTest, APickHighlightsItsLinesAndScrollsEvenToTheSameLine) {
    QSignalSpy focus(&model, &RecordReaderModel::focusChanged);
    const auto& item = model.document()->outline[0].items[1];
    model.pickItem(item.id, QList<int>(item.lines.begin(), item.lines.end()));
    EXPECT_EQ(model.selectedItem(), item.id);
    EXPECT_EQ(model.highlightedList(), QList<int>{0});
    EXPECT_EQ(model.focusLine(), 0);
    model.pickItem(item.id, {0});
    // The focused line is 0 after both picks, so only the token, now 2, tells the page that it was
    // asked to scroll again.
    EXPECT_EQ(model.focusToken(), 2) << "picked twice: the page scrolls back twice";
    EXPECT_EQ(focus.count(), 2);

    // An item without lines clears the highlight but leaves the focus.
    model.pickItem(7, {});
    EXPECT_EQ(model.selectedItem(), 7);
    EXPECT_TRUE(model.highlightedList().isEmpty());
    EXPECT_EQ(model.focusLine(), 0);
    // With no line to go to, the token stays at 2 and the page is not asked to scroll.
    EXPECT_EQ(model.focusToken(), 2);

    // The lines are given out of order: the highlight lists them sorted as 1, 2, 3, while the
    // focus goes to 2, the first one given.
    model.pickItem(3, {2, 3, 1});
    model.loadDocument();
    EXPECT_EQ(model.highlightedList(), (QList<int>{1, 2, 3})) << "a reload keeps the pick";
    EXPECT_EQ(model.focusLine(), 2) << "the item's first line";
}

TEST_F(RecordReaderModelTest, WhileThisRecordsNotesAreWrittenAgainItShowsTheirProgress) {
    EXPECT_TRUE(model.showsRegenerate()) << "a stamped meeting record";
    ASSERT_TRUE(model.canRegenerate());
    QSignalSpy operations(&model, &RecordReaderModel::operationsChanged);

    // Held before the start, so that the regeneration cannot finish while its progress is being
    // checked.
    home.onDeviceModel->hold();
    std::optional<bool> done;
    // Runs the task beside the test and puts its result in `done`. The task and the reference are
    // parameters, not captures, because a coroutine keeps its parameters in its own frame, while
    // captures would go with the temporary lambda.
    auto drive = [](QCoro::Task<bool> body, std::optional<bool>& out) -> QCoro::Task<> {
        out = co_await std::move(body);
    }(engine.regenerateRecordNotes({.name = kName.toStdString(), .project = "Weekly"}), done);
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return model.regenerating(); }));
    EXPECT_GE(operations.count(), 1);
    EXPECT_FALSE(model.canRegenerate()) << "one regeneration at a time";
    EXPECT_TRUE(model.regenerationText().startsWith("Regenerating: "))
        << model.regenerationText().toStdString();

    // Another reader's record is not the one being written.
    RecordReaderModel other{engine, {.name = "plan.md", .project = "Weekly"}};
    // Both readers share one engine, so each has to compare the record being written with its own.
    EXPECT_FALSE(other.showsRegenerate());
    EXPECT_FALSE(other.regenerating());
    EXPECT_TRUE(other.regenerationText().isEmpty());

    home.onDeviceModel->release(100);
    // `done` is filled whether the task returns true or false; waiting on it means the whole task
    // has ended, not just its progress display.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.has_value(); }, 60'000));
    EXPECT_FALSE(model.regenerating());
    EXPECT_TRUE(model.regenerationPreview().isEmpty());
    EXPECT_TRUE(model.canRegenerate());
}

} // namespace
} // namespace corvela
