/*
 * Checks that a session snapshot survives the trip through JSON and disk, and that its files land
 * in the expected folder. SetUp() points the data and cache folders into a temporary folder before
 * a test body uses any path. The tests then write, read and remove copies of one common sample,
 * and look at the files and the JSON text directly. The folders come from process-wide environment
 * variables, so two of these tests cannot share a process at the same time.
 */
#include "audio/SessionSnapshot.h"

#include "audio/SessionRecorder.h"
#include "launch/RunModes.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>

namespace corvela {
namespace {

// This program runs as a test harness does: with the session files kept apart.
const bool kSideFiles = [] { return setenv(RunModes::kTestRunVariable, "1", 1) == 0; }();

class SessionSnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp() keeps the test body from running, so nothing is written
        // unless the test-run variable was set and the temporary folder exists.
        ASSERT_TRUE(kSideFiles);
        ASSERT_TRUE(temp_.isValid());
        qputenv("XDG_DATA_HOME", temp_.path().toUtf8());
        // The cache has a subfolder of its own, so a test can block the data folder while the
        // cache stays usable.
        qputenv("XDG_CACHE_HOME", (temp_.path() + "/cache").toUtf8());
    }

    // Each call builds an equal snapshot, so results can be compared with a fresh sample().
    // Quotes, a line break, non-ASCII text and milliseconds make escaping, encoding and the
    // cutting of times show.
    static SessionSnapshot sample() {
        SessionSnapshot snapshot;
        snapshot.project = QStringLiteral("默认");
        snapshot.record.title = QStringLiteral("Weekly \"sync\"");
        snapshot.record.project = snapshot.project;
        snapshot.record.start =
            QDateTime(QDate(2026, 12, 17), QTime(13, 0, 0, 400), QTimeZone::UTC);
        snapshot.record.end = QDateTime(QDate(2026, 12, 17), QTime(14, 5, 9), QTimeZone::UTC);
        snapshot.record.lines = {
            TranscriptRecord::Line{.t = 5.5, .speaker = QStringLiteral("Ann"), .text = "hello"}};
        snapshot.record.audioSpans = std::vector<TranscriptRecord::AudioSpan>{{0, 0}, {60, 50}};
        snapshot.transcript = QStringLiteral("Ann: hello\n  → 你好");
        snapshot.savedAt = QDateTime(QDate(2026, 12, 17), QTime(14, 5, 9, 750), QTimeZone::UTC);
        return snapshot;
    }

    QTemporaryDir temp_;
};

TEST_F(SessionSnapshotTest, WritesCompactJsonWithItsKeysInOrderAndWholeSecondDates) {
    ASSERT_FALSE(QDir(temp_.path() + "/Pelnor").exists());
    ASSERT_TRUE(sample().write());

    QFile file(SessionSnapshot::filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray json = file.readAll();
    // The transcript has a line break, but JSON escapes it; a raw one could only come from
    // indented output.
    EXPECT_FALSE(json.contains('\n'));
    const auto project = json.indexOf("\"project\":");
    const auto record = json.indexOf("\"record\":");
    const auto transcript = json.indexOf("\"transcript\":");
    const auto savedAt = json.indexOf("\"savedAt\":");
    // Index 1 is right behind the opening brace. A missing key gives -1 and fails one of these
    // comparisons.
    EXPECT_EQ(project, 1);
    EXPECT_LT(project, record);
    EXPECT_LT(record, transcript);
    EXPECT_LT(transcript, savedAt);
    // The 750 ms of savedAt are cut off, not rounded up to 14:05:10. The brace right behind it
    // shows that an unset recordName is left out.
    EXPECT_TRUE(json.endsWith(R"("savedAt":"2026-12-17T14:05:09Z"})")) << json.toStdString();
    EXPECT_TRUE(json.contains(R"("start":"2026-12-17T13:00:00Z")")) << json.toStdString();
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    auto back = SessionSnapshot::read();
    ASSERT_TRUE(back) << back.error().toStdString();
    EXPECT_EQ(back->project, QStringLiteral("默认"));
    EXPECT_EQ(back->transcript, sample().transcript);
    EXPECT_EQ(back->savedAt, QDateTime(QDate(2026, 12, 17), QTime(14, 5, 9), QTimeZone::UTC));
    EXPECT_EQ(back->record.title, sample().record.title);
    EXPECT_EQ(back->record.lines, sample().record.lines);
    EXPECT_EQ(back->record.audioSpans, sample().record.audioSpans);

    // A second write replaces the whole file; removing twice fails the second time.
    SessionSnapshot later = sample();
    later.transcript = "short";
    ASSERT_TRUE(later.write());
    EXPECT_EQ(SessionSnapshot::read()->transcript, "short");
    EXPECT_TRUE(SessionSnapshot::remove());
    EXPECT_FALSE(SessionSnapshot::remove());
    EXPECT_FALSE(SessionSnapshot::read());
}

// Without room in the data folder, the copy and a copy set aside go to the cache folder, and
// back once there is room; of two running copies the newest is read, and removing takes both.
TEST_F(SessionSnapshotTest, ACopyTheDataFolderRefusesGoesToTheCacheFolder) {
    QFile blocker(temp_.path() + "/Pelnor"); // a file where the data folder belongs
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // No folder can be created where a file has its name, so write() falls back and returns the
    // path it used.
    const auto written = sample().write();
    ASSERT_TRUE(written) << written.error().toStdString();
    EXPECT_EQ(*written, temp_.path() + "/cache/Pelnor/session-in-progress-side.json");
    EXPECT_EQ(*written, SessionSnapshot::fallbackPath());
    EXPECT_EQ(SessionSnapshot::read()->transcript, sample().transcript);
    const auto aside = sample().writeAside();
    ASSERT_TRUE(aside) << aside.error().toStdString();
    EXPECT_TRUE(aside->startsWith(temp_.path() + "/cache/Pelnor/session-in-progress-side.failed-"))
        << aside->toStdString();
    EXPECT_EQ(SessionSnapshot::asideCopies(), QStringList{*aside});

    ASSERT_TRUE(blocker.remove());
    // A write that reaches the data folder also removes the copy in the cache, which would
    // otherwise remain as a second running copy.
    EXPECT_EQ(sample().write(), SessionSnapshot::filePath());
    EXPECT_EQ(SessionSnapshot::runningCopies(), QStringList{SessionSnapshot::filePath()})
        << "the cache's older copy is gone";

    // With 60 the cached copy dates from 14:06:09 and wins over 14:05:09; with -60 it dates from
    // 14:04:09 and loses. The time decides, not the folder.
    for (const int laterBy : {60, -60}) {
        SessionSnapshot cached = sample();
        cached.transcript = "cached";
        cached.savedAt = sample().savedAt.addSecs(laterBy);
        // This write comes first because it deletes the cache copy. That copy is then written by
        // hand, as write() would choose the data folder again.
        ASSERT_TRUE(sample().write());
        QFile file(SessionSnapshot::fallbackPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cached.toJson());
        file.close();
        EXPECT_EQ(SessionSnapshot::runningCopies().size(), 2);
        EXPECT_EQ(SessionSnapshot::read()->transcript,
                  laterBy > 0 ? "cached" : sample().transcript);
        EXPECT_TRUE(SessionSnapshot::remove());
        EXPECT_TRUE(SessionSnapshot::runningCopies().isEmpty());
    }
}

TEST_F(SessionSnapshotTest, ReadingNeedsAllFourKeys) {
    const QJsonObject full = QJsonDocument::fromJson(sample().toJson()).object();
    // One key at a time is taken from a copy of the full object, so a failure is due to that key
    // alone.
    for (const char* key : {"project", "record", "transcript", "savedAt"}) {
        QJsonObject without = full;
        without.remove(QLatin1String(key));
        EXPECT_FALSE(SessionSnapshot::fromJson(QJsonDocument(without).toJson())) << key;
    }
    // An unknown key is ignored, so a file with additional keys can still be read.
    QJsonObject extra = full;
    extra["later"] = 1;
    EXPECT_TRUE(SessionSnapshot::fromJson(QJsonDocument(extra).toJson()));
    EXPECT_FALSE(SessionSnapshot::fromJson(sample().toJson())->recordName);
    // A copy set aside after a save that began names its record, last.
    SessionSnapshot aside = sample();
    aside.recordName = QStringLiteral("2026-12-17 1300 周会.md");
    const QByteArray json = aside.toJson();
    EXPECT_TRUE(json.endsWith(R"("recordName":"2026-12-17 1300 周会.md"})")) << json.toStdString();
    EXPECT_EQ(SessionSnapshot::fromJson(json)->recordName, aside.recordName);
    EXPECT_FALSE(SessionSnapshot::fromJson("{\"project\": 1"));
}

TEST_F(SessionSnapshotTest, TestRunsKeepApartFromTheUsersSessionFiles) {
    EXPECT_EQ(SessionSnapshot::filePath(), temp_.path() + "/Pelnor/session-in-progress-side.json");
    // Both base folders are now the same temporary folder, so the expected path holds whichever of
    // the two the recording folder is built on.
    qputenv("XDG_CACHE_HOME", temp_.path().toUtf8());
    EXPECT_EQ(SessionRecorder::recordingFolder(),
              std::filesystem::path(temp_.path().toStdString()) / "Pelnor" / "recording-side");
}

} // namespace
} // namespace corvela
