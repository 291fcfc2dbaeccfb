/*
 * Checks how byte counts and finished files turn into the fraction and phase that a progress
 * callback receives. Recorder supplies the callback and keeps the reports; ConcurrentProgress
 * combines updates of several files, and the last test calls the reporter directly. The weight
 * scales every expected fraction, so a finished download reports the weight, not 1.
 */
#include "hub/download/ConcurrentProgress.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelnor::speech {
namespace {

struct Recorder {
    std::vector<DownloadProgress> reports;
    // The callback holds a pointer to this recorder, which must therefore stay in place as long as
    // the reporter is used.
    ProgressReporter reporter(double weight = 1.0) {
        return {[this](const DownloadProgress& p) { reports.push_back(p); }, weight};
    }
};

TEST(ConcurrentProgress, BytesOfRunningFilesAddUpAndNeverGoBack) {
    Recorder r;
    ConcurrentProgress progress(r.reporter(), 1000, 2);
    progress.fileProgress(0, 300);
    progress.fileProgress(1, 200);
    EXPECT_DOUBLE_EQ(r.reports.back().fractionCompleted, 0.5);
    // File 0 falls from 300 back to 100 bytes, but its highest count stays in force: (300 + 200) /
    // 1000 is still 0.5.
    progress.fileProgress(0, 100);
    EXPECT_DOUBLE_EQ(r.reports.back().fractionCompleted, 0.5);
    // The sum of 5300 exceeds the total of 1000, so the fraction is capped at 1.
    progress.fileProgress(1, 5000);
    EXPECT_DOUBLE_EQ(r.reports.back().fractionCompleted, 1.0);
    EXPECT_EQ(progress.fileFinished(0, 400), 1);
    EXPECT_EQ(r.reports.back().phase, DownloadPhase::downloading(1, 2));
    EXPECT_DOUBLE_EQ(r.reports.back().fractionCompleted, 1.0);
}

TEST(ConcurrentProgress, AFinishedFileCountsWithItsListedSize) {
    Recorder r;
    ConcurrentProgress progress(r.reporter(0.5), 1000, 2);
    progress.fileProgress(0, 100);
    EXPECT_DOUBLE_EQ(r.reports.back().fractionCompleted, 0.05);
    // The listed 600 bytes replace the 100 counted so far: 0.5 * 600 / 1000 = 0.3.
    progress.fileFinished(0, 600);
    EXPECT_DOUBLE_EQ(r.reports.back().fractionCompleted, 0.3);
}

TEST(ConcurrentProgress, WithoutSizesFilesCountInSteps) {
    Recorder r;
    ConcurrentProgress progress(r.reporter(), 0, 4);
    // With a total of 0 there is nothing to measure bytes against, so only finished files report,
    // each worth 1/4 whatever size is passed.
    progress.fileProgress(0, 123);
    EXPECT_TRUE(r.reports.empty());
    progress.fileFinished(0, -1);
    EXPECT_DOUBLE_EQ(r.reports.back().fractionCompleted, 0.25);
    progress.fileFinished(1, 0);
    EXPECT_DOUBLE_EQ(r.reports.back().fractionCompleted, 0.5);

    Recorder none;
    // No files and no bytes count as complete, giving the full weight instead of a division by
    // zero.
    ConcurrentProgress empty(none.reporter(0.7), 0, 0);
    empty.fileFinished(0, 0);
    EXPECT_DOUBLE_EQ(none.reports.back().fractionCompleted, 0.7);
}

TEST(ProgressReporter, ReportsBytesOfASequentialDownload) {
    Recorder r;
    auto reporter = r.reporter(0.8);
    reporter.reportBytes(50, 0, 0, 0, 2);
    EXPECT_TRUE(r.reports.empty());
    reporter.reportBytes(50, 100, 200, 1, 2);
    ASSERT_EQ(r.reports.size(), 1u);
    // The raw fraction is 0.75, scaled by the weight 0.8.
    EXPECT_DOUBLE_EQ(r.reports[0].fractionCompleted, 0.6);
    EXPECT_EQ(r.reports[0].phase, DownloadPhase::downloading(1, 2));
}

} // namespace
} // namespace pelnor::speech
