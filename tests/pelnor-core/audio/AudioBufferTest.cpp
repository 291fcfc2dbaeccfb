/*
 * Drives AudioBuffer through its public calls: samples go in by push, and last, rms_last, levels,
 * capacity and sample_rate show what the ring then holds. A table covers the ring's edge cases,
 * each row with a new buffer, pushes made in order and one query whose answer is compared. Ramps
 * of distinct values make a lost, repeated or misplaced sample show up in the answer. Separate
 * tests cover a ring of 160,000 samples, reuse after clear, and a reader that runs while another
 * thread pushes.
 */
#include "audio/AudioBuffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace pelnor {
namespace {

using ::testing::FloatEq;
using ::testing::Pointwise;

// count consecutive values from `from` on: pushes stay recognisable in what comes back.
std::vector<float> ramp(float from, int count) {
    // ramp(4, 5) gives 4, 5, 6, 7, 8 and so continues ramp(1, 3); whole numbers this small are
    // exact in a float.
    std::vector<float> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(from + static_cast<float>(i));
    }
    return out;
}

// count must not be negative: the cast to size_t would turn it into a huge length.
std::vector<float> repeat(float value, int count) {
    return std::vector<float>(static_cast<std::size_t>(count), value);
}

std::vector<float> join(std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using Query = std::function<std::vector<float>(const AudioBuffer&)>;

// The lambda copies n, so the query can be stored in a table row and run later on that row's
// buffer; the other query makers do the same.
Query last(std::uint32_t n) {
    return [n](const AudioBuffer& buffer) { return buffer.last(n); };
}

Query levels(std::uint32_t bars, float gain) {
    return [bars, gain](const AudioBuffer& buffer) { return buffer.levels(bars, gain); };
}

// The single number is wrapped in a one-element vector to fit Query's return type, so a row can
// state it as {4}.
Query rms_last(std::uint32_t n) {
    return [n](const AudioBuffer& buffer) { return std::vector<float>{buffer.rms_last(n)}; };
}

TEST(AudioBuffer, RingCases) {
    struct Case {
        std::string name;
        double seconds; // at 1 Hz, so that seconds is the capacity
        std::vector<std::vector<float>> pushes;
        Query query;
        std::vector<float> expected;
    };
    const float kNan = std::numeric_limits<float>::quiet_NaN();
    // In the levels row with a wrap, the second push overwrites the four zeros, so the slots hold
    // 2 2 2 2 1 1 1 1 while the ones are the oldest. Two bars of four samples at gain 0.25 give
    // 0.25, then 0.5; slot order would give them reversed. A partly filled ring is measured over
    // its whole capacity: four ones in eight slots give 1 and 0.
    const Case cases[] = {
        {"3 then 5 fill the ring exactly", 8, {ramp(1, 3), ramp(4, 5)}, last(8), ramp(1, 8)},
        // A further push shows where the next sample goes: write_pos is back at 0.
        {"after 3 then 5 the next sample replaces the oldest",
         8,
         {ramp(1, 3), ramp(4, 5), {9}},
         last(8),
         ramp(2, 8)},
        {"6 then 4 wrap", 8, {ramp(1, 6), ramp(7, 4)}, last(8), ramp(3, 8)},
        {"after 6 then 4 the oldest is at slot 2",
         8,
         {ramp(1, 6), ramp(7, 4), {11}},
         last(8),
         ramp(4, 8)},
        {"a push longer than the ring keeps its newest samples",
         8,
         {ramp(1, 20)},
         last(8),
         ramp(13, 8)},
        {"a long push leaves write_pos where it was",
         8,
         {ramp(1, 3), ramp(4, 20), {24}},
         last(8),
         ramp(17, 8)},
        {"last of more than is held gives what is held", 8, {ramp(1, 5)}, last(100), ramp(1, 5)},
        {"last gives the newest, oldest first", 8, {ramp(1, 5)}, last(2), {4, 5}},
        {"last(0) is empty", 8, {ramp(1, 5)}, last(0), {}},
        {"an empty push changes nothing", 8, {ramp(1, 3), {}}, last(8), ramp(1, 3)},
        {"a new ring holds nothing", 8, {}, last(8), {}},
        {"zero seconds make a ring of one sample", 0.0, {ramp(1, 3)}, last(5), {3}},
        {"negative seconds make a ring of one sample", -2.0, {ramp(1, 3)}, last(5), {3}},
        {"NaN seconds make a ring of one sample", std::nan(""), {ramp(1, 3)}, last(5), {3}},
        {"a fractional capacity is truncated", 3.9, {ramp(1, 5)}, last(10), ramp(3, 3)},

        {"rms of 3 and 4", 8, {{3, 4}}, rms_last(2), {std::sqrt(12.5f)}},
        {"rms over more than is held", 8, {{3, 4}}, rms_last(100), {std::sqrt(12.5f)}},
        {"rms of the newest only", 8, {{3, 4}}, rms_last(1), {4}},
        {"rms of no samples", 8, {{3, 4}}, rms_last(0), {0}},
        {"rms of a new ring", 8, {}, rms_last(8), {0}},

        {"levels of a new ring are silent", 8, {}, levels(4, 1.0f), {0, 0, 0, 0}},
        {"zero bars give one", 8, {repeat(0.5f, 8)}, levels(0, 1.0f), {0.5f}},
        {"bars beyond a small ring are 0",
         4,
         {repeat(0.5f, 4)},
         levels(10, 1.0f),
         {0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0, 0, 0}},
        {"unwritten slots count as silence", 8, {repeat(1, 4)}, levels(2, 1.0f), {1, 0}},
        {"bars follow the logical order after a wrap",
         8,
         {join(repeat(0, 4), repeat(1, 4)), repeat(2, 4)},
         levels(2, 0.25f),
         {0.25f, 0.5f}},
        {"the newest samples that fill no span belong to no bar",
         10,
         {join(repeat(0, 9), {1})},
         levels(3, 1.0f),
         {0, 0, 0}},
        {"a bar never exceeds 1", 8, {repeat(0.01f, 8)}, levels(2, 1e30f), {1, 1}},
        {"a NaN bar is 1", 8, {repeat(0.5f, 8)}, levels(2, kNan), {1, 1}},
        {"a negative gain gives no bar below 0", 8, {repeat(0.5f, 8)}, levels(2, -1.0f), {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The capacity drops any fraction and is at least one sample: 3.9 gives 3, while 0, -2 and
        // NaN give 1.
        AudioBuffer buffer(1, c.seconds);
        for (const auto& samples : c.pushes) {
            buffer.push(samples);
        }
        // Pointwise also compares lengths, so an empty expectation demands an empty answer.
        // FloatEq matches no NaN, so the row with a NaN gain passes only if levels turns each bar
        // into 1.
        EXPECT_THAT(c.query(buffer), Pointwise(FloatEq(), c.expected));
    }
}

TEST(AudioBuffer, ApplicationSizeAndItsLevelBars) {
    AudioBuffer buffer(16000, 10.0);
    EXPECT_EQ(buffer.capacity(), 160'000u);
    // span 3,333: the newest 16 samples are in no bar, so a loud tail leaves every bar silent.
    std::vector<float> samples(160'000, 0.0f);
    std::fill(samples.end() - 16, samples.end(), 1.0f);
    buffer.push(samples);
    EXPECT_THAT(buffer.levels(48, 1.0f), Pointwise(FloatEq(), std::vector<float>(48, 0.0f)));
    // 48 bars of 3,333 samples cover indexes 0 to 159,983, so this is the last sample of the last
    // bar.
    samples[160'000 - 17] = 1.0f;
    // A push as long as the ring replaces everything in it, so nothing of the first push affects
    // the bars.
    buffer.push(samples);
    EXPECT_GT(buffer.levels(48, 1.0f).back(), 0.0f);
}

TEST(AudioBuffer, ClearEmptiesAndKeepsTheRate) {
    AudioBuffer buffer(16000, 0.0005); // 8 samples
    buffer.push(ramp(1, 10));
    buffer.clear();
    EXPECT_TRUE(buffer.last(8).empty());
    EXPECT_EQ(buffer.rms_last(8), 0.0f);
    EXPECT_THAT(buffer.levels(2, 1.0f), Pointwise(FloatEq(), std::vector<float>{0, 0}));
    EXPECT_EQ(buffer.sample_rate(), 16000u);
    // Filling starts over at slot 0: three samples are all that is held.
    buffer.push(ramp(1, 3));
    EXPECT_THAT(buffer.last(8), Pointwise(FloatEq(), ramp(1, 3)));
}

// Pushes of 160 equal samples into a ring of whole pushes: the newest 160 samples that a
// reader sees must always be one push, never the start of one and the end of another.
TEST(AudioBuffer, ReadersNeverSeeHalfAPush) {
    AudioBuffer buffer(16000, 0.1); // 1,600 samples, 10 pushes
    std::atomic<bool> done = false;
    // The writer uses buffer and done by reference, so both must live until the join below.
    std::thread writer([&] {
        for (int k = 1; k <= 20'000; ++k) {
            buffer.push(repeat(static_cast<float>(k), 160));
        }
        done = true;
    });
    int torn = 0;
    while (!done) {
        // A read can come before the first push and return an empty vector; the loop below then
        // makes no pass and front() is not called.
        const auto newest = buffer.last(160);
        for (float sample : newest) {
            // Mismatches are counted, not asserted, because a fatal assertion would leave the test
            // while the thread is still joinable, and its destructor would end the process.
            torn += sample != newest.front() ? 1 : 0;
        }
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_THAT(buffer.last(1), Pointwise(FloatEq(), std::vector<float>{20'000}));
}

} // namespace
} // namespace pelnor
