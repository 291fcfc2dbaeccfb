/*
 * Checks the host description, performance metrics, edit distance and language codes. Most cases
 * use fixed inputs and exact results. Those that read the running machine compare patterns or
 * relations instead, since the values differ between hosts. The host line that is logged once per
 * process is tested in a child process.
 */
#include "hub/common/SystemInfo.h"
#include "hub/common/ASRPerformanceMetrics.h"
#include "hub/common/Language.h"
#include "hub/common/StringUtils.h"

#include "CapturedLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <thread>
#include <vector>

namespace pelnor::speech {
namespace {

using testing::MatchesRegex;

TEST(SystemInfo, HostLine) {
    // No chip name is given at first. Filling in the weaker source before the stronger one shows
    // the order of choice: cpuBrand, then hardwareModel, then "UnknownChip".
    SystemInfo::HostFacts facts{.osName = "Linux",
                                .osVersion = "6.12.0",
                                .arch = "x86_64",
                                .activeProcessors = 8,
                                .processors = 16,
                                .physicalMemory = 17179869184ull};
    EXPECT_EQ(SystemInfo::summary(facts),
              "Linux 6.12.0, arch=x86_64, chip=UnknownChip, cores=8/16, mem=16 GB, rosetta=false");
    facts.hardwareModel = "Board X";
    EXPECT_THAT(SystemInfo::summary(facts), testing::HasSubstr("chip=Board X,"));
    facts.cpuBrand = "Some CPU @ 3GHz";
    EXPECT_THAT(SystemInfo::summary(facts), testing::HasSubstr("chip=Some CPU @ 3GHz,"));
    // Without facts the summary describes the machine running the test, so only its shape can be
    // checked.
    EXPECT_THAT(SystemInfo::summary(),
                MatchesRegex(R"(Linux .+, arch=.+, chip=.+, cores=[0-9]+/[0-9]+, mem=.+, )"
                             R"(rosetta=false)"));
}

TEST(SystemInfo, MemoryTexts) {
    EXPECT_EQ(SystemInfo::formatMemory(512), "512 bytes");
    EXPECT_EQ(SystemInfo::formatMemory(12 * 1024), "12 KB");
    // Units step by 1024: 1536 * 1024 bytes are 1.5 times 1024 * 1024. Whole results are printed
    // without a decimal.
    EXPECT_EQ(SystemInfo::formatMemory(1536 * 1024), "1.5 MB");
    EXPECT_EQ(SystemInfo::formatMemory(16ull << 30), "16 GB");
}

TEST(SystemInfo, KernelValuesAndMemory) {
    EXPECT_EQ(SystemInfo::sysctlString("kernel.ostype"), "Linux");
    // Names that lead to no kernel value give nullopt rather than an empty string or an exception.
    EXPECT_EQ(SystemInfo::sysctlString("no.such.value"), std::nullopt);
    EXPECT_EQ(SystemInfo::sysctlString("../etc/passwd"), std::nullopt);
    auto resident = SystemInfo::currentResidentMemoryBytes();
    ASSERT_TRUE(resident);
    EXPECT_GT(*resident, 0u);
    // The peak is read after the current value, so it should not be lower. A missing peak counts
    // as 0 and fails the check.
    EXPECT_GE(SystemInfo::peakResidentMemoryBytes().value_or(0), *resident);
}

TEST(SystemInfo, ConcurrentCallersLogTheHostLineOnce) {
    // Once per process: in a freshly started copy of this program, so that no earlier test
    // has logged it already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The verdict travels in the exit status, because the log is captured in the child and is not
    // visible to the parent. Eight threads race for the first call, and one more call after the
    // joins must add nothing.
    EXPECT_EXIT(
        {
            test::CapturedLog log;
            AppLogger logger("DownloadUtils");
            std::vector<std::thread> threads;
            for (int i = 0; i < 8; ++i) {
                threads.emplace_back([&] { SystemInfo::logOnce(logger); });
            }
            for (auto& t : threads) {
                t.join();
            }
            SystemInfo::logOnce(logger);
            auto lines = log.messages(AppLoggerLevel::info);
            std::exit(lines.size() == 1 && lines[0].starts_with("Host environment: ") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ASRPerformanceMetrics, JsonAndSummary) {
    ASRPerformanceMetrics metrics{.preprocessorTime = 0.1,
                                  .encoderTime = 0.25,
                                  .decoderTime = 0.05,
                                  .totalProcessingTime = 0.4,
                                  .rtfx = 37.5f,
                                  .peakMemoryMB = 256.25f};
    nlohmann::json json = metrics;
    // The unset GPU value is left out instead of being written as null, and reading the object
    // back leaves it unset, so the round trip compares equal.
    EXPECT_EQ(json.size(), 6u);
    EXPECT_FALSE(json.contains("gpuUtilization"));
    EXPECT_EQ(json.get<ASRPerformanceMetrics>(), metrics);
    // 256.25 has no nearest single decimal; as an exact tie it is rounded to the even digit,
    // giving 256.2.
    EXPECT_EQ(metrics.summary(), "Performance Metrics:\n- Preprocessor: 0.100s\n- Encoder: 0.250s\n"
                                 "- Decoder: 0.050s\n- Total: 0.400s\n- RTFx: 37.5x real-time\n"
                                 "- Peak Memory: 256.2 MB\n- GPU Utilization: N/A");
    metrics.gpuUtilization = 12.5f;
    EXPECT_TRUE(metrics.summary().ends_with("- GPU Utilization: 12.5%"));
    EXPECT_EQ(nlohmann::json(metrics).get<ASRPerformanceMetrics>(), metrics);
}

TEST(StringUtils, EditDistanceByCharacters) {
    // Two edits: drop the "f" and append an "n".
    EXPECT_EQ(StringUtils::levenshteinDistance("flaw", "lawn"), 2u);
    EXPECT_EQ(StringUtils::levenshteinDistance("", "abc"), 3u);
    EXPECT_EQ(StringUtils::levenshteinDistance("kitten", "sitting"), 3u);
    // "é" written as e and a combining accent is one character.
    EXPECT_EQ(StringUtils::levenshteinDistance("cafe\xCC\x81", "cafe"), 1u);
    // One character differs. Counting UTF-8 bytes would give 2, as the second characters differ in
    // two of their three bytes.
    EXPECT_EQ(StringUtils::levenshteinDistance("会议", "会谈"), 1u);
    EXPECT_EQ(StringUtils::levenshteinDistance(std::vector<int>{1, 2, 3}, std::vector<int>{1, 3}),
              1u);
}

TEST(Language, CodesAndScripts) {
    EXPECT_EQ(allLanguages().size(), 28u);
    // The lookup is case-sensitive: codes are lower case.
    EXPECT_EQ(languageFromRawValue("EN"), std::nullopt);
    EXPECT_EQ(languageFromRawValue("el"), Language::greek);
    EXPECT_EQ(script(Language::greek), Script::greek);
    EXPECT_EQ(script(Language::serbian), Script::cyrillic);
    EXPECT_EQ(rawValue(Language::bosnian), "bs");
    // The round trip would fail if two languages shared a code or a code could not be read back.
    for (Language language : allLanguages()) {
        EXPECT_EQ(languageFromRawValue(rawValue(language)), language);
    }
}

} // namespace
} // namespace pelnor::speech
