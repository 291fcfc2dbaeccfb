/*
 * Checks the log from the formatted line down to the files on disk. Lines from the application and
 * from the core are given a time stamp and a level letter, and LogFile writes submitted lines in
 * order and rotates by size. Submitting only queues a line, so tests flush or destroy the log
 * before they read the file. The file tests start from a fresh folder and often create a file of a
 * chosen size first, to reach the limit without writing megabytes of lines.
 */
#include "settings/AppLog.h"
#include "settings/CoreLogSink.h"
#include "settings/LogFile.h"

#include "TestFiles.h"
#include "TestHome.h"
#include "runtime/Log.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace corvela {
namespace {

namespace fs = std::filesystem;

// Closing the stream leaves an empty file, even if one was there before, and resize_file then
// extends it with zero bytes. The file must exist before it can be resized.
void makeFileOfSize(const fs::path& path, std::uintmax_t bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).close();
    fs::resize_file(path, bytes);
}

fs::path freshLogFolder() {
    return (test::freshFolder("logs") + QStringLiteral("/Pelnor/logs")).toStdString();
}

TEST(AppLog, WritesTimeStampLevelAndMessageAsOneLine) {
    appLog("W", "[kb] 索引 rebuilt");
    const QString text = test::loggedText();
    // The multiline option lets ^ and $ match at each line, so other lines in the log do not
    // matter.
    const QRegularExpression line(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} W \[kb\] 索引 rebuilt$)",
        QRegularExpression::MultilineOption);
    EXPECT_TRUE(line.match(text).hasMatch()) << text.toStdString();
    EXPECT_EQ(nativeLogFilePath(), test::testHome() + "/XDG_STATE_HOME/Pelnor/logs/native.log");
}

TEST(AppLog, TimeStampsUseTheLocalZoneWithMilliseconds) {
    const char* saved = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string previous = saved ? saved : "";
    setenv("TZ", "Asia/Shanghai", 1);
    // Makes the C library read the changed zone; the same is needed after the old value is
    // restored. At UTC+8, 22:13:20.123 becomes 06:13:20.123 on the next day.
    tzset();
    const auto time = std::chrono::system_clock::time_point(
        std::chrono::milliseconds(1'700'000'000'123)); // 2023-11-14 22:13:20.123 UTC
    EXPECT_EQ(logTimestamp(time), "2023-11-15 06:13:20.123");
    if (saved) {
        setenv("TZ", previous.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

// The line is written first and the size checked after it, so 5,242,800 + 100 = 5,242,900 bytes
// end up in the rotated file and no line is split. The new file exists at once, still empty.
TEST(LogFile, TheLinePassingTheLimitEndsTheRotatedFileAndTheNextOneStartsANewFile) {
    const fs::path folder = freshLogFolder();
    makeFileOfSize(folder / "native.log", 5'242'800);
    const std::string line = std::string(99, 'x') + "\n"; // 5,242,900 bytes after it
    {
        LogFile log(folder);
        log.submit(line);
        log.flush();
        EXPECT_EQ(fs::file_size(folder / "native.1.log"), 5'242'900u);
        EXPECT_TRUE(pelnor::test::readFile(folder / "native.1.log").ends_with(line));
        EXPECT_EQ(fs::file_size(folder / "native.log"), 0u);
        log.submit("next\n");
    }
    // Read only after the log is destroyed, which writes what is still queued.
    EXPECT_EQ(pelnor::test::readFile(folder / "native.log"), "next\n");
}

// Rotation needs more than the limit: the 99 letters and the line break fill the file to exactly
// kRotateBytes, and it stays.
TEST(LogFile, AFileOfExactlyTheLimitIsNotRotated) {
    const fs::path folder = freshLogFolder();
    makeFileOfSize(folder / "native.log", LogFile::kRotateBytes - 100);
    LogFile log(folder);
    log.submit(std::string(99, 'y') + "\n");
    log.flush();
    EXPECT_EQ(fs::file_size(folder / "native.log"), LogFile::kRotateBytes);
    EXPECT_FALSE(fs::exists(folder / "native.1.log"));
}

// Only one rotated file is kept, so the second rotation overwrites the first and the folder still
// holds two files.
TEST(LogFile, ASecondRotationReplacesTheOlderRotatedFile) {
    const fs::path folder = freshLogFolder();
    makeFileOfSize(folder / "native.log", LogFile::kRotateBytes);
    LogFile log(folder);
    log.submit("first\n");
    log.flush();
    makeFileOfSize(folder / "native.log", LogFile::kRotateBytes); // grown again meanwhile
    log.submit("second\n");
    log.flush();
    // The handle still points at the file it opened; sizes decide, not names.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) {
        ++files;
    }
    EXPECT_EQ(files, 2u);
    EXPECT_TRUE(pelnor::test::readFile(folder / "native.1.log").ends_with("second\n"));
    EXPECT_FALSE(pelnor::test::readFile(folder / "native.1.log").contains("first\n"));
}

TEST(LogFile, FolderAndFileArePrivateToTheUser) {
    const fs::path folder = freshLogFolder();
    LogFile log(folder);
    log.submit("private\n");
    log.flush();
    // Masking with 0777 leaves the permission bits and drops the file type, so the modes can be
    // compared directly.
    struct stat info{};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((folder / "native.log").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The failure is not remembered. The first line is lost, not queued for later, and once the way is
// clear the next line creates the folder and the file.
TEST(LogFile, AFolderThatCannotBeMadeDropsLinesAndALaterLineTriesAgain) {
    const fs::path folder = freshLogFolder();
    fs::create_directories(folder.parent_path());
    std::ofstream(folder).put('!'); // a file where the folder should be
    LogFile log(folder);
    log.submit("lost\n");
    log.flush();
    fs::remove(folder);
    log.submit("kept\n");
    log.flush();
    EXPECT_EQ(pelnor::test::readFile(folder / "native.log"), "kept\n");
}

TEST(LogFile, LinesFromManyThreadsArriveWholeAndInTheirOrder) {
    const fs::path folder = freshLogFolder();
    constexpr int kThreads = 8;
    constexpr int kLines = 500;
    {
        LogFile log(folder);
        // Declared after the log so that it is destroyed first: each thread joins while the log
        // still exists.
        std::vector<std::jthread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([&log, t] {
                for (int i = 0; i < kLines; ++i) {
                    log.submit(std::format("t{} {:04}\n", t, i));
                }
            });
        }
    } // the writers join, then the log drains everything queued
    std::istringstream lines(pelnor::test::readFile(folder / "native.log"));
    std::vector<int> next(kThreads, 0);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        int t = 0;
        int i = 0;
        // Must stop the test on a malformed line, because t is used as an index next. %d reads
        // "0042" as 42.
        ASSERT_EQ(std::sscanf(line.c_str(), "t%d %d", &t, &i), 2) << line;
        // Only the order within one thread is fixed; lines of different threads may mix.
        EXPECT_EQ(i, next[t]++);
        ++count;
    }
    EXPECT_EQ(count, kThreads * kLines);
}

// Five levels become two letters: errors and warnings are W, the rest I. Both sinks share this
// mapping, but only the core's adds the [core] mark.
TEST(CoreLogSink, MapsTheLevelsToLettersAndMarksTheLines) {
    using pelnor::LogLevel;
    const struct {
        LogLevel level;
        const char* letter;
    } cases[] = {{LogLevel::Error, "W"},
                 {LogLevel::Warn, "W"},
                 {LogLevel::Info, "I"},
                 {LogLevel::Debug, "I"},
                 {LogLevel::Trace, "I"}};
    const CoreLogSink sink;
    const pelnor::LogSink app = appLogSink();
    for (const auto& c : cases) {
        const std::string name(pelnor::logLevelName(c.level));
        sink(c.level, "[llm] level " + name);
        app(c.level, "[audio] level " + name);
    }
    const QString text = test::loggedText();
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(pelnor::logLevelName(c.level));
        const QString letter = QLatin1String(c.letter);
        EXPECT_TRUE(text.contains(QStringLiteral(" %1 [core] [llm] level %2\n").arg(letter, name)))
            << name.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral(" %1 [audio] level %2\n").arg(letter, name)))
            << name.toStdString();
    }
}

// The debug line never gets to the sink, because the core's own level filter drops it; the sink
// itself would have written it as I.
TEST(CoreLogSink, CoreWarningsReachTheFileOnceInstalled) {
    pelnor::install_logger(CoreLogSink{});
    pelnor::log_warn("[kb] {} files unreadable", 3);
    pelnor::log_debug("[kb] dropped inside the core");
    const QString text = test::loggedText();
    EXPECT_TRUE(text.contains(" W [core] [kb] 3 files unreadable\n"));
    EXPECT_FALSE(text.contains("dropped inside the core"));
}

} // namespace
} // namespace corvela
