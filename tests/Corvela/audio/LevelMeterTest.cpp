/*
 * Feeds LevelMeter lists of levels and counts its change signals, to pin down when silence is
 * published and when it is held back.
 */
#include "audio/LevelMeter.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvela {
namespace {

TEST(LevelMeter, PublishesSilenceOnceUntilSoundReturns) {
    LevelMeter meter;
    EXPECT_EQ(meter.levels(), QList<float>(60, 0.0f));
    QSignalSpy published(&meter, &LevelMeter::levelsChanged);

    meter.update(QList<float>(60, 0.5f));
    EXPECT_EQ(published.count(), 1);
    EXPECT_FALSE(meter.quiet());

    // Every level is below 0.02, so the list counts as silence and is published as zeros, not as
    // 0.019.
    meter.update(QList<float>(60, 0.019f));
    EXPECT_EQ(published.count(), 2);
    EXPECT_EQ(meter.levels(), QList<float>(60, 0.0f));
    EXPECT_TRUE(meter.quiet());

    meter.update(QList<float>(60, 0.019f));
    EXPECT_EQ(published.count(), 2);

    QList<float> one(60, 0.0f);
    // A single level that reaches 0.02 is enough to end the quiet.
    one[7] = 0.02f;
    meter.update(one);
    EXPECT_EQ(published.count(), 3);
    EXPECT_EQ(meter.levels(), one);
    EXPECT_FALSE(meter.quiet());
}

TEST(LevelMeter, EmptyUpdateCountsAsSilence) {
    LevelMeter meter;
    QSignalSpy published(&meter, &LevelMeter::levelsChanged);
    meter.update({});
    EXPECT_EQ(published.count(), 1);
    EXPECT_TRUE(meter.levels().isEmpty());
    EXPECT_TRUE(meter.quiet());
}

TEST(LevelMeter, ClearingQuietLetsTheEndOfSessionZerosThrough) {
    LevelMeter meter;
    meter.update(QList<float>(60, 0.0f));
    QSignalSpy published(&meter, &LevelMeter::levelsChanged);
    // Without this the meter would still be quiet and the second list of zeros would be dropped.
    meter.setQuiet(false);
    meter.update(QList<float>(60, 0.0f));
    EXPECT_EQ(published.count(), 1);
}

} // namespace
} // namespace corvela
