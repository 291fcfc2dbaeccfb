/*
 * Exercises the main window's view model without loading any QML: the tests call MainWindow
 * directly and read the results from its properties, its list models, the controller and the
 * project folders on disk. Two plain tests check static rules. The others share a fixture with the
 * projects Apollo and Borealis, where Apollo is made the target before the window gets the
 * controller. A test that puts files into a project by hand has to bring the index up to date,
 * mostly with relist(), before it opens or counts rows. Work that ends later, such as the typed
 * search, the import and the digest, is awaited with waitUntil.
 */
#include "library/screens/MainWindow.h"

#include "LibraryHome.h"
#include "WaitUntil.h"
#include "import/ImportPipeline.h"
#include "kb/KnowledgeBase.h"
#include "library/screens/ProjectSidebarModel.h"
#include "session/records/RecordsRequest.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QUrl>

#include <memory>

#include <gtest/gtest.h>

// GoogleTest finds PrintTo by argument-dependent lookup, so it is declared in the global namespace
// beside QString and ahead of the comparisons. Without it a failed check would show gtest's
// generic dump of the value.
void PrintTo(const QString& text, std::ostream* out);

namespace corvela {
namespace {

using test::column;
using Kind = MainWindow::Item::Kind;

// Covers the four ways the choice can go. With A and B listed, target B is kept and target "Gone"
// gives A; an empty target counts as one that is not listed; an empty list gives an empty name, as
// there is no first project to take.
TEST(MainWindowRules, TheFallbackProjectIsTheTargetWhileListedElseTheFirst) {
    const struct {
        QStringList projects;
        QString target;
        QString expected;
    } cases[] = {
        {{"A", "B"}, "B", "B"},
        {{"A", "B"}, "Gone", "A"},
        {{}, "Gone", ""},
        {{"A"}, "", "A"},
    };
    for (const auto& c : cases) {
        // One expectation serves every row, so the message prints the row's list and target to
        // tell which one failed.
        EXPECT_EQ(MainWindow::fallbackProject(c.projects, c.target), c.expected)
            << c.projects.join(u',').toStdString() << " / " << c.target.toStdString();
    }
}

// The test creates none of these paths, so the answer has to come from the name alone. The
// extension is matched whatever its case, as "talk.MP4" shows, and a name without an extension is
// not media.
TEST(MainWindowRules, RecordingsAndVideosGoToTheImport) {
    const struct {
        const char* path;
        bool media;
    } cases[] = {
        {"/x/call.m4a", true},  {"/x/talk.mov", true},      {"/x/talk.MP4", true},
        {"/x/voice.wav", true}, {"/x/notes.md", false},     {"/x/plan.txt", false},
        {"/x/deck.pdf", false}, {"/x/no extension", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MainWindow::takesAsMedia(QString::fromUtf8(c.path)), c.media) << c.path;
    }
}

// The window's view model on the whole controller; the home's first project is the target.
class MainWindowTest : public test::LibraryHome {
protected:
    // The order matters: the projects exist and are listed before Apollo becomes the target, and
    // the window gets the engine last. It therefore finds a valid target at once and can select it
    // without a call to select().
    void SetUp() override {
        LibraryHome::SetUp();
        project("Apollo");
        project("Borealis");
        relist();
        engine.knowledge().setTargetProject("Apollo");
        window.setEngine(&engine);
    }

    // Items are compared whole, kind and project name together, so a library item can't pass for a
    // project.
    MainWindow::Item projectItem(const QString& name) const { return {Kind::project, name}; }

    // Being a member of the derived fixture, the window is destroyed before the inherited engine
    // it was given.
    MainWindow window;
};

TEST_F(MainWindowTest, TheTargetProjectIsSelectedFirstAndFollowsTheSelection) {
    // Nothing has been selected by the test yet: this selection follows from the target that SetUp
    // chose before setEngine().
    EXPECT_EQ(window.item(), projectItem("Apollo"));
    EXPECT_EQ(window.itemKind(), "project");
    EXPECT_EQ(window.records()->project(), "Apollo");
    EXPECT_EQ(window.targetProject(), "Apollo");

    // The spy starts counting here, so the target set in SetUp is not in it. The check below
    // accepts repeated signals and only fails when none comes.
    QSignalSpy target(&window, &MainWindow::targetProjectChanged);
    window.select(projectItem("Borealis"));
    EXPECT_EQ(engine.knowledge().targetProject(), "Borealis");
    EXPECT_EQ(window.targetProject(), "Borealis");
    EXPECT_GE(target.count(), 1);
    EXPECT_EQ(window.records()->project(), "Borealis");

    // A library item: the open file goes, the target project stays.
    write("Borealis", "2025-03-07 0905 Weekly.md", "# Weekly\n");
    relist();
    // Rows are positions in the selected project's list. Borealis is selected and holds one
    // record, so row 0 is the file just written, provided relist() ran first.
    window.openRecord(0);
    EXPECT_EQ(window.openFile(), "2025-03-07 0905 Weekly.md");
    QSignalSpy path(&window, &MainWindow::pathChanged);
    // The trash row is looked up by its kind because selectRow() takes a position in the sidebar,
    // and that position shifts with the number of projects.
    const int trashRow = column(*window.sidebar(), ProjectSidebarModel::KindRole).indexOf("trash");
    window.selectRow(trashRow);
    EXPECT_EQ(window.itemKind(), "trash");
    EXPECT_EQ(window.openFile(), "");
    // Exactly one signal: closing the open file and changing the item are announced together as a
    // single path change.
    EXPECT_EQ(path.count(), 1);
    EXPECT_EQ(engine.knowledge().targetProject(), "Borealis");
}

TEST_F(MainWindowTest, RenamingOrDeletingTheSelectedProjectMovesTheSelection) {
    window.select(projectItem("Borealis"));
    window.beginRename("Borealis");
    EXPECT_EQ(window.renaming(), "Borealis");
    EXPECT_EQ(window.renameText(), "Borealis");
    // The name is trimmed on commit, so "  Cassini\t" becomes the folder "Cassini". The selection
    // has to follow the new name, since an item refers to its project by name.
    window.setRenameText("  Cassini\t");
    window.commitRename();
    EXPECT_EQ(window.renaming(), "");
    EXPECT_EQ(window.item(), projectItem("Cassini"));
    EXPECT_TRUE(QDir(engine.knowledge().kbRoot() + "/Cassini").exists());

    // A name the knowledge base refuses leaves the selection where it was.
    window.beginRename("Cassini");
    // Apollo already exists, so this rename collides with another project. The refusal shows up as
    // a text in kbStatus() instead of a changed selection.
    window.setRenameText("Apollo");
    window.commitRename();
    EXPECT_EQ(window.item(), projectItem("Cassini"));
    EXPECT_FALSE(window.kbStatus().isEmpty());

    // The confirmation says what goes with the project before anything goes.
    write("Cassini", "2025-03-07 0905 Weekly.md", "# Weekly\n");
    relist();
    // beginDelete() only opens the question and fills in its title and warning. The folder and the
    // target stay untouched until confirmDelete().
    window.beginDelete("Cassini");
    EXPECT_EQ(window.deletionTitle(), "Delete project \"Cassini\"?");
    EXPECT_EQ(window.deletionWarning(), engine.projectDeletionWarning("Cassini"));
    EXPECT_NE(window.deletionWarning(), "");
    EXPECT_TRUE(QDir(engine.knowledge().kbRoot() + "/Cassini").exists());
    EXPECT_EQ(window.targetProject(), "Cassini");
    QSignalSpy target(&window, &MainWindow::targetProjectChanged);
    window.confirmDelete();
    // The target falls back to a project that is still there.
    EXPECT_GE(target.count(), 1);
    EXPECT_NE(window.targetProject(), "Cassini");
    EXPECT_EQ(window.deleting(), "");
    EXPECT_FALSE(QDir(engine.knowledge().kbRoot() + "/Cassini").exists());
    // The selection is compared with the controller's own target, so the two have to agree after
    // the fallback. Only Apollo can be left here, as Borealis was renamed to Cassini and then
    // deleted.
    EXPECT_EQ(window.item(), projectItem(engine.knowledge().targetProject()));
    // The trash list is filled by loadTrash(). The deleted project's record appears there as an
    // item of its own, so it can be restored singly.
    engine.loadTrash();
    EXPECT_EQ(column(*window.trash(), TrashListModel::ObjectNameRole),
              QStringList{"restore-2025-03-07 0905 Weekly.md"});
}

// The project a session files into keeps its name and its files: a rename or delete asked
// before the session began is withdrawn unanswered, and none is asked while it runs.
TEST_F(MainWindowTest, ASessionThatBeginsWithdrawsTheRenameAndDeleteQuestions) {
    const QString borealis = engine.knowledge().kbRoot() + "/Borealis";
    window.beginRename("Borealis");
    window.setRenameText("Cassini");
    window.beginDelete("Borealis");
    // These two checks stop the test if a question did not open; otherwise the empty names
    // expected after the session starts would prove nothing.
    ASSERT_EQ(window.renaming(), "Borealis");
    ASSERT_EQ(window.deleting(), "Borealis");
    QSignalSpy renaming(&window, &MainWindow::renamingChanged);
    QSignalSpy deleting(&window, &MainWindow::deletingChanged);

    startSession("Borealis");
    EXPECT_EQ(window.renaming(), "");
    EXPECT_EQ(window.deleting(), "");
    EXPECT_GE(renaming.count(), 1);
    EXPECT_GE(deleting.count(), 1);
    // While the session runs, opening either question has no effect, so both names stay empty.
    window.beginRename("Borealis");
    window.beginDelete("Borealis");
    EXPECT_EQ(window.renaming(), "");
    EXPECT_EQ(window.deleting(), "");
    // Committing with no open question must do nothing, even though "Cassini" was typed earlier
    // and Borealis was the project asked about. The folder checks below would catch leftover state
    // being used.
    window.commitRename();
    window.confirmDelete();
    EXPECT_TRUE(QDir(borealis).exists());
    EXPECT_FALSE(QDir(engine.knowledge().kbRoot() + "/Cassini").exists());
    EXPECT_EQ(engine.knowledge().targetProject(), "Borealis");
    // column() gives each role's value as text, hence "false" as a string.
    EXPECT_EQ(column(*window.sidebar(), ProjectSidebarModel::CanRenameRole).first(), "false");
}

// Three tries at a new project: a blank name closes the field but keeps its text, a cancel closes
// it and clears the text, and a real name is trimmed, created and selected.
TEST_F(MainWindowTest, ANewProjectIsCreatedFromItsTrimmedName) {
    window.beginNewProject();
    window.setNewName("   ");
    window.submitNewProject();
    EXPECT_FALSE(window.creating());
    EXPECT_EQ(window.newName(), "   ") << "kept for the next try";
    // Counted before the cancelled try, so the single extra project at the end also shows that
    // "Draft" was never added.
    const int projects = window.sidebar()->projectCount();

    window.beginNewProject();
    window.setNewName("Draft");
    window.cancelNewProject();
    EXPECT_FALSE(window.creating());
    EXPECT_EQ(window.newName(), "");

    window.beginNewProject();
    window.setNewName(" Cassini ");
    window.submitNewProject();
    EXPECT_FALSE(window.creating());
    EXPECT_EQ(window.newName(), "");
    EXPECT_EQ(window.item(), projectItem("Cassini"));
    EXPECT_EQ(window.sidebar()->projectCount(), projects + 1);
    EXPECT_TRUE(QDir(engine.knowledge().kbRoot() + "/Cassini").exists());
}

TEST_F(MainWindowTest, ARecordsRequestIsConsumedAndOpensItsFile) {
    write("Borealis", "2025-03-07 0905 Weekly.md", "# Weekly\n");
    relist();
    window.openRecord(0);
    // Posts a request on the controller, not on the window. The checks follow each call directly,
    // with no event loop turn between, so the window has to answer within setRecordsRequest().
    const auto request = [&](const QString& project, std::optional<pelnor::KbFile> file) {
        engine.setRecordsRequest(RecordsRequest{project, std::move(file), {}});
    };

    // A request for a project that is not listed is still consumed, so it does not stay behind on
    // the controller, but it leaves the selection on Apollo.
    request("Gone", std::nullopt);
    EXPECT_FALSE(engine.recordsRequest());
    EXPECT_EQ(window.item(), projectItem("Apollo"));

    const pelnor::KbFile weekly{.name = "2025-03-07 0905 Weekly.md", .project = "Borealis"};
    request("Borealis", weekly);
    EXPECT_FALSE(engine.recordsRequest());
    EXPECT_EQ(window.item(), projectItem("Borealis"));
    EXPECT_EQ(window.openFile(), "2025-03-07 0905 Weekly.md");
    EXPECT_EQ(window.openProject(), "Borealis");

    // The same request again is answered again; one without a file leaves the list alone.
    window.closeFile();
    // This request equals the one before it. It is noticed because the window clears each request
    // once answered, so setting the same value counts as a change again.
    request("Borealis", weekly);
    EXPECT_EQ(window.openFile(), "2025-03-07 0905 Weekly.md");
    request("Borealis", std::nullopt);
    EXPECT_EQ(window.openFile(), "");
}

TEST_F(MainWindowTest, DropsGoToTheImportOrIntoTheDropsProject) {
    const QString outside = home.path("Downloads");
    QDir().mkpath(outside);
    for (const QString name : {"plan.md", "call.m4a"}) {
        // Each QFile closes when its turn of the loop ends, which flushes the contents before the
        // files are dropped.
        QFile file(outside + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name == u"plan.md" ? "# Plan\n" : "not really audio");
    }
    window.select(projectItem("Borealis"));
    EXPECT_EQ(window.dropText(),
              "Drop: recordings and videos are processed, documents go into Borealis");
    // A drop without a single local file is turned down, and the return value tells the caller so.
    EXPECT_FALSE(window.handleDrop({QUrl("https://example.invalid/plan.md")}));

    // One drop can hold both kinds and is split file by file: plan.md is copied into the selected
    // project, while call.m4a is handed to the importer under its original path and not copied.
    EXPECT_TRUE(window.handleDrop(
        {QUrl::fromLocalFile(outside + "/plan.md"), QUrl::fromLocalFile(outside + "/call.m4a")}));
    EXPECT_TRUE(QFile::exists(engine.knowledge().kbRoot() + "/Borealis/plan.md"));
    EXPECT_EQ(engine.importer().file(), outside + "/call.m4a");
    EXPECT_FALSE(QFile::exists(engine.knowledge().kbRoot() + "/Borealis/call.m4a"));
    // The recording's bytes are not audio, so the test only waits for the import to stop being
    // busy, whatever its result.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !engine.importer().stage().busy(); }));

    // With a library item selected, documents go to the target project, as the overlay says.
    window.select({Kind::voiceprints, {}});
    EXPECT_EQ(window.dropText(),
              "Drop: recordings and videos are processed, documents go into Borealis");
    QFile other(outside + "/agenda.txt");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("Agenda\n");
    // Closed by hand because this QFile is still in scope during the drop; its text could
    // otherwise still sit in the buffer when the file is copied.
    other.close();
    EXPECT_TRUE(window.handleDrop({QUrl::fromLocalFile(outside + "/agenda.txt")}));
    EXPECT_TRUE(QFile::exists(engine.knowledge().kbRoot() + "/Borealis/agenda.txt"));
}

TEST_F(MainWindowTest, TypingSearchesTheProjectAfterAPause) {
    // The word searched for stands only in the transcript, not in these notes. That is why the
    // search has a hit titled "Weekly" while the record list reports no matching records.
    write("Apollo", "2025-03-07 0905 Weekly.md", "# Weekly\n\n- budget agreed\n");
    write("Apollo", "transcripts/2025-03-07 0905 Weekly 转写.md",
          "# Weekly · 转写 / Transcript\n\n**Ana** · 09:05:10  \nThe zeppelin lands on Friday.\n");
    write("Borealis", "2025-03-08 0905 Other.md", "# Other\n\n- zeppelin elsewhere\n");
    relist();
    window.setQuery("zep");
    // The second text replaces the first before the pause has passed, as when a user keeps typing.
    // The Borealis record also holds the word, so its absence from the hits shows that only the
    // selected project is searched.
    window.setQuery("zeppelin");
    EXPECT_EQ(window.hits()->count(), 0) << "the search waits for the pause in typing";
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return window.hits()->count() > 0; }));
    EXPECT_EQ(column(*window.hits(), SearchHitsModel::TitleRole), QStringList{"Weekly"});
    EXPECT_EQ(column(*window.hits(), SearchHitsModel::SpeakerRole), QStringList{"Ana"});
    EXPECT_EQ(window.emptyText(), "No matching records");

    window.setQuery("");
    EXPECT_EQ(window.hits()->count(), 0) << "a blank search empties the hits at once";
    EXPECT_EQ(window.emptyText(), "");
}

TEST_F(MainWindowTest, PagesStackOverTheRootPageAndASelectionOrARequestEmptiesThem) {
    write("Apollo", "2025-03-07 0905 Weekly.md", "# Weekly\n");
    write("Apollo", "handbook.md", "# Handbook\n");
    relist();
    // The questions of the project, then a source of an answer over them.
    window.openAsk("Apollo");
    EXPECT_EQ(window.openKind(), "ask");
    EXPECT_EQ(window.openProject(), "Apollo");
    // The file's name decides the kind of page: handbook.md opens as a document, while a name led
    // by a date and time opens as a record. Both go on top of the question page.
    window.openProjectFile("Apollo", "handbook.md");
    EXPECT_EQ(window.openKind(), "document");
    window.openProjectFile("Apollo", "2025-03-07 0905 Weekly.md");
    EXPECT_EQ(window.openKind(), "record");
    // Back goes one page at a time.
    window.closeFile();
    EXPECT_EQ(window.openKind(), "document");
    window.closeFile();
    EXPECT_EQ(window.openKind(), "ask");
    window.closeFile();
    EXPECT_EQ(window.openKind(), "");

    // A records request replaces the whole stack by its file.
    window.openAsk("Apollo");
    // openVocabulary() takes no project; the title shows that it uses the one the window is on.
    window.openVocabulary();
    EXPECT_EQ(window.openKind(), "vocabulary");
    EXPECT_EQ(window.openTitle(), "Vocabulary · Apollo");
    engine.setRecordsRequest(
        RecordsRequest{"Apollo", pelnor::KbFile{.name = "handbook.md", .project = "Apollo"}, {}});
    EXPECT_EQ(window.openKind(), "document");
    // Two pages were open before the request. Had its file been put on top of them, this one step
    // back would show the vocabulary again.
    window.closeFile();
    EXPECT_EQ(window.openKind(), "") << "the request's file was the only page";

    window.openAsk("Apollo");
    window.select(projectItem("Borealis"));
    EXPECT_EQ(window.openKind(), "");
}

TEST_F(MainWindowTest, TheInitialItemIsTakenOnceTheWindowIsCompleteAndItsProjectAsked) {
    // Made the way QML makes it: the properties come before the window appears.
    const auto made = [&](const QString& kind, const QString& project) {
        // Between classBegin() and componentComplete() the window must not act on its properties,
        // because QML may set them in any order. The fixture's window never gets classBegin(), so
        // it takes its selection straight from setEngine().
        auto made = std::make_unique<MainWindow>();
        made->classBegin();
        made->setEngine(&engine);
        made->setInitialKind(kind);
        made->setInitialProject(project);
        // Both windows ask for the question page, so the kind of the initial item is the only
        // thing that can tell them apart.
        made->setInitialAsk(true);
        EXPECT_EQ(made->itemKind(), "") << "nothing before it appears";
        made->componentComplete();
        return made;
    };
    // The order of these two lines matters: the library window starts its timer first, so once the
    // project's question page is up, the library window has had its turn as well.
    const auto library = made("trash", "");
    const auto project = made("project", "Borealis");
    EXPECT_EQ(library->itemKind(), "trash");
    EXPECT_EQ(project->item(), projectItem("Borealis"));
    EXPECT_EQ(project->openKind(), "") << "the question page comes a moment later";
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return project->openKind() == "ask"; }));
    EXPECT_EQ(project->openProject(), "Borealis");
    // Its timer ran first: a library item opens no question page.
    EXPECT_EQ(library->openKind(), "");
}

TEST_F(MainWindowTest, AddedDocumentsGoIntoTheSelectedProject) {
    const QString outside = home.path("Documents");
    QDir().mkpath(outside);
    QFile file(outside + "/handbook.md");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# Handbook\n");
    file.close();
    window.select(projectItem("Borealis"));
    // The web address is skipped and does not stop the local file after it. The documents list
    // shows the new file without a relist() from the test.
    window.addDocuments(
        {QUrl("https://example.invalid/x.md"), QUrl::fromLocalFile(file.fileName())});
    EXPECT_TRUE(QFile::exists(engine.knowledge().kbRoot() + "/Borealis/handbook.md"));
    EXPECT_EQ(column(*window.documents(), DocumentListModel::FileNameRole),
              QStringList{"handbook.md"});
}

TEST_F(MainWindowTest, AnExportedProjectIsSavedWhereTheUserSaysOrItsFailureShown) {
    write("Apollo", "2025-03-07 0905 Weekly.md", "# Weekly\n");
    // Exporting has two steps: exportProject() packs an archive and offers a name for it, then
    // saveExport() or cancelExport() ends the offer and clears exportArchive().
    window.exportProject("Apollo");
    ASSERT_NE(window.exportArchive(), "") << window.failure().text().toStdString();
    EXPECT_EQ(window.exportName(), "Apollo.zip");
    const QString target = home.path("Apollo export.zip");
    window.saveExport(QUrl::fromLocalFile(target));
    EXPECT_EQ(window.exportArchive(), "");
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // A ZIP file starts with the letters "PK", so this tells a real archive from an empty or wrong
    // file.
    EXPECT_EQ(saved.read(2), "PK");
    EXPECT_TRUE(window.failure().isEmpty());

    // A place that cannot take the file opens the alert; a cancelled panel says nothing.
    window.exportProject("Apollo");
    // The parent folder does not exist, so the file can't be created there.
    window.saveExport(QUrl::fromLocalFile(home.path("missing folder/Apollo.zip")));
    EXPECT_TRUE(window.failure().text().startsWith(u"Could not save to"))
        << window.failure().text().toStdString();
    window.dismissFailure();
    window.exportProject("Apollo");
    window.cancelExport();
    EXPECT_EQ(window.exportArchive(), "");
    EXPECT_TRUE(window.failure().isEmpty());

    // A project folder that is not there cannot be packed.
    window.exportProject("Gone");
    EXPECT_EQ(window.exportArchive(), "");
    EXPECT_FALSE(window.failure().isEmpty());
}

TEST_F(MainWindowTest, ADigestOpensItsDocumentAndAFailedOneTheAlert) {
    write("Apollo", "2025-03-07 0905 Weekly.md",
          "# Weekly\n\n- 时间 / Time: 2025-03-07 09:05 – 2025-03-07 09:45\n\n## 笔记 / "
          "Notes\n\n- Budget agreed.\n");
    // This record has a title but no notes section, which makes the Borealis digest fail further
    // down.
    write("Borealis", "2025-03-08 0905 Silent.md", "# Silent\n");
    relist();
    home.onDeviceModel->script({std::string("## Where it stands\n\nThe budget is agreed.\n")});
    ASSERT_TRUE(window.digestOffered());
    QSignalSpy spinner(&window, &MainWindow::digestingChanged);

    // Held while the digest is under way: a quick model would otherwise answer before
    // writeDigest() returns, and the digest would be over before it is looked at.
    home.onDeviceModel->hold();
    window.writeDigest("Apollo");
    EXPECT_EQ(window.digesting(), "Apollo");
    EXPECT_EQ(window.digestTip(), "Writing the digest for \"Apollo\"…");
    EXPECT_FALSE(window.digestOffered()) << "one digest at a time";
    // A second request during a running digest is ignored, not queued: digesting() still names
    // Apollo.
    window.writeDigest("Borealis");
    EXPECT_EQ(window.digesting(), "Apollo");
    home.onDeviceModel->release(1);
    // digesting() goes back to empty on success and on failure alike, so the wait fits both, and
    // failure() tells them apart.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return window.digesting().isEmpty(); }));
    EXPECT_TRUE(window.failure().isEmpty());
    EXPECT_EQ(window.item(), projectItem("Apollo"));
    EXPECT_EQ(window.openFile(), "项目摘要.md");
    EXPECT_EQ(window.openKind(), "document");
    EXPECT_TRUE(QFile::exists(engine.knowledge().kbRoot() + "/Apollo/项目摘要.md"));
    EXPECT_FALSE(engine.recordsRequest());
    // At least two signals: one when the digest starts and one when it ends.
    EXPECT_GE(spinner.count(), 2);

    window.writeDigest("Borealis");
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return window.digesting().isEmpty(); }));
    EXPECT_EQ(window.failure().text(), "The records have no notes yet");
    EXPECT_EQ(window.item(), projectItem("Apollo")) << "a failure selects nothing";
    EXPECT_TRUE(window.digestOffered());
}

TEST_F(MainWindowTest, AWindowShownAgainReadsTheKnowledgeBaseAgain) {
    window.setShown(true);
    write("Apollo", "2025-03-07 0905 Weekly.md", "# Weekly\n");
    // Only the knowledge base's index is refreshed here. The count of 0 below shows that the
    // window's list does not pick the record up by itself.
    engine.knowledge().kb()->reindex();
    window.setShown(false);
    EXPECT_EQ(window.records()->count(), 0) << "nothing read while it is away";
    // Going from hidden to shown is what triggers the reading, which is why the window was hidden
    // first.
    window.setShown(true);
    EXPECT_EQ(column(*window.records(), RecordListModel::FileNameRole),
              QStringList{"2025-03-07 0905 Weekly.md"});
}

} // namespace
} // namespace corvela
