/*
 * Checks which log levels reach the captured log and standard error, how a console line is laid
 * out, and which subsystem a logger carries. The mirror switch, the minimum level and the default
 * subsystem are set through static calls and so are shared by all loggers. A test therefore sets
 * them before it logs, and reads the console capture after logging.
 */
#include "hub/common/AppLogger.h"

#include "CapturedLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace pelnor::speech {
namespace {

using test::CapturedLog;
using test::CapturedStderr;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

void logAllLevels(const AppLogger& logger) {
    logger.debug("d-line");
    logger.info("i-line");
    logger.notice("n-line");
    logger.warning("w-line");
    logger.error("e-line");
    logger.fault("f-line");
}

TEST(AppLogger, WarningsAndWorseAlsoReachStandardError) {
    CapturedLog log;
    AppLogger::setMirrorsToConsole(true);
    CapturedStderr console;
    logAllLevels(AppLogger("DownloadUtils"));
    std::string text = console.text();
    // The log takes all six levels while the console takes three, so mirroring has its own
    // threshold at warning.
    EXPECT_EQ(log.lines().size(), 6u);
    EXPECT_THAT(text, Not(HasSubstr("d-line")));
    EXPECT_THAT(text, Not(HasSubstr("i-line")));
    EXPECT_THAT(text, Not(HasSubstr("n-line")));
    // The leading ^ means the warning must be the first thing on the console, with nothing from
    // the three lower levels before it.
    EXPECT_THAT(text, ContainsRegex(R"(^\[[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}\] \[WARN\] )"
                                    R"(\[Sonvera\.DownloadUtils\] w-line)"));
    EXPECT_THAT(text, HasSubstr("w-line\n"));
    EXPECT_THAT(text, HasSubstr("[ERROR] [Sonvera.DownloadUtils] e-line\n"));
    EXPECT_THAT(text, HasSubstr("[FAULT] [Sonvera.DownloadUtils] f-line\n"));
}

TEST(AppLogger, MinimumLevelFiltersBothOutputs) {
    CapturedLog log;
    AppLogger::setMirrorsToConsole(true);
    AppLogger::setMinimumLevel(AppLoggerLevel::error);
    CapturedStderr console;
    logAllLevels(AppLogger("HubTreeLister"));
    std::string text = console.text();
    EXPECT_THAT(text, Not(HasSubstr("w-line")));
    EXPECT_THAT(text, HasSubstr("e-line"));
    // A fatal check, because the lines below index the first entry.
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].message, "e-line");
    EXPECT_EQ(log.lines()[0].category, "HubTreeLister");
}

TEST(AppLogger, NoConsoleLinesWhenMirroringIsOff) {
    // Nothing here sets the mirror or the minimum level: the test needs mirroring off and every
    // level let through at its start.
    CapturedLog log;
    CapturedStderr console;
    logAllLevels(AppLogger("AudioConverter"));
    EXPECT_EQ(console.text(), "");
    EXPECT_EQ(log.lines().size(), 6u);
}

TEST(AppLogger, LevelsAndLabels) {
    EXPECT_EQ(appLoggerLevel(3), AppLoggerLevel::warning);
    EXPECT_EQ(appLoggerLevel(6), std::nullopt);
    EXPECT_EQ(appLoggerLevel(-1), std::nullopt);
    EXPECT_EQ(consoleLabel(AppLoggerLevel::warning), "WARN");
    EXPECT_EQ(consoleLabel(AppLoggerLevel::notice), "NOTICE");
    EXPECT_LT(AppLoggerLevel::notice, AppLoggerLevel::warning);
}

TEST(AppLogger, LoggersKeepTheSubsystemOfTheirMaking) {
    AppLogger before("ModelRegistry");
    EXPECT_EQ(before.subsystem(), "com.tovarel");
    AppLogger::setDefaultSubsystem("org.example.other");
    AppLogger after("ModelRegistry");
    EXPECT_EQ(before.subsystem(), "com.tovarel");
    EXPECT_EQ(after.subsystem(), "org.example.other");
    // Puts the shared default back, since this test itself expects it at its start.
    AppLogger::setDefaultSubsystem("com.tovarel");
}

} // namespace
} // namespace pelnor::speech
