/*
 * Exercises the speaker diarizer from pushed audio to speaker segments, solo audio and a WAV dump.
 * Pushing stores samples and queues a step; the step does its work when the test runs the rig's
 * queue, so a test can place a reset before, during or after it. The fake backend hands out
 * prepared frames and records the batches it was given. Sample positions keep counting across
 * resets, which is why expectations after a reset start at the old total and not at 0.
 */
#include "FakeClock.h"
#include "SpeakerRig.h"
#include "speakers/diarizer/SpeakerFrameStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace corvela::diarizer_test {
namespace {

using namespace std::chrono_literals;

// Test audio whose values tell their position: sample p is (p mod 10007) / 10007, so sample 16000
// is 5993 / 10007. The period is no divisor of a second or of a 1280-sample frame, so a slice
// shifted by whole seconds or frames compares unequal, short of a shift by a multiple of 10007
// samples.
std::vector<float> ramp(std::int64_t from, std::int64_t count) {
    std::vector<float> out(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        out[static_cast<std::size_t>(i)] = static_cast<float>((from + i) % 10007) / 10007.0F;
    }
    return out;
}

TEST(SpeakerDiarizer, StepsAreQueuedOncePerHalfSecondOfPendingAudio) {
    auto clock = std::make_shared<pelnor::test::FakeClock>();
    SpeakerRig rig(clock);
    auto& d = *rig.diarizer;

    clock->advance(3s);
    // With no samples there is nothing to queue, yet the wall time of this push becomes the
    // reference from which samplePosition extrapolates at 16 samples a millisecond.
    d.push({});
    EXPECT_EQ(rig.queue->size(), 0U);
    // An empty push still moves the time of the last push.
    EXPECT_EQ(d.samplePosition(clock->wall()), 0);
    EXPECT_EQ(d.samplePosition(clock->wall() + 1s), 16000);

    d.push(ramp(0, 7999));
    EXPECT_EQ(rig.queue->size(), 0U);
    // Sample 8000 completes the half second and queues the step; one sample earlier there was
    // none.
    d.push(ramp(7999, 1));
    EXPECT_EQ(rig.queue->size(), 1U);
    d.push(ramp(8000, 5000));
    // 18000 samples are more than two half seconds, but while a step is waiting no second one is
    // queued.
    d.push(ramp(13000, 5000));
    EXPECT_EQ(rig.queue->size(), 1U);
    EXPECT_EQ(d.pendingSamples(), 18000) << "a queued step has taken nothing yet";

    EXPECT_EQ(rig.queue->runAll(), 1);
    EXPECT_EQ(d.pendingSamples(), 0);
    ASSERT_EQ(rig.backend->batches.size(), 1U);
    // The step takes all that is pending when it runs, not just the 8000 samples that caused it.
    EXPECT_EQ(rig.backend->batches[0], ramp(0, 18000));
    EXPECT_EQ(d.takeStats().inferences, 1);
    // Taking the stats also clears them.
    EXPECT_EQ(d.takeStats().inferences, 0);
}

TEST(SpeakerDiarizer, RingKeepsTheLast120SecondsAndAResetHidesTheOldAudio) {
    auto clock = std::make_shared<pelnor::test::FakeClock>();
    SpeakerRig rig(clock);
    auto& d = *rig.diarizer;
    // 150 s are 2,400,000 samples. The ring holds 1,920,000 of them, so the oldest one left is
    // 480,000, at 30 s. No step runs in this test: audio can be read from the ring as soon as it
    // is pushed.
    const std::int64_t total = 150 * 16000;
    for (std::int64_t at = 0; at < total; at += 16000) {
        d.push(ramp(at, 16000));
    }
    const auto early = d.ringSamples(0, 40 * 16000);
    // The range is clipped to what the ring holds: of 0 to 640,000 the 160,000 samples from
    // 480,000 on remain.
    EXPECT_EQ(early, ramp(total - 1'920'000, 40 * 16000 - (total - 1'920'000)));
    EXPECT_EQ(d.ringSamples(total - 10, total + 100), ramp(total - 10, 10));
    // A reversed range gives nothing.
    EXPECT_TRUE(d.ringSamples(500, 400).empty());
    // A time older than the ring is clamped to its oldest sample; one second back is still inside
    // and counts exactly.
    EXPECT_EQ(d.samplePosition(clock->wall() - 1h), total - 1'920'000);
    EXPECT_EQ(d.samplePosition(clock->wall() - 1s), total - 16000);

    d.reset();
    EXPECT_TRUE(d.ringSamples(total - 16000, total).empty());
    // The reset moves the lower bound up to the current end, so a time before it maps to the first
    // position of the new stream.
    EXPECT_EQ(d.samplePosition(clock->wall() - 1s), total);
    d.push(ramp(total, 100));
    EXPECT_EQ(d.ringSamples(0, total + 100), ramp(total, 100));
}

TEST(SpeakerFrameStore, GrowsToThirtySecondsOfSlackThenCutsBackTo180Seconds) {
    SpeakerFrameStore store(2, 1280);
    // At 1280 samples a frame there are 12.5 frames a second: 180 s are 2250 frames and 30 s are
    // 375.
    EXPECT_EQ(store.keepFrames(), 2250);
    EXPECT_EQ(store.slackFrames(), 375);
    // 2250 + 375 = 2625 frames reach the limit without passing it, so nothing is cut yet. Each
    // value is frame × 2 + slot, which shows below which frames survived.
    store.append(framesOf(2625, 2, [](int f, int s) { return static_cast<float>(f * 2 + s); }));
    EXPECT_EQ(store.timelineBase(), 0);
    EXPECT_EQ(store.values().size(), 2625U * 2);
    // Three more frames pass the limit. The cut goes down to 2250 frames, not to 2625, so the base
    // jumps to 2628 − 2250 = 378.
    store.append(
        framesOf(3, 2, [](int f, int s) { return static_cast<float>((2625 + f) * 2 + s); }));
    EXPECT_EQ(store.finalizedFrames(), 2628);
    EXPECT_EQ(store.timelineBase(), 378);
    EXPECT_EQ(store.values().size(), 2250U * 2);
    // Frames are addressed by their number in the stream, not by their index in the store: frame
    // 378 holds 756 and 757.
    EXPECT_EQ(store.copy(378, 379), (std::vector<float>{756, 757}));
    store.clear();
    EXPECT_EQ(store.finalizedFrames(), 0);
    EXPECT_EQ(store.timelineBase(), 0);
}

TEST(SpeakerDiarizer, SoloAudioOfASpeakerComesInTimeOrder) {
    auto clock = std::make_shared<pelnor::test::FakeClock>();
    SpeakerRig rig(clock);
    auto& d = *rig.diarizer;
    // 200 frames (16 s): slot 0 alone in frames 10–19 and 150–199, together with slot 1 in
    // 50–59 (not alone), slot 1 alone in 60–69; slot 2 never alone (tied with slot 3).
    auto frames = framesOf(200, 4, [](int f, int s) {
        if (s == 0 && ((f >= 10 && f < 20) || f >= 150)) {
            return 0.9F;
        }
        if (f >= 50 && f < 60 && s < 2) {
            return 0.8F;
        }
        if (f >= 60 && f < 70 && s == 1) {
            return 0.9F;
        }
        if (f >= 100 && f < 110 && s >= 2) {
            return 0.7F;
        }
        return 0.1F;
    });
    rig.backend->next.push_back(frames);
    d.push(ramp(0, 200 * 1280));
    rig.queue->runAll();

    // Speakers are numbered from 1, so speaker 1 is slot 0. Its two solo stretches come joined, 10
    // + 50 frames, with the gap between them left out.
    const auto solo = d.soloSamples(1, 60);
    auto expected = ramp(10 * 1280, 10 * 1280);
    const auto tail = ramp(150 * 1280, 50 * 1280);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(solo, expected);
    // At most `seconds`, in whole frames, the latest first: 10 s is 125 frames.
    EXPECT_EQ(d.soloSamples(1, 1.0), ramp(188 * 1280, 12 * 1280));
    EXPECT_EQ(d.soloSamples(2, 60), ramp(60 * 1280, 10 * 1280));
    EXPECT_TRUE(d.soloSamples(3, 60).empty());
    // With four slots the valid speakers are 1 to 4, so 0 and 5 give no audio.
    EXPECT_TRUE(d.soloSamples(0, 60).empty());
    EXPECT_TRUE(d.soloSamples(5, 60).empty());
}

TEST(SpeakerDiarizer, SoloAudioIsAtMostTheAskedSeconds) {
    auto clock = std::make_shared<pelnor::test::FakeClock>();
    SpeakerRig rig(clock);
    // 300 frames are 24 s of solo speech, more than the 10 s asked for; 125 frames × 1280 are
    // 160,000 samples.
    rig.backend->next.push_back(framesOf(300, 4, [](int, int s) { return s == 0 ? 0.9F : 0.0F; }));
    rig.diarizer->push(ramp(0, 300 * 1280));
    rig.queue->runAll();
    EXPECT_EQ(rig.diarizer->soloSamples(1, 10).size(), 160'000U);
}

TEST(SpeakerDiarizer, SoloAudioOfAnEarlierStreamIsGone) {
    auto clock = std::make_shared<pelnor::test::FakeClock>();
    SpeakerRig rig(clock);
    rig.feed(framesOf(20, 4, [](int, int s) { return s == 0 ? 0.9F : 0.0F; }), 20 * 1280);
    ASSERT_FALSE(rig.diarizer->soloSamples(1, 5).empty());
    rig.diarizer->reset();
    EXPECT_TRUE(rig.diarizer->soloSamples(1, 5).empty());
}

TEST(SpeakerDiarizer, TheFinalizedPositionCountsFromTheStartOfTheStream) {
    auto clock = std::make_shared<pelnor::test::FakeClock>();
    SpeakerRig rig(clock);
    auto& d = *rig.diarizer;
    EXPECT_EQ(d.finalizedPosition(), 0);
    d.push(ramp(0, 20 * 1280));
    EXPECT_EQ(d.finalizedPosition(), 0) << "a queued step has finalized nothing yet";
    rig.backend->next.push_back(framesOf(20, 4, [](int, int s) { return s == 0 ? 0.9F : 0.0F; }));
    rig.queue->runAll();
    EXPECT_EQ(d.finalizedPosition(), 20 * 1280);

    // A new stream starts where the audio stands, with nothing of its own finalized.
    d.push(ramp(20 * 1280, 1000));
    d.reset();
    EXPECT_EQ(d.finalizedPosition(), 20 * 1280 + 1000);
    rig.feed(framesOf(10, 4, [](int, int) { return 0.0F; }), 10 * 1280);
    // The new stream's 10 frames are added to its start: 26,600 + 12,800 = 39,400.
    EXPECT_EQ(d.finalizedPosition(), 30 * 1280 + 1000);
}

TEST(SpeakerDiarizer, AStepQueuedBeforeAResetRunsNothing) {
    auto clock = std::make_shared<SteppingClock>();
    SpeakerRig rig(clock);
    auto& d = *rig.diarizer;
    // Frames are ready on purpose: had the step run, the backend would have recorded a batch.
    rig.backend->next.push_back(framesOf(6, 4, [](int, int s) { return s == 0 ? 0.9F : 0.0F; }));
    d.push(ramp(0, 8000));
    // The reset comes after the step was queued: its batch is gone, so the step finds
    // nothing to run.
    d.reset();
    rig.queue->runAll();
    EXPECT_TRUE(rig.backend->batches.empty());
    EXPECT_TRUE(d.lineSpeakers(8000, 16000).empty());
}

// The time, and a signal when a thread other than the test's asks for it.
class WatchedClock final : public pelnor::Clock {
public:
    // The time itself stays fixed. What matters is which thread asks, because the step reads the
    // clock between taking its batch and waiting for the model lock.
    std::chrono::system_clock::time_point wall() const override {
        std::lock_guard lock(mutex_);
        if (std::this_thread::get_id() != testThread_) {
            askedElsewhere_ = true;
            asked_.notify_all();
        }
        return {};
    }
    // Returns a future that is already complete, so nothing that sleeps on this clock waits.
    pelnor::Future<void> sleep(std::chrono::nanoseconds /*delay*/) override {
        pelnor::Promise<void> done;
        done.set({});
        return done.future();
    }
    void waitUntilAskedElsewhere() const {
        std::unique_lock lock(mutex_);
        // The flag keeps the signal: if the step asked before this wait began, the wait ends at
        // once.
        asked_.wait(lock, [this] { return askedElsewhere_; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable asked_;
    mutable bool askedElsewhere_ = false;
    // Taken at construction, so the clock must be created on the test's own thread.
    const std::thread::id testThread_ = std::this_thread::get_id();
};

TEST(SpeakerDiarizer, AStepWhoseBatchWasTakenBeforeAResetRunsNothing) {
    auto clock = std::make_shared<WatchedClock>();
    SpeakerRig rig(clock);
    auto& d = *rig.diarizer;
    d.push(ramp(0, 8000));
    // The reset holds the model lock while the step, on a thread of its own, takes its batch
    // (and the time of its start) and then waits for that lock.
    std::thread step;
    rig.backend->onReset = [&] {
        // The thread is started here but joined after the reset. A join inside the callback would
        // deadlock, since the step waits for the lock the reset holds.
        step = std::thread([&] { rig.queue->runAll(); });
        clock->waitUntilAskedElsewhere();
    };
    d.reset();
    step.join();
    EXPECT_TRUE(rig.backend->batches.empty());
    // The step is given up before inference, so it does not count either.
    EXPECT_EQ(d.takeStats().inferences, 0);

    // The new session's first step gets its own audio only.
    rig.backend->onReset = {};
    d.push(ramp(8000, 8000));
    rig.queue->runAll();
    ASSERT_EQ(rig.backend->batches.size(), 1U);
    EXPECT_EQ(rig.backend->batches[0], ramp(8000, 8000));
}

TEST(SpeakerDiarizer, AFailedStepIsLoggedAndTheNextOneStoresItsFrames) {
    auto clock = std::make_shared<SteppingClock>();
    SpeakerRig rig(clock);
    rig.backend->failNext = true;
    rig.feed({});
    EXPECT_TRUE(rig.log.contains("[speaker] inference failed: device lost"));
    // A failed step still counts as an inference.
    EXPECT_EQ(rig.diarizer->takeStats().inferences, 1);
    // 13 frames are 16,640 samples, enough to cover the asked range; the segment ends at 16,000
    // and not at the frame's end. Slot 1 comes out as speaker 2.
    rig.feed(framesOf(13, 4, [](int, int s) { return s == 1 ? 0.9F : 0.0F; }));
    const auto segments = rig.diarizer->lineSpeakers(0, 16000);
    ASSERT_EQ(segments.size(), 1U);
    EXPECT_EQ(segments[0], (SpeakerDiarizer::Segment{0, 16000, 2}));
}

TEST(SpeakerDiarizer, AudioDumpWritesTheLast120SecondsAsWav) {
    auto clock = std::make_shared<pelnor::test::FakeClock>();
    SpeakerRig rig(clock);
    auto& d = *rig.diarizer;
    QTemporaryDir dir;
    const std::filesystem::path file = dir.filePath("dump.wav").toStdString();

    // Without audio no file is created and nothing is logged.
    d.dumpAudio(file);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(rig.log.lines().empty());

    std::vector<float> second(16000, 0.25F);
    second[0] = 1.5F;
    second[1] = -2.0F;
    second[2] = -0.5F;
    second[3] = std::nanf("");
    // 200 s go in and the ring keeps the last 120, so the dump starts exactly at second 80 and its
    // first samples are the four special ones.
    for (int s = 0; s < 200; ++s) {
        d.push(second);
    }
    rig.queue->runAll();
    rig.log.clear();
    d.dumpAudio(file);
    EXPECT_EQ(rig.log.last(), "[speaker] audio of the last 120s written to dump.wav");

    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 44U + 2U * 1'920'000U);
    // WAV numbers are little-endian, so the lowest byte comes first.
    auto u32 = [&](std::size_t at) {
        return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24;
    };
    auto i16 = [&](std::size_t at) {
        return static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8);
    };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    // The RIFF size leaves out its own 8-byte header: 44 − 8 = 36 bytes plus the data.
    EXPECT_EQ(u32(4), 36U + 2U * 1'920'000U);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32(16), 16U);
    // Two 16-bit fields read at once: format 1 (PCM) in the low half, one channel in the high
    // half.
    EXPECT_EQ(u32(20), 1U | 1U << 16);
    EXPECT_EQ(u32(24), 16000U);
    // Bytes a second: 16000 samples of 2 bytes.
    EXPECT_EQ(u32(28), 32000U);
    // Again two fields: 2 bytes a sample frame and 16 bits a sample.
    EXPECT_EQ(u32(32), 2U | 16U << 16);
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
    EXPECT_EQ(u32(40), 2U * 1'920'000U);
    // Each second starts with 1.5, −2, −0.5 and NaN: clipped, clipped, truncated toward zero,
    // silent.
    EXPECT_EQ(i16(44), 32767);
    EXPECT_EQ(i16(46), -32767);
    EXPECT_EQ(i16(48), -16383);
    EXPECT_EQ(i16(50), 0);
    // An ordinary sample: 0.25 × 32767 = 8191.75, truncated. Likewise −16383.5 above became
    // −16383.
    EXPECT_EQ(i16(52), 8191);

    // After a reset the old audio is still in the ring but no longer the session's.
    d.reset();
    rig.log.clear();
    const std::filesystem::path after = dir.filePath("after.wav").toStdString();
    d.dumpAudio(after);
    EXPECT_FALSE(std::filesystem::exists(after));
    EXPECT_TRUE(rig.log.lines().empty());
}

TEST(SpeakerDiarizer, AFailedDumpIsLogged) {
    auto clock = std::make_shared<pelnor::test::FakeClock>();
    SpeakerRig rig(clock);
    // A little audio is needed, because an empty dump ends before it tries to open the file.
    rig.diarizer->push(std::vector<float>(100, 0.1F));
    rig.diarizer->dumpAudio("/nonexistent-folder/dump.wav");
    EXPECT_TRUE(rig.log.last().starts_with("[speaker] audio dump failed: ")) << rig.log.last();
}

} // namespace
} // namespace corvela::diarizer_test
