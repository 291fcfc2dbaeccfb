#include "Audio.h"

#include "asr/AsrSegmenter.h"

#include <gtest/gtest.h>

namespace pelnor {
namespace {

using test::silence;
using test::tone;
using Change = AsrSegmenter::Change;

constexpr std::size_t kFrame = AsrSegmenter::kFrameSamples;

LocalAsrConfig settings(float maxSegmentSecs = 20.0f) {
    LocalAsrConfig config = test::segmenting();
    config.maxSegmentSecs = maxSegmentSecs;
    return config;
}

// Pushes samples and analyses every frame they make, returning what each frame changed.
std::vector<AsrSegmenter::FrameResult> feed(AsrSegmenter& segmenter, std::vector<float> samples) {
    std::vector<AsrSegmenter::FrameResult> results;
    for (auto& frame : segmenter.frames(std::move(samples))) {
        results.push_back(segmenter.analyse(std::move(frame)));
    }
    return results;
}

// Feeds `count` frames of one kind and returns the frame results.
std::vector<AsrSegmenter::FrameResult> frames_of(AsrSegmenter& segmenter, std::size_t count,
                                                 bool voice, std::size_t size = kFrame) {
    std::vector<AsrSegmenter::FrameResult> results;
    for (std::size_t i = 0; i < count; ++i) {
        auto r = feed(segmenter, voice ? tone(size) : silence(size));
        results.insert(results.end(), std::make_move_iterator(r.begin()),
                       std::make_move_iterator(r.end()));
    }
    return results;
}

TEST(AsrSegmenter, PushesBecomeFramesOfAtMost1600Samples) {
    AsrSegmenter segmenter(settings());
    // A push of at most one frame with nothing pending is a frame as it stands.
    for (int i = 0; i < 3; ++i) {
        auto frames = segmenter.frames(silence(1024));
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].size(), 1024u);
    }
    // A larger push gives whole frames; the rest waits and joins the next push.
    auto frames = segmenter.frames(silence(4000));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].size(), kFrame);
    EXPECT_EQ(frames[1].size(), kFrame);
    EXPECT_EQ(segmenter.pending_samples(), 800u);
    EXPECT_EQ(segmenter.frames(silence(700)).size(), 0u);
    EXPECT_EQ(segmenter.pending_samples(), 1500u);
    EXPECT_EQ(segmenter.frames(silence(300)).size(), 1u);
    EXPECT_EQ(segmenter.pending_samples(), 200u);
    EXPECT_TRUE(segmenter.frames({}).empty());
    EXPECT_EQ(segmenter.pending_samples(), 200u);
}

TEST(AsrSegmenter, SilenceAloneChangesNothingAndKeepsAtMost300MsOfPreRoll) {
    for (std::size_t size : {std::size_t{1024}, kFrame}) {
        AsrSegmenter segmenter(settings());
        for (const auto& result : frames_of(segmenter, 40, false, size)) {
            EXPECT_EQ(result.change, Change::None);
        }
        EXPECT_EQ(segmenter.position(), 40 * size);
        EXPECT_LE(segmenter.pre_roll_samples(), AsrSegmenter::kPreRollSamples);
        EXPECT_GT(segmenter.pre_roll_samples(), AsrSegmenter::kPreRollSamples - size);
        EXPECT_FALSE(segmenter.in_speech());
    }
}

TEST(AsrSegmenter, SpeechStartsWithThePrecedingSilence) {
    AsrSegmenter segmenter(settings());
    frames_of(segmenter, 10, false);
    auto started = frames_of(segmenter, 1, true);
    EXPECT_EQ(started[0].change, Change::SpeechStarted);
    EXPECT_TRUE(segmenter.in_speech());
    ASSERT_EQ(segmenter.utterance().size(), 4800u + kFrame);
    EXPECT_EQ(segmenter.utterance()[0], 0.0f);
    EXPECT_NE(segmenter.utterance()[4800 + 1], 0.0f);
    EXPECT_EQ(frames_of(segmenter, 1, true)[0].change, Change::None);
}

TEST(AsrSegmenter, VoiceIsJudgedAgainstTheQuietestFrameOfTheHistory) {
    AsrSegmenter segmenter(settings());
    // A steady tone with no quieter frame in its history raises its own floor: after the
    // first frame it no longer counts as voice.
    EXPECT_EQ(segmenter.analyse(tone(kFrame)).change, Change::SpeechStarted);
    auto rest = frames_of(segmenter, 5, true);
    EXPECT_EQ(rest.back().change, Change::SpeechStopped);
    // Twice the floor is not enough; a little more is.
    LocalAsrConfig noMinimum = settings();
    noMinimum.minRms = 0;
    AsrSegmenter judged(noMinimum);
    EXPECT_EQ(judged.analyse(tone(kFrame, 0.001f)).change, Change::None);
    EXPECT_EQ(judged.analyse(tone(kFrame, 0.002f)).change, Change::None);
    EXPECT_FALSE(judged.in_speech());
    EXPECT_EQ(judged.analyse(tone(kFrame, 0.0021f)).change, Change::SpeechStarted);
}

TEST(AsrSegmenter, TheFirstFrameIsJudgedAgainstTheFixedThreshold) {
    // No history: the threshold is 0.002 (minRms 0 here), so a faint tone is voice.
    LocalAsrConfig config = settings();
    config.minRms = 0;
    AsrSegmenter faint(config);
    EXPECT_EQ(faint.analyse(tone(kFrame, 0.004f)).change, Change::SpeechStarted);
    AsrSegmenter fainter(config);
    EXPECT_EQ(fainter.analyse(tone(kFrame, 0.002f)).change, Change::None);
}

TEST(AsrSegmenter, TooLittleVoiceIsDroppedWithSpeechStopped) {
    AsrSegmenter segmenter(settings());
    frames_of(segmenter, 3, false);
    // 150 ms of voice against minSpeechMs 250.
    auto voice = frames_of(segmenter, 3, true, 800);
    EXPECT_EQ(voice[0].change, Change::SpeechStarted);
    auto quiet = frames_of(segmenter, 5, false);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(quiet[i].change, Change::None);
    }
    EXPECT_EQ(quiet[4].change, Change::SpeechStopped);
    EXPECT_FALSE(quiet[4].finished);
    EXPECT_FALSE(segmenter.in_speech());
}

TEST(AsrSegmenter, TheSilenceThatEndsAnUtteranceHalvesFromSixSeconds) {
    struct Case {
        std::size_t voicedFrames;
        std::size_t endingSilentFrame;
    };
    // With 300 ms of pre-roll, 10 voiced frames make 1.3 s and 57 make 6.0 s. The length
    // counts the silence so far: after 53 voiced frames the fourth silent frame reaches 6 s,
    // where the 6,400 samples of silence are already enough.
    for (auto [voicedFrames, endingSilentFrame] : {Case{10, 5}, Case{57, 3}, Case{53, 4}}) {
        AsrSegmenter segmenter(settings());
        frames_of(segmenter, 10, false);
        frames_of(segmenter, voicedFrames, true);
        auto quiet = frames_of(segmenter, endingSilentFrame, false);
        for (std::size_t i = 0; i + 1 < endingSilentFrame; ++i) {
            EXPECT_EQ(quiet[i].change, Change::None) << voicedFrames << " frame " << i;
        }
        const auto& last = quiet.back();
        ASSERT_EQ(last.change, Change::SpeechStopped) << voicedFrames;
        ASSERT_TRUE(last.finished);
        const std::size_t length = 4800 + (voicedFrames + endingSilentFrame) * kFrame;
        EXPECT_EQ(last.finished->samples.size(), length);
        EXPECT_EQ(last.finished->end, segmenter.position());
        EXPECT_EQ(segmenter.position(), (10 + voicedFrames + endingSilentFrame) * kFrame);
    }
}

TEST(AsrSegmenter, ALongUtteranceIsCutAtItsQuietestFrameAndSpeechGoesOn) {
    struct Case {
        const char* name;
        std::optional<std::size_t> quietFrame;
        std::size_t cutAt;
    };
    const Case cases[] = {
        // the sixth voiced frame is quieter: the cut falls at its end
        {"quiet frame", 5, 4800 + 6 * kFrame},
        // all frames alike: the earliest mark wins
        {"even voice", std::nullopt, 4800 + kFrame},
    };
    for (const auto& c : cases) {
        // maxSegmentSecs 1.0 counts as 2.0: the cut comes at 32,000 samples.
        AsrSegmenter segmenter(settings(1.0f));
        frames_of(segmenter, 3, false);
        std::vector<AsrSegmenter::FrameResult> results;
        for (std::size_t i = 0; i < 17; ++i) {
            auto frame = c.quietFrame == i ? tone(kFrame, 0.05f) : tone(kFrame);
            results.push_back(segmenter.analyse(std::move(frame)));
        }
        for (std::size_t i = 1; i < 16; ++i) {
            EXPECT_EQ(results[i].change, Change::None) << c.name << " frame " << i;
        }
        const auto& cut = results.back();
        ASSERT_EQ(cut.change, Change::Cut) << c.name;
        ASSERT_TRUE(cut.finished);
        EXPECT_EQ(cut.finished->samples.size(), c.cutAt) << c.name;
        const std::size_t remaining = 32000 - c.cutAt;
        EXPECT_EQ(cut.finished->end, segmenter.position() - remaining) << c.name;
        EXPECT_TRUE(segmenter.in_speech());
        EXPECT_EQ(segmenter.utterance().size(), remaining);
    }
}

TEST(AsrSegmenter, TheNextCutCountsFromThePartThatContinued) {
    AsrSegmenter segmenter(settings(2.0f));
    frames_of(segmenter, 3, false);
    auto first = frames_of(segmenter, 17, true);
    ASSERT_EQ(first.back().change, Change::Cut);
    const std::size_t left = segmenter.utterance().size();
    // The continuing part needs (32,000 − left) more samples before the next cut.
    const std::size_t more = (32000 - left) / kFrame;
    auto second = frames_of(segmenter, more, true);
    EXPECT_EQ(second.back().change, Change::Cut);
    for (std::size_t i = 0; i + 1 < second.size(); ++i) {
        EXPECT_EQ(second[i].change, Change::None);
    }
}

TEST(AsrSegmenter, FlushEndsSpeechWithWhatIsPending) {
    AsrSegmenter segmenter(settings());
    frames_of(segmenter, 3, false);
    frames_of(segmenter, 10, true);
    feed(segmenter, tone(2000));
    ASSERT_EQ(segmenter.pending_samples(), 400u);
    auto flushed = segmenter.flush();
    ASSERT_TRUE(flushed);
    EXPECT_EQ(flushed->end, (3 + 10 + 1) * kFrame + 400);
    EXPECT_EQ(flushed->samples.size(), 4800 + 11 * kFrame + 400);
    EXPECT_EQ(segmenter.position(), flushed->end);
    EXPECT_FALSE(segmenter.in_speech());

    // Too little voice: nothing comes back. Outside speech the pending samples still count.
    frames_of(segmenter, 2, true, 800);
    EXPECT_FALSE(segmenter.flush());
    feed(segmenter, silence(2000));
    const auto before = segmenter.position();
    EXPECT_FALSE(segmenter.flush());
    EXPECT_EQ(segmenter.position(), before + 400);
}

TEST(AsrSegmenter, StopEndsSpeechWithThePendingSamplesInItsEnd) {
    AsrSegmenter segmenter(settings());
    frames_of(segmenter, 3, false);
    frames_of(segmenter, 10, true);
    feed(segmenter, tone(1700));
    auto stopped = segmenter.stop();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->end, 14 * kFrame + 100);
    EXPECT_EQ(stopped->samples.size(), 4800 + 11 * kFrame + 100);
}

TEST(PendingUtterance, SixteenBitSamplesAreClampedAndTruncated) {
    auto utterance = PendingUtterance::from_float(
        {1.5f, -2.0f, 0.5f, -0.5f, std::nanf(""), 0.00001f, -0.00004f}, 7);
    EXPECT_EQ(utterance.samples,
              (std::vector<std::int16_t>{32767, -32767, 16383, -16383, 0, 0, -1}));
    EXPECT_EQ(utterance.end, 7u);
    auto back = utterance.to_float();
    EXPECT_FLOAT_EQ(back[0], 1.0f);
    EXPECT_FLOAT_EQ(back[2], 16383.0f / 32767.0f);
}

} // namespace
} // namespace pelnor
