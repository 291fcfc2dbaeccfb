/*
 * Runs the document listing, the migration between two folders, the sync switch and the change
 * watcher against real files below the test home. The static functions are judged by their return
 * value, by what lies on disk afterwards and by the log. The watcher case has two drivers: notices
 * from the file system, which arrive only while the event loop runs, and a fake clock moved by
 * hand, so the settle time costs no real waiting.
 */
#include "settings/SyncFolderWatcher.h"

#include "FakeClock.h"
#include "TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using Pair = QPair<QString, QString>;

// Parent folders are made first because QFile does not create them. The ASSERT returns from this
// helper alone, so a test goes on after a failed open.
void touch(const QString& path, const QByteArray& content = "text") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

TEST(SyncFolderWatcher, ListsTheTextDocumentsOfEachProjectAndItsTranscripts) {
    const QString root = test::freshFolder("kb");
    touch(root + "/Alpha/Notes.MD");
    touch(root + "/Alpha/plan.txt");
    touch(root + "/Alpha/diagram.png");
    touch(root + "/Alpha/.hidden.md");
    touch(root + "/Alpha/transcripts/2026-01-02 0930 Sync 转写.md");
    touch(root + "/loose.md"); // not in a project
    // The extension matches in any case (".MD"), a transcript keeps its subfolder in the name, and
    // the image, the hidden file and the loose file are left out.
    EXPECT_EQ(SyncFolderWatcher::documentFiles(root),
              (QList<Pair>{{"Alpha", "Notes.MD"},
                           {"Alpha", "plan.txt"},
                           {"Alpha", "transcripts/2026-01-02 0930 Sync 转写.md"}}));
    EXPECT_TRUE(SyncFolderWatcher::documentFiles(root + "/missing").isEmpty());
}

TEST(SyncFolderWatcher, MigratesOnlyWhatTheDestinationLacks) {
    const QString cloud = test::freshFolder("sync") + "/Documents/kb";
    const QString local = test::freshFolder("local");
    touch(local + "/Alpha/a.md");
    touch(local + "/Alpha/b.md");
    touch(local + "/Beta/transcripts/c.md");
    touch(local + "/Beta/both.md", "local");
    touch(cloud + "/Beta/both.md", "cloud");

    // With true the sources are moved: a.md, b.md and c.md make 3, while both.md is neither
    // counted nor overwritten.
    EXPECT_EQ(SyncFolderWatcher::migrateDocuments(local, cloud, true), 3);
    EXPECT_TRUE(QFile::exists(cloud + "/Beta/transcripts/c.md"));
    EXPECT_FALSE(QFile::exists(local + "/Alpha/a.md"));
    EXPECT_TRUE(QFile::exists(local + "/Beta/both.md")); // present in both: left alone
    QFile both(cloud + "/Beta/both.md");
    ASSERT_TRUE(both.open(QIODevice::ReadOnly));
    EXPECT_EQ(both.readAll(), "cloud");
    EXPECT_TRUE(test::loggedText().contains("I [kb] migrated 3 files to Documents\n"));

    const QString back = test::freshFolder("Pelnor") + "/kb";
    // With false the sources stay. The cloud folder now holds the three moved files and both.md,
    // hence 4; a second run finds them all present and gives 0.
    EXPECT_EQ(SyncFolderWatcher::migrateDocuments(cloud, back, false), 4);
    EXPECT_TRUE(QFile::exists(cloud + "/Alpha/a.md"));
    EXPECT_TRUE(test::loggedText().contains(
        QStringLiteral("I [kb] migrated 4 files from %1\n").arg(QFileInfo(back).dir().dirName())));
    EXPECT_EQ(SyncFolderWatcher::migrateDocuments(cloud, back, false), 0);
}

TEST(SyncFolderWatcher, AFailedCopyIsLoggedAndTheRestGoOn) {
    const QString source = test::freshFolder("source");
    const QString destination = test::freshFolder("destination");
    touch(source + "/Alpha/a.md");
    touch(source + "/Beta/b.md");
    touch(destination + "/Alpha"); // a file where the project folder should be
    // Only b.md counts, since no Alpha folder can be made where a file has that name.
    EXPECT_EQ(SyncFolderWatcher::migrateDocuments(source, destination, false), 1);
    EXPECT_TRUE(test::loggedText().contains("I [kb] migrate a.md: "));
}

TEST(SyncFolderWatcher, TheSwitchCountsAsOnUntilSet) {
    Settings settings(test::freshFolder("settings") + "/Pelnor.json");
    EXPECT_TRUE(SyncFolderWatcher::syncFolderEnabled(settings));
    settings.setValue("icloudSync", false);
    EXPECT_FALSE(SyncFolderWatcher::syncFolderEnabled(settings));
}

TEST(SyncFolderWatcher, ABurstOfChangesLeadsToOneCallAfterItSettles) {
    const QString root = test::freshFolder("watched");
    auto clock = std::make_shared<pelnor::test::FakeClock>();
    int calls = 0;
    SyncFolderWatcher watcher(root, [&] { ++calls; }, clock);
    // Waits for the file system's notice of a change, which starts one more settle wait.
    auto noticed = [&](std::size_t waits) {
        QElapsedTimer timer;
        timer.start();
        // Gives up after five seconds of real time, so a notice that never comes fails the test
        // instead of hanging it.
        while (clock->pending_sleeps() < waits && timer.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return clock->pending_sleeps() >= waits;
    };

    QDir().mkpath(root + "/Alpha"); // a new project folder...
    ASSERT_TRUE(noticed(1));
    clock->advance(1s);
    touch(root + "/Alpha/a.md"); // ...is watched too
    // The settle time is 1500 ms. The waits start at 0 s, 1 s and, for b.md, 2 s, so they end at
    // 1.5 s, 2.5 s and 3.5 s. Only the newest may call: nothing at 3.499 s, one call at 3.5 s.
    ASSERT_TRUE(noticed(2));
    clock->advance(1s); // the first wait ends, but a newer one is running
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
    touch(root + "/Alpha/b.md");
    ASSERT_TRUE(noticed(2));
    clock->advance(1499ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
    clock->advance(1ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace corvela
