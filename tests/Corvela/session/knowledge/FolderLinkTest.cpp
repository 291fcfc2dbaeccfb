/*
 * Copies a folder of documents on disk into project "Team" of a knowledge base and checks what a
 * sync leaves behind: the copies, the status line, the log, the stored link and the entries under
 * `.trash`. The fixture builds the same small original folder for each test; a test changes it,
 * syncs again and compares. A sync takes a path and saves a link under project and folder name,
 * and a resync gets only those two names and finds the path through that link. Unlinking, renaming
 * the project and listing folders work on the same links and copies.
 */
#include "session/Engine.h"

#include "knowledge/KbFolders.h"
#include "platform/ondevice/FakeOnDeviceModel.h"
#include "records/SavedRecord.h"
#include "settings/Settings.h"

#include "QtTestFiles.h"
#include "TempHome.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using pelnor::test::writeBytes;

namespace corvela {
namespace {

using test::TempHome;

// The controller on a local knowledge base with the project "Team", and an original folder
// "Docs" elsewhere in the home. No language model: a sync ends without writing an index.
class FolderLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the engine is built, so that it starts without a model and no index document
        // turns up among the copies.
        home.onDeviceModel->setState(OnDeviceModel::State::NotInstalled);
        engine = std::make_unique<Engine>(home.services());
        // A result that tests true here means that the project could not be created.
        ASSERT_FALSE(engine->knowledge().createProject("Team"));
        engine->knowledge().setTargetProject("Team");
        original = home.path("Docs");
        writeBytes(original + "/a.md", "# A\n\nalpha");
        writeBytes(original + "/notes.txt", "plain notes");
        writeBytes(original + "/sub/b.md", "# B\n\nbeta");
        // The one file reported as another kind. The hidden file and the one under node_modules
        // below are skipped without being counted, so six files give "3 documents, 1 file of
        // another kind".
        writeBytes(original + "/photo.png", "\x89PNG");
        writeBytes(original + "/.hidden.md", "hidden");
        writeBytes(original + "/node_modules/x.md", "skipped");
    }
    QString root() const { return engine->knowledge().kbRoot(); }
    // Blocks until the sync coroutine has finished, so a test can check files and status right
    // after it. Without a name the copy is called after the last part of the path, which is how
    // `original` becomes "Docs". False means that nothing was synced, as for a folder without text
    // or one that no longer exists.
    bool sync(const QString& path, std::optional<QString> name = std::nullopt) {
        return QCoro::waitFor(engine->syncLinkedFolder(path, QString("Team"), std::move(name)));
    }
    QString status() const { return engine->knowledge().kbStatusText(); }
    // Reads the engine's own listing in its order, whereas `copied` looks at the disk. A stale
    // listing and a missing file therefore fail in different places.
    QStringList names(const QString& folder) const {
        QStringList listed;
        for (const auto& file : engine->folders().folderFiles("Team", folder)) {
            listed << QString::fromStdString(file.name);
        }
        return listed;
    }
    bool copied(const QString& relative) const {
        return QFileInfo::exists(root() + "/Team/" + relative);
    }
    // One directory per entry in Recently deleted. Where `.trash` does not exist yet, the list is
    // empty, so this can be called before anything was removed.
    QStringList trashEntries() const {
        return QDir(root() + "/.trash").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // Declared before the engine, so it is destroyed after it: the engine's files stay in place
    // until the engine is gone.
    TempHome home;
    std::unique_ptr<Engine> engine;
    QString original;
};

TEST_F(FolderLinkTest, AFirstSyncCopiesTheTextDocumentsAndSavesTheLink) {
    ASSERT_TRUE(sync(original));
    // A sync into a folder that was not there before gives no updated and removed counts; the
    // resync in the next test does.
    EXPECT_EQ(status(), "Docs: 3 documents, 1 file of another kind was not read");
    EXPECT_EQ(names("Docs"), (QStringList{"Docs/a.md", "Docs/notes.txt", "Docs/sub/b.md"}));
    EXPECT_FALSE(copied("Docs/.hidden.md"));
    EXPECT_FALSE(copied("Docs/node_modules/x.md"));
    EXPECT_TRUE(home.hasLogLine("[kb] folder Docs in Team: 3 documents, 3 copied, 0 gone, 1 other "
                                "files skipped, 0 failed"));
    const auto link = engine->folders().findFolderLink("Team", "Docs");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->path, original);
    EXPECT_FALSE(link->bookmark);
    EXPECT_EQ(engine->linkedFolders("Team"), QStringList{"Docs"});
    // Folder work is cleared once the sync is over. While it is set, asking for a folder index
    // does nothing.
    EXPECT_FALSE(engine->folders().folderWork());

    // Stored without a bookmark: no "bookmark" key; the date counts from 2001.
    const QJsonArray stored =
        QJsonDocument::fromJson(engine->services().settings->bytes("kbFolderLinks")).array();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_FALSE(stored[0].toObject().contains("bookmark"));
    EXPECT_GT(stored[0].toObject().value("syncedAt").toDouble(), 0);
}

TEST_F(FolderLinkTest, AResyncCopiesOnlyWhatChangedAndSendsTheGoneToRecentlyDeleted) {
    ASSERT_TRUE(sync(original));
    // No path is passed: it comes from the link that the first sync saved. With nothing changed,
    // no document is copied again.
    ASSERT_TRUE(QCoro::waitFor(engine->resyncLinkedFolder("Team", "Docs")));
    EXPECT_EQ(status(),
              "Docs: 3 documents, 0 updated, 0 removed, 1 file of another kind was not read");

    // Newer than its copy with the same size, a copy deleted by hand, two new documents.
    writeBytes(original + "/a.md", "# A\n\nALPHA");
    {
        // "ALPHA" is as long as "alpha", so the size cannot show the edit. Both files were written
        // moments apart, so the copy is dated an hour back to make the original clearly newer.
        // Setting the time needs an open file, and ReadWrite opens it without emptying it as
        // WriteOnly would. The block closes it before the sync.
        QFile copy(root() + "/Team/Docs/a.md");
        ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
        ASSERT_TRUE(copy.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                     QFileDevice::FileModificationTime));
    }
    QFile::remove(root() + "/Team/Docs/sub/b.md");
    writeBytes(original + "/c.md", "gamma");
    writeBytes(original + "/d.md", "delta");
    ASSERT_TRUE(sync(original));
    // The four are a.md (newer), sub/b.md (copy missing), c.md and d.md (new); notes.txt is
    // unchanged and makes the fifth document.
    EXPECT_EQ(status(),
              "Docs: 5 documents, 4 updated, 0 removed, 1 file of another kind was not read");
    // Two documents gone: one Recently-deleted entry for both.
    QFile::remove(original + "/c.md");
    QFile::remove(original + "/d.md");
    // Taken before the removal, so that taking these names away below leaves just what this sync
    // added, whatever earlier syncs put there.
    const QStringList before = trashEntries();
    ASSERT_TRUE(sync(original));
    EXPECT_EQ(status(),
              "Docs: 3 documents, 0 updated, 2 removed, 1 file of another kind was not read");
    EXPECT_FALSE(copied("Docs/c.md"));
    EXPECT_FALSE(copied("Docs/d.md"));
    EXPECT_EQ(SavedRecord::readText(root() + "/Team/Docs/a.md"), u"# A\n\nALPHA");
    EXPECT_TRUE(copied("Docs/sub/b.md"));
    QStringList added = trashEntries();
    for (const QString& entry : before) {
        added.removeAll(entry);
    }
    ASSERT_EQ(added.size(), 1);
    // An entry keeps the path from the knowledge base's root, project included, so both documents
    // lie in it where they lay before.
    EXPECT_TRUE(QFileInfo::exists(root() + "/.trash/" + added[0] + "/Team/Docs/c.md"));
    EXPECT_TRUE(QFileInfo::exists(root() + "/.trash/" + added[0] + "/Team/Docs/d.md"));
}

// A document still in the original that is not taken this time (it grew past the size
// limit) is not gone: its copy stays in the knowledge base instead of Recently deleted.
TEST_F(FolderLinkTest, ADocumentStillInTheOriginalIsNeverSentToRecentlyDeleted) {
    ASSERT_TRUE(sync(original));
    const QStringList before = trashEntries();
    // One byte past the limit, the smallest size that is refused.
    writeBytes(original + "/a.md", QByteArray(KbFolders::kMaxDocumentBytes + 1, 'x'));
    ASSERT_TRUE(sync(original));
    // The oversized a.md now counts as a file of another kind beside photo.png, leaving notes.txt
    // and sub/b.md as the two documents. The count covers what this sync took, not what the
    // knowledge base holds, where a.md is still listed.
    EXPECT_EQ(status(), "Docs: 2 documents, 0 updated, 0 removed, 2 files of other kinds were "
                        "not read");
    // The text from the first sync: the refused version neither replaces the copy nor cuts it
    // short.
    EXPECT_EQ(SavedRecord::readText(root() + "/Team/Docs/a.md"), u"# A\n\nalpha");
    EXPECT_EQ(trashEntries(), before);
    EXPECT_TRUE(names("Docs").contains(u"Docs/a.md"));
}

TEST_F(FolderLinkTest, WhatIsNotTakenIsReportedPerFileAndTheRestSyncs) {
    // A link out of the folder, a link inside it, text that is not UTF-8, and an index-named
    // file at the top.
    writeBytes(home.path("secret.md"), "outside");
    // Three links, told apart by their target: the first two lead out of the folder, to a file and
    // to a directory, and are refused. The third points to a.md inside it and is copied like a
    // document.
    ASSERT_TRUE(QFile::link(home.path("secret.md"), original + "/escape.md"));
    ASSERT_TRUE(QFile::link(home.path(), original + "/home"));
    ASSERT_TRUE(QFile::link(original + "/a.md", original + "/alias.md"));
    // In UTF-8 the byte E9 opens a three-byte sequence, and nothing follows it here, so the text
    // cannot be decoded.
    writeBytes(original + "/latin1.txt", "caf\xe9");
    writeBytes(original + "/CORVELA.md", "not ours");
    writeBytes(root() + "/Team/Docs/CORVELA.md", "# index\n");
    // The index was written straight to disk, so the knowledge base has to read its folder again
    // and the listing has to be refreshed before the sync can know of it.
    engine->knowledge().kb()->reindex();
    engine->knowledge().refreshKnowledgeBase();

    ASSERT_TRUE(sync(original));
    EXPECT_TRUE(copied("Docs/alias.md"));
    EXPECT_FALSE(copied("Docs/escape.md"));
    EXPECT_FALSE(copied("Docs/home"));
    EXPECT_FALSE(copied("Docs/latin1.txt"));
    // The original's "not ours" must not overwrite the index, whose name is reserved at the top of
    // the folder.
    EXPECT_EQ(SavedRecord::readText(root() + "/Team/Docs/CORVELA.md"), u"# index\n");
    // Updated are a.md, alias.md, notes.txt and sub/b.md. The other kinds are photo.png and the
    // original's CORVELA.md. The three failures are named in the status, and none of them stops
    // the rest from being copied.
    EXPECT_EQ(status(), "Docs: 5 documents, 4 updated, 0 removed, 2 files of other kinds were "
                        "not read, 3 could not be read (escape.md, home, latin1.txt)");
    EXPECT_TRUE(home.hasLogLine("[kb] folder Docs: escape.md not read: a link out of the folder"));
    EXPECT_TRUE(home.hasLogLine("[kb] folder Docs: home not read: a link out of the folder"));
    EXPECT_TRUE(home.hasLogLine("[kb] folder Docs: latin1.txt not read: not UTF-8 text"));
    // The index is listed first and never counted as gone.
    EXPECT_EQ(names("Docs").value(0), u"Docs/CORVELA.md");
    ASSERT_TRUE(sync(original));
    EXPECT_TRUE(copied("Docs/CORVELA.md"));
}

TEST_F(FolderLinkTest, FoldersWithoutTextAndFoldersThatVanished) {
    const QString pictures = home.path("Pics");
    writeBytes(pictures + "/one.png", "png");
    // Refused before anything is kept: no link is saved, and the folder work is cleared on this
    // path as well.
    EXPECT_FALSE(sync(pictures));
    EXPECT_EQ(status(), "No text documents (.md, .txt) in Pics");
    EXPECT_FALSE(engine->folders().findFolderLink("Team", "Pics"));
    EXPECT_FALSE(engine->folders().folderWork());

    ASSERT_TRUE(sync(original));
    QDir(original).removeRecursively();
    // The link is still there but its path is gone; the next call fails because "Never" was never
    // linked.
    EXPECT_FALSE(QCoro::waitFor(engine->resyncLinkedFolder("Team", "Docs")));
    EXPECT_FALSE(QCoro::waitFor(engine->resyncLinkedFolder("Team", "Never")));
    // Syncing the vanished folder itself changes nothing.
    EXPECT_FALSE(sync(original));
    // A missing original is not read as one whose documents were all deleted, which would have
    // sent the copies to Recently deleted.
    EXPECT_TRUE(copied("Docs/a.md"));

    // A folder named "transcripts" keeps out of the records' companions.
    const QString transcripts = home.path("transcripts");
    writeBytes(transcripts + "/t.md", "t");
    ASSERT_TRUE(QCoro::waitFor(engine->syncLinkedFolder(transcripts, QString("Team"), {})));
    EXPECT_TRUE(copied("transcripts (documents)/t.md"));
}

TEST_F(FolderLinkTest, RemovingAFolderLeavesItsOriginal) {
    ASSERT_TRUE(sync(original));
    const QString cache = engine->folders().folderIndexSummaryFile("Team", "Docs");
    // Without a model no index is written, so the summary file is put there by hand to give the
    // removal something to delete.
    writeBytes(cache, "{}");
    engine->unlinkFolder("Team", "Docs");
    EXPECT_FALSE(QFileInfo::exists(root() + "/Team/Docs"));
    EXPECT_FALSE(engine->folders().findFolderLink("Team", "Docs"));
    EXPECT_FALSE(QFileInfo::exists(cache));
    EXPECT_TRUE(QFileInfo::exists(original + "/a.md"));
    EXPECT_TRUE(QFileInfo::exists(original + "/sub/b.md"));
    // The first sync put nothing into Recently deleted, so this single entry is the whole removed
    // folder.
    EXPECT_EQ(trashEntries().size(), 1);
    EXPECT_TRUE(home.hasLogLine("[kb] folder Docs removed from Team: 3 documents"));
    EXPECT_TRUE(engine->linkedFolders("Team").isEmpty());
}

// The links name their project: a renamed project's folders update from where they were
// linked, and no link of the old name stays behind.
TEST_F(FolderLinkTest, ARenamedProjectsFoldersStillUpdate) {
    ASSERT_TRUE(sync(original));
    // Again written by hand, to show below that the summaries move to the new project name with
    // the folder.
    writeBytes(engine->folders().folderIndexSummaryFile("Team", "Docs"), "{}");
    engine->renameProject("Team", "Crew");
    ASSERT_TRUE(QFileInfo::exists(root() + "/Crew/Docs/a.md"));
    writeBytes(original + "/c.md", "gamma");
    // This can only succeed if the rename also changed the project in the link, since the path is
    // looked up by project and folder.
    ASSERT_TRUE(QCoro::waitFor(engine->resyncLinkedFolder("Crew", "Docs")));
    EXPECT_TRUE(QFileInfo::exists(root() + "/Crew/Docs/c.md"));
    const auto links = engine->folders().folderLinks();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].project, u"Crew");
    EXPECT_EQ(links[0].path, original);
    EXPECT_TRUE(QFileInfo::exists(engine->folders().folderIndexSummaryFile("Crew", "Docs")));
    EXPECT_FALSE(QFileInfo::exists(engine->folders().folderIndexSummaryFile("Team", "Docs")));
}

TEST_F(FolderLinkTest, ListingsAndLinks) {
    // Chosen so that plain text order would fail: it puts "Doc 10" before "Doc 2". top.md lies in
    // no folder and so must not produce one in the list.
    for (const char* name : {"top.md", "Notes 2/x.md", "Notes/x.md", "Doc 10/x.md", "Doc 2/x.md",
                             "AB/x.md", "A/z.md", "A/sub/a.md", "A/CORVELA.md"}) {
        writeBytes(root() + "/Team/" + QString::fromUtf8(name), "x");
    }
    engine->knowledge().kb()->reindex();
    engine->knowledge().refreshKnowledgeBase();
    EXPECT_EQ(engine->linkedFolders("Team"),
              (QStringList{"A", "AB", "Doc 2", "Doc 10", "Notes", "Notes 2"}));
    // The index comes first, then the documents directly in the folder, then those in subfolders,
    // which is why z.md stands before sub/a.md.
    EXPECT_EQ(names("A"), (QStringList{"A/CORVELA.md", "A/z.md", "A/sub/a.md"}));
    EXPECT_TRUE(engine->linkedFolders("Nowhere").isEmpty());

    FolderLinkControl& folders = engine->folders();
    folders.rememberFolderLink("/one", "Team", "A");
    folders.rememberFolderLink("/two", "Team", "B");
    // The same project and folder as "/one": the new link replaces the old one and goes to the
    // end, leaving B with "/two" and then A with "/three".
    folders.rememberFolderLink("/three", "Team", "A");
    const auto links = folders.folderLinks();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].folder, u"B");
    EXPECT_EQ(links[1].path, u"/three");
    // A stored value that cannot be parsed reads as no links at all, and the engine already
    // running sees it.
    engine->services().settings->setValue("kbFolderLinks", QByteArray("not json"));
    EXPECT_TRUE(engine->folders().folderLinks().empty());
}

} // namespace
} // namespace corvela
