/*
 * Checks where a knowledge base keeps its documents, the local data folder or `Documents/kb` under
 * a chosen sync folder, and how they get from one to the other. The tests write settings and
 * documents to disk first, build an engine, which may open a saved index at once, and then run the
 * placement as a task and wait for it. After that they compare the root, the files on both sides,
 * the search and the remembered path. The last two tests cover rescans of the sync folder,
 * including two homes that share one.
 */
#include "session/Engine.h"

#include "async/MainTask.h"
#include "settings/Settings.h"

#include "QtTestFiles.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using pelnor::test::writeBytes;

namespace corvela {
namespace {

using namespace std::chrono_literals;
using test::TempHome;

// Found by a search of the target project, the first one ("Alpha").
bool found(Engine& engine, const char* word) {
    return !engine.knowledge().kb()->search(word, 5).empty();
}

// Looks through the files of all projects, so it also sees documents in Beta, which a search of
// the target project would miss.
bool listed(Engine& engine, const char* project, const char* name) {
    for (const auto& file : engine.knowledge().kb()->files()) {
        if (file.project == project && file.name == name) {
            return true;
        }
    }
    return false;
}

// A home whose local knowledge base holds two documents, with a sync folder chosen.
class KnowledgePlaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the chosen folder itself exists; `Documents/kb` below it is left for the placement
        // to create.
        QDir().mkpath(sync());
        writeBytes(local() + "/Alpha/plan.md", "# Plan\n\nThe harbour crane arrives in May.\n");
        writeBytes(local() + "/Beta/notes.md", "# Notes\n\nQuarterly lighthouse budget.\n");
        setting(QStringLiteral("syncFolder"), sync());
    }
    QString local() const { return home.path("data/Pelnor/kb"); }
    QString sync() const { return home.path("sync"); }
    QString syncKb() const { return sync() + "/Documents/kb"; }
    // Goes through a Settings object of its own and is flushed to the file, so tests call it
    // before they build the engine that is to read the value.
    void setting(const QString& key, const QVariant& value) {
        Settings settings(home.settingsFilePath());
        settings.setValue(key, value);
        settings.sync();
    }
    // Starts the placement by hand, so a test can look at the engine both before and after it. The
    // engine is captured by reference and has to outlive the task. The QPointer becomes null if
    // the control is destroyed while the coroutine waits.
    static MainTask place(Engine& engine) {
        return MainTask::start([&](std::shared_ptr<CancellationToken>) {
            return KnowledgeControl::placeKnowledgeBase(QPointer(&engine.knowledge()));
        });
    }
    // Tells only that the task has ended, not that the documents moved; a failed move ends it too,
    // so the tests check the root afterwards.
    static bool settle(const MainTask& task) {
        return pelnor::test::waitUntil([&] { return !task.running(); });
    }

    TempHome home;
};

TEST_F(KnowledgePlaceTest, MovesTheLocalDocumentsIntoTheSyncFolderAndOpensThemThere) {
    Engine engine(home.services());
    // Connected before the placement starts, or the signal could be missed. One emission is
    // expected for the whole move.
    QSignalSpy replaced(&engine.knowledge(), &KnowledgeControl::kbReplaced);
    ASSERT_TRUE(settle(place(engine)));
    EXPECT_EQ(engine.knowledge().kbRoot(), syncKb());
    // Only the documents move: the index stays in the local data folder.
    EXPECT_EQ(engine.knowledge().kbIndexRoot(), local());
    EXPECT_TRUE(engine.knowledge().kbInSyncFolder());
    EXPECT_FALSE(engine.knowledge().kbLoading());
    EXPECT_EQ(replaced.count(), 1);
    EXPECT_TRUE(QFile::exists(syncKb() + "/Alpha/plan.md"));
    // A move and not a copy, so the local file is gone.
    EXPECT_FALSE(QFile::exists(local() + "/Alpha/plan.md"));
    EXPECT_TRUE(listed(engine, "Beta", "notes.md"));
    EXPECT_TRUE(found(engine, "crane"));
    // Remembered so that the next launch can open the knowledge base there before the sync folder
    // has been checked.
    EXPECT_EQ(engine.services().settings->string(QStringLiteral("kbCloudPath")), syncKb());
    EXPECT_TRUE(home.hasLogLine(QStringLiteral("[kb] documents in the sync folder: ") + syncKb()));

    // The next launch opens the saved index there and keeps it; nothing is left to move.
    Engine again(home.services());
    // Set from the launch until the placement has confirmed or changed the root, and false again
    // afterwards.
    EXPECT_TRUE(again.knowledge().openedFromIndex());
    ASSERT_TRUE(settle(place(again)));
    EXPECT_FALSE(again.knowledge().openedFromIndex());
    EXPECT_EQ(again.knowledge().kbRoot(), syncKb());
    EXPECT_TRUE(again.knowledge().kbInSyncFolder());
    EXPECT_TRUE(home.hasLogLine(
        QStringLiteral("[kb] documents in the sync folder, opened from the saved index: 2 files "
                       "listed")));
}

TEST_F(KnowledgePlaceTest, WithoutASyncFolderTheSavedIndexAtItsPathIsLeftForTheLocalFolder) {
    // The state after an earlier launch with a sync folder that is no longer set: the path is
    // still remembered and sync is not switched off.
    setting(QStringLiteral("kbCloudPath"), syncKb());
    setting(QStringLiteral("syncFolder"), QString());
    writeBytes(syncKb() + "/Gamma/remote.md", "# Remote\n\nA walrus document.\n");
    Engine engine(home.services());
    EXPECT_TRUE(engine.knowledge().openedFromIndex());
    // Until the placement runs, the engine trusts the remembered path, even though no sync folder
    // is set.
    EXPECT_EQ(engine.knowledge().kbRoot(), syncKb());
    ASSERT_TRUE(settle(place(engine)));
    EXPECT_FALSE(engine.knowledge().openedFromIndex());
    EXPECT_EQ(engine.knowledge().kbRoot(), local());
    EXPECT_TRUE(listed(engine, "Beta", "notes.md"));
    EXPECT_FALSE(listed(engine, "Gamma", "remote.md")); // not copied
    EXPECT_FALSE(QFile::exists(local() + "/Gamma/remote.md"));
    EXPECT_TRUE(home.hasLogLine(
        QStringLiteral("[kb] sync folder not available, documents stay in the data folder")));
}

TEST_F(KnowledgePlaceTest, SyncSwitchedOffCopiesTheSyncFolderDocumentsBackAndKeepsThem) {
    writeBytes(syncKb() + "/Gamma/remote.md", "# Remote\n\nA walrus document.\n");
    // Switching sync off is a choice, unlike a sync folder that is merely unavailable: here the
    // remote documents are copied back, while the test above leaves them where they are.
    setting(QStringLiteral("icloudSync"), false);
    setting(QStringLiteral("kbCloudPath"), syncKb());
    Engine engine(home.services());
    EXPECT_FALSE(engine.knowledge().openedFromIndex()); // sync is off
    ASSERT_TRUE(settle(place(engine)));
    EXPECT_EQ(engine.knowledge().kbRoot(), local());
    EXPECT_FALSE(engine.knowledge().kbInSyncFolder());
    EXPECT_TRUE(QFile::exists(local() + "/Gamma/remote.md"));
    // Copied, not moved, so another computer on the same sync folder keeps its documents.
    EXPECT_TRUE(QFile::exists(syncKb() + "/Gamma/remote.md"));
    EXPECT_TRUE(listed(engine, "Gamma", "remote.md"));
    // With the path forgotten, the next launch starts from the local folder.
    EXPECT_FALSE(engine.services().settings->isStored(QStringLiteral("kbCloudPath")));
}

// A file where the sync folder needs a project folder: that project's document cannot move.
TEST_F(KnowledgePlaceTest, AMoveThatFailsHalfwayKeepsEveryDocumentLocalAndSaysWhichStayed) {
    writeBytes(syncKb() + "/Beta", "in the way");
    Engine engine(home.services());
    ASSERT_TRUE(settle(place(engine)));
    // One document that cannot move keeps the whole knowledge base local, so it is never split
    // between two roots.
    EXPECT_EQ(engine.knowledge().kbRoot(), local());
    EXPECT_FALSE(engine.knowledge().kbInSyncFolder());
    // Both documents are in the local folder and found; the moved one kept its copy there too.
    EXPECT_TRUE(QFile::exists(local() + "/Alpha/plan.md"));
    EXPECT_TRUE(QFile::exists(local() + "/Beta/notes.md"));
    EXPECT_TRUE(found(engine, "crane"));
    EXPECT_TRUE(listed(engine, "Beta", "notes.md"));
    // The status names just the document that was stuck, not plan.md, whose move had worked.
    EXPECT_TRUE(engine.knowledge().kbStatusText().contains(u"Beta/notes.md"));
    EXPECT_FALSE(engine.knowledge().kbStatusText().contains(u"Alpha/plan.md"));
    EXPECT_FALSE(engine.services().settings->isStored(QStringLiteral("kbCloudPath")));
}

TEST_F(KnowledgePlaceTest, ARunningSessionNeverHasItsKnowledgeBaseSwapped) {
    Engine engine(home.services());
    // Kept to compare the object itself: a swap would give another one even if the root stayed the
    // same.
    const auto before = engine.knowledge().kb();
    engine.session().setEventActive(true);
    // Sleeps already pending on the fake clock before the placement starts. A count above this
    // means that the placement is waiting for its next check.
    const std::size_t idle = home.clock->pending_sleeps();
    MainTask task = place(engine);
    // The clock may only be advanced once the placement sleeps on it; an earlier advance would
    // pass before there was anything to wake.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return home.clock->pending_sleeps() > idle; }));
    // A record written during the session, then two more checks while it still runs.
    writeBytes(local() + "/Alpha/2025-03-04 0930 Weekly.md", "# Weekly\n\nThe otter agenda.\n");
    for (int check = 0; check < 2; ++check) {
        // Each step wakes the placement for one check. It finds the session still active and goes
        // back to sleep, with the knowledge base untouched.
        home.clock->advance(KnowledgeControl::kBusyRecheck);
        ASSERT_TRUE(pelnor::test::waitUntil([&] { return home.clock->pending_sleeps() > idle; }));
        EXPECT_EQ(engine.knowledge().kb(), before);
        EXPECT_EQ(engine.knowledge().kbRoot(), local());
    }
    // The session is over, but its recognizer still runs.
    engine.session().setEventActive(false);
    // With the session inactive, the recognizer alone keeps the engine busy, so the next check
    // must wait as well.
    engine.recognizer().setRunning(RecognizerEngine::whisper, QStringLiteral("en-US"));
    EXPECT_TRUE(engine.isBusy());
    home.clock->advance(KnowledgeControl::kBusyRecheck);
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return home.clock->pending_sleeps() > idle; }));
    EXPECT_EQ(engine.knowledge().kbRoot(), local());
    engine.recognizer().setRunning(std::nullopt, std::nullopt);
    EXPECT_FALSE(engine.isBusy());
    // The first check that finds the engine idle does the move and ends the task.
    home.clock->advance(KnowledgeControl::kBusyRecheck);
    ASSERT_TRUE(settle(task));
    EXPECT_EQ(engine.knowledge().kbRoot(), syncKb());
    // What was written meanwhile moved too.
    EXPECT_TRUE(QFile::exists(syncKb() + "/Alpha/2025-03-04 0930 Weekly.md"));
    // The record was written straight to disk after the engine had started, so finding it shows
    // that the placement indexed the files anew.
    EXPECT_TRUE(found(engine, "otter"));
}

TEST_F(KnowledgePlaceTest, RequestsDuringARescanLeadToExactlyOneMore) {
    Services services = home.services();
    // The control runs without an engine here, and the callback counts the finished rescans.
    KnowledgeControl knowledge(services);
    int rescans = 0;
    knowledge.setLinks({.rescanned = [&] { ++rescans; }});
    // The first request starts a scan and the other three arrive while it runs. They merge into a
    // single follow-up, so four requests give two rescans.
    for (int request = 0; request < 4; ++request) {
        knowledge.scheduleSyncFolderRescan();
    }
    EXPECT_TRUE(knowledge.syncFolderScanning());
    ASSERT_TRUE(
        pelnor::test::waitUntil([&] { return rescans == 2 && !knowledge.syncFolderScanning(); }));
    // Lets events still queued run first, so that a third rescan would show in the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(rescans, 2);
}

// A second computer is a second home whose sync folder is the same.
TEST_F(KnowledgePlaceTest, ADocumentAddedOnOneComputerIsFoundOnTheOtherAfterItsRescan) {
    Engine first(home.services());
    ASSERT_TRUE(settle(place(first)));
    // Has settings and an index of its own but no local documents, so what the second engine lists
    // comes from the sync folder.
    TempHome other;
    {
        Settings settings(other.settingsFilePath());
        settings.setValue(QStringLiteral("syncFolder"), sync());
        settings.sync();
    }
    Engine second(other.services());
    ASSERT_TRUE(settle(place(second)));
    EXPECT_EQ(second.knowledge().kbRoot(), syncKb());
    EXPECT_TRUE(listed(second, "Beta", "notes.md"));

    ASSERT_TRUE(first.knowledge().kb()->add_document("Alpha", "ferry.md", "A ferry timetable."));
    // The file is already in the shared folder, but the second engine searches its own index,
    // which has not read it yet.
    EXPECT_FALSE(found(second, "ferry"));
    second.knowledge().syncFolderChanged();
    // Relies on the scan being under way when `syncFolderChanged` returns; otherwise this wait
    // would end at once and the search below would come too early.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !second.knowledge().syncFolderScanning(); }));
    EXPECT_TRUE(found(second, "ferry"));
    EXPECT_TRUE(other.hasLogLine(QStringLiteral("[kb] sync folder change, rescanning")));
}

} // namespace
} // namespace corvela
