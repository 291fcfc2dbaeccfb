/*
 * Drives the record list's actions through a real main window and controller, and checks the
 * results in the files on disk, the settings, the trash and the list models. Most actions come in
 * two steps: a begin call opens a question, and a commit, delete or cancel call closes it, so the
 * tests check the state between the two as well as after them. Actions on a record take a row
 * number, which goes stale as soon as the list changes, so rows are looked up by file name right
 * before use. A separate test covers the progress arithmetic without any window.
 */
#include "library/screens/RecordListActions.h"

#include "LibraryHome.h"
#include "WaitUntil.h"
#include "library/screens/MainWindow.h"
#include "records/TrashedItem.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <algorithm>

#include <gtest/gtest.h>

void PrintTo(const QString& text, std::ostream* out);

namespace corvela {
namespace {

using pelnor::test::waitUntil;
using test::column;

// The number shown is that of the record in work, one past those done, and is capped at the total:
// 2 of 4 done shows 3, while 4 of 4 stays at 4 instead of 5. The share counts finished records
// only, so 2 of 4 is 0.5.
TEST(RecordListActionsRules, TheProgressNeverCountsPastItsTotal) {
    const struct {
        int done;
        int total;
        int number;
        double share;
    } cases[] = {
        {0, 4, 1, 0.0},
        {2, 4, 3, 0.5},
        {4, 4, 4, 1.0},
        // A run of no records counts its total as 1 for the bar and shows no record above it.
        {0, 0, 0, 0.0},
        {1, 0, 0, 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecordListActions::progressNumber(c.done, c.total), c.number)
            << c.done << "/" << c.total;
        EXPECT_DOUBLE_EQ(RecordListActions::progressShare(c.done, c.total), c.share)
            << c.done << "/" << c.total;
    }
}

// The actions of the main window's record list on the whole controller: two projects, the
// first with a record that has its transcript, a ".txt" record and a record whose transcript
// is missing.
class RecordListActionsTest : public test::LibraryHome {
protected:
    // The base class sets up the home first. The files are written before relist(), and Apollo
    // becomes the target before the window gets the engine, so the window starts on a filled
    // Apollo. The actions belong to the window and are fetched only once it has its engine.
    void SetUp() override {
        LibraryHome::SetUp();
        project("Apollo");
        project("Borealis");
        write("Apollo", kReview,
              "# Review\n\n- 项目 / Project: Apollo\n\n## 笔记 / Notes\n\n- Ok\n");
        write("Apollo", "transcripts/2024-03-05 0900 Review 转写.md",
              "# Review · 转写 / Transcript\n\n**Ana** · 09:00:10  \nHello.\n");
        write("Apollo", kPlain, "Plain text record\n");
        write("Apollo", kNoTranscript, "# Lonely\n");
        relist();
        engine.knowledge().setTargetProject("Apollo");
        window.setEngine(&engine);
        actions = window.actions();
    }

    // The record list's row of `name`, or -1.
    int rowOf(const QString& name) const {
        return static_cast<int>(
            column(*window.records(), RecordListModel::FileNameRole).indexOf(name));
    }
    QString apollo(const QString& relative) {
        return engine.knowledge().kbRoot() + "/Apollo/" + relative;
    }

    // The three dates differ so that the order is fixed: newest first, Review is row 0, Call row 1
    // and Lonely row 2. The upper-case extension of Call also covers matching that ignores case.
    static constexpr const char* kReview = "2024-03-05 0900 Review.md";
    static constexpr const char* kPlain = "2024-03-04 1000 Call.TXT";
    static constexpr const char* kNoTranscript = "2024-03-03 1100 Lonely.md";

    // As a member of the derived fixture, the window is destroyed before the base class's engine
    // that it points to.
    MainWindow window;
    RecordListActions* actions = nullptr;
};

TEST_F(RecordListActionsTest, APinFollowsTheRowIntoThePinnedSectionAndBack) {
    const int row = rowOf(kNoTranscript);
    ASSERT_GE(row, 0);
    actions->togglePin(row);
    // A pin is stored as project, slash and file name, so equal file names in two projects stay
    // apart.
    EXPECT_EQ(engine.services().settings->value("pinnedRecords").toStringList(),
              QStringList{QStringLiteral("Apollo/") + kNoTranscript});
    ASSERT_EQ(rowOf(kNoTranscript), 0);
    EXPECT_EQ(window.records()->data(window.records()->index(0), RecordListModel::SectionRole),
              "Pinned");
    EXPECT_TRUE(
        window.records()->data(window.records()->index(0), RecordListModel::PinnedRole).toBool());

    // The row is looked up again because pinning moved the record from row 2 to row 0. The old
    // number would now pin Call, which the move pushed down to row 2.
    actions->togglePin(rowOf(kNoTranscript));
    EXPECT_TRUE(engine.services().settings->value("pinnedRecords").toStringList().isEmpty());
    EXPECT_EQ(rowOf(kNoTranscript), 2) << "back under its date, oldest last";
}

TEST_F(RecordListActionsTest, ARenamedRecordKeepsItsStampAndTakesItsTranscriptAlong) {
    QSignalSpy dialogs(actions, &RecordListActions::dialogsChanged);
    actions->beginRenameRecord(rowOf(kReview));
    EXPECT_EQ(actions->renaming(), kReview);
    EXPECT_EQ(actions->renameText(), "Review") << "the title alone, stamp and extension left out";
    actions->setRenameText("Design: final");
    actions->commitRenameRecord();
    EXPECT_EQ(actions->renaming(), "");
    // At least one signal for opening and one for closing; the lower bound leaves room for more.
    EXPECT_GE(dialogs.count(), 2);

    // The controller turns the colon into its full-width form.
    const QString renamed = QStringLiteral("2024-03-05 0900 Design： final.md");
    EXPECT_TRUE(QFile::exists(apollo(renamed)));
    EXPECT_FALSE(QFile::exists(apollo(kReview)));
    // The transcript is found by the record's base name plus a suffix, so it has to be renamed
    // with the record or the two would lose each other.
    EXPECT_TRUE(QFile::exists(
        apollo(QStringLiteral("transcripts/2024-03-05 0900 Design： final 转写.md"))));
    EXPECT_GE(rowOf(renamed), 0);

    // Cancelled: nothing renamed.
    actions->beginRenameRecord(rowOf(renamed));
    actions->setRenameText("Other");
    actions->cancelRenameRecord();
    EXPECT_TRUE(QFile::exists(apollo(renamed)));
}

TEST_F(RecordListActionsTest, ARecordMovesOnlyToAnotherProjectAndADeletedOneWaitsInTheTrash) {
    // Every project but the record's own, the knowledge base's default one among them.
    EXPECT_TRUE(actions->moveTargets().contains("Borealis"));
    EXPECT_FALSE(actions->moveTargets().contains("Apollo"));
    // The size is cast before the subtraction, which keeps the arithmetic signed like QList's own
    // size.
    EXPECT_EQ(actions->moveTargets().size(),
              static_cast<qsizetype>(engine.knowledge().kbProjects().size()) - 1);
    // The record's own project and an unknown one are both refused without touching the file, so
    // the same record can still be moved for real below.
    actions->moveRecord(rowOf(kReview), "Apollo");
    actions->moveRecord(rowOf(kReview), "Nowhere");
    EXPECT_TRUE(QFile::exists(apollo(kReview)));

    actions->moveRecord(rowOf(kReview), "Borealis");
    const QString borealis = engine.knowledge().kbRoot() + "/Borealis/";
    EXPECT_TRUE(QFile::exists(borealis + kReview));
    EXPECT_TRUE(QFile::exists(borealis + "transcripts/2024-03-05 0900 Review 转写.md"));
    EXPECT_FALSE(QFile::exists(apollo(kReview)));
    // The list still shows Apollo, so the moved record has no row there.
    EXPECT_EQ(rowOf(kReview), -1);

    actions->beginDeleteRecord(rowOf(kNoTranscript));
    EXPECT_EQ(actions->confirmDelete(), kNoTranscript);
    // The message quotes the title alone, "Lonely", without stamp and extension, while
    // confirmDelete() holds the full file name.
    EXPECT_EQ(actions->deleteMessage(),
              "\"Lonely\" and its transcript move to Recently deleted and are removed for good "
              "after 30 days.");
    actions->deleteRecord();
    EXPECT_EQ(actions->confirmDelete(), "");
    EXPECT_FALSE(QFile::exists(apollo(kNoTranscript)));
    EXPECT_EQ(rowOf(kNoTranscript), -1);
    // The trash entry keeps the file name and the project it came from. The record moved to
    // Borealis earlier must not show up here, hence exactly one entry.
    ASSERT_EQ(engine.trash().size(), 1U);
    EXPECT_EQ(engine.trash().front().name, kNoTranscript);
    EXPECT_EQ(engine.trash().front().project, "Apollo");
}

TEST_F(RecordListActionsTest, RegeneratingCountsTheTranscribedRecordsWhateverTheSearch) {
    EXPECT_EQ(actions->transcribedRecords(), 1) << "neither the .txt record nor the lonely one";
    // The search empties the visible list, yet the count stays 1: it goes by the project's
    // records, not by the rows shown.
    window.setQuery("nothing matches this");
    EXPECT_EQ(window.records()->count(), 0);
    EXPECT_EQ(actions->transcribedRecords(), 1);
    EXPECT_EQ(actions->regenerateMessage(),
              "The notes and Q&A of 1 record in Apollo are written again from its transcript, "
              "replacing the current ones. This calls the AI service and takes a while.");
    // The home's AI answers: the item is on with a search that matches nothing, and its
    // dialog opens and closes without starting anything.
    ASSERT_TRUE(engine.aiAvailable());
    EXPECT_TRUE(actions->canRegenerate());
    actions->beginRegenerate();
    EXPECT_TRUE(actions->confirmRegenerate());
    actions->cancelRegenerate();
    EXPECT_FALSE(actions->confirmRegenerate());
    EXPECT_FALSE(actions->regenerating());
    // A project without transcribed records offers no regeneration.
    window.select({MainWindow::Item::Kind::project, "Borealis"});
    EXPECT_EQ(actions->transcribedRecords(), 0);
    EXPECT_FALSE(actions->canRegenerate());
    // With nothing to regenerate, begin opens no dialog, so a caller that skips canRegenerate()
    // still cannot start a run.
    actions->beginRegenerate();
    EXPECT_FALSE(actions->confirmRegenerate());
    EXPECT_EQ(actions->progressText(), "");
}

TEST_F(RecordListActionsTest, ARenamedProjectIsShownUnderItsTrimmedName) {
    // Created before the loop, so the zero checked after the refused name also covers the three
    // rounds that change nothing.
    QSignalSpy chosen(actions, &RecordListActions::projectChosen);
    // Blank or unchanged: nothing happens and the dialog closes.
    for (const char* typed : {"  \t", "Apollo", " Apollo "}) {
        actions->beginRenameProject();
        EXPECT_TRUE(actions->renamingProject());
        EXPECT_EQ(actions->projectNameText(), "Apollo");
        actions->setProjectNameText(QString::fromUtf8(typed));
        actions->commitRenameProject();
        EXPECT_FALSE(actions->renamingProject());
        EXPECT_TRUE(QDir(engine.knowledge().kbRoot() + "/Apollo").exists()) << typed;
    }
    // A name another project has is refused, and the list stays.
    actions->beginRenameProject();
    actions->setProjectNameText("Borealis");
    actions->commitRenameProject();
    EXPECT_EQ(window.itemProject(), "Apollo");
    EXPECT_EQ(chosen.count(), 0);

    // The name is trimmed at both ends, tab included. The signal, the folder on disk, the window's
    // selection and the record list must all carry the same "Cassini"; if one kept the old name,
    // it would point at a folder that is gone.
    actions->beginRenameProject();
    actions->setProjectNameText(" \tCassini ");
    actions->commitRenameProject();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.front().front().toString(), "Cassini");
    EXPECT_EQ(window.itemProject(), "Cassini");
    EXPECT_TRUE(QFile::exists(engine.knowledge().kbRoot() + "/Cassini/" + kReview));
    EXPECT_EQ(window.records()->project(), "Cassini");
}

TEST_F(RecordListActionsTest, ADeletedProjectWarnsFirstAndTheListMovesToTheFirstLeft) {
    // The target and the selection are set apart on purpose: the title and warning below name
    // Apollo, so the actions follow the selected project and not the target.
    engine.knowledge().setTargetProject("Borealis");
    window.select({MainWindow::Item::Kind::project, "Apollo"});
    ASSERT_TRUE(actions->canDeleteProject());
    actions->beginDeleteProject();
    ASSERT_TRUE(actions->confirmDeleteProject());
    EXPECT_EQ(actions->deleteProjectTitle(), "Delete project \"Apollo\"?");
    EXPECT_EQ(actions->deleteProjectWarning(), engine.projectDeletionWarning("Apollo"));
    EXPECT_TRUE(actions->deleteProjectWarning().contains(u"Review")) << "it names the records";
    EXPECT_TRUE(QFile::exists(apollo(kReview))) << "nothing gone before the confirmation";

    actions->deleteProject();
    EXPECT_FALSE(actions->confirmDeleteProject());
    EXPECT_FALSE(QDir(engine.knowledge().kbRoot() + "/Apollo").exists());
    ASSERT_FALSE(engine.knowledge().kbProjects().empty());
    EXPECT_EQ(window.itemProject(),
              QString::fromStdString(engine.knowledge().kbProjects().front().name))
        << "the first project left";
    // Deleting a project trashes all its records, so the entry is searched for instead of expected
    // at the front.
    EXPECT_TRUE(std::ranges::any_of(engine.trash(), [](const TrashedItem& item) {
        return item.project == "Apollo" && item.name == kReview;
    }));
    // The one project left cannot be deleted.
    while (engine.knowledge().kbProjects().size() > 1) {
        engine.deleteProject(QString::fromStdString(engine.knowledge().kbProjects().back().name));
    }
    EXPECT_FALSE(actions->canDeleteProject());
    actions->beginDeleteProject();
    EXPECT_FALSE(actions->confirmDeleteProject());
}

TEST_F(RecordListActionsTest, ASessionThatBeginsWithdrawsTheRenameAndDeleteQuestions) {
    window.select({MainWindow::Item::Kind::project, "Apollo"});
    actions->beginRenameProject();
    actions->setProjectNameText("Cassini");
    actions->beginDeleteProject();
    ASSERT_TRUE(actions->renamingProject());
    ASSERT_TRUE(actions->confirmDeleteProject());
    // Created after both questions are open, so it counts only the signals of their withdrawal.
    QSignalSpy dialogs(actions, &RecordListActions::dialogsChanged);

    startSession("Apollo");
    EXPECT_FALSE(actions->renamingProject());
    EXPECT_FALSE(actions->confirmDeleteProject());
    EXPECT_GE(dialogs.count(), 1);
    // A late confirmation finds its question gone and must do nothing: Apollo keeps its record and
    // no Cassini folder appears.
    actions->commitRenameProject();
    actions->deleteProject();
    EXPECT_TRUE(QFile::exists(apollo(kReview)));
    EXPECT_FALSE(QDir(engine.knowledge().kbRoot() + "/Cassini").exists());
    EXPECT_EQ(window.itemProject(), "Apollo");
}

TEST_F(RecordListActionsTest, TheVocabularyRowCountsOnceTheProjectsFileIsCounted) {
    engine.setGlobalVocabulary("Zeppelin\nKubernetes\n");
    // Three lines make three entries; "Apollo | apolo" counts once, although it holds two
    // spellings. The global list above has two, which gives the "Global 2" and "this project 3"
    // below.
    write("Apollo", "词表.md", "Apollo | apolo\nSaturn V\nHouston\n");
    relist();
    QSignalSpy state(actions, &RecordListActions::stateChanged);
    // Not counted yet: "…" for the project, and no suggestions.
    ASSERT_FALSE(engine.vocabularyFiles().vocabularySizes().contains("Apollo"));
    EXPECT_EQ(actions->vocabularyText(), "Global 2 · this project …");
    EXPECT_EQ(actions->suggestionsText(), "");
    ASSERT_TRUE(
        waitUntil([&] { return engine.vocabularyFiles().vocabularySizes().contains("Apollo"); }));
    // The arriving count has to be announced through stateChanged, or a view bound to the text
    // would keep showing "…".
    EXPECT_GE(state.count(), 1);
    EXPECT_EQ(actions->vocabularyText(), "Global 2 · this project 3");
    // The vocabulary file is no document of the page.
    EXPECT_EQ(window.documents()->count(), 0);
    EXPECT_FALSE(window.documentsShown());
}

} // namespace
} // namespace corvela
