#pragma once

#include "asr/LocalAsrConfig.h"
#include "asr/PendingUtterance.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace pelnor {

// Cuts 16 kHz audio into utterances by energy. Audio is analysed in frames of at most
// 1600 samples (100 ms); a frame is voice when its rms is above twice the quietest frame of
// the last 10 s (0.002 without history), and never at or below minRms. An utterance starts
// with up to 300 ms of the silence before it, ends after silenceMs of silence (half of it
// once it is 6 s long), and is cut at its quietest frame of the last 4 s when it reaches
// maxSegmentSecs (2 s at least). Owned by one worker; not thread-safe.
class AsrSegmenter {
public:
    static constexpr std::uint64_t kSampleRate = 16000;
    static constexpr std::size_t kFrameSamples = 1600;
    static constexpr std::uint64_t kHistorySamples = 160'000;
    static constexpr float kThresholdWithoutHistory = 0.002f;
    static constexpr float kFloorFactor = 2.0f;
    static constexpr std::uint64_t kPreRollSamples = 4800;
    static constexpr std::uint64_t kLongUtteranceSamples = 96'000;
    static constexpr float kShortestMaxSegmentSecs = 2.0f;
    static constexpr std::uint64_t kCutWindowSamples = 64'000;

    // What analysing one frame changed.
    enum class Change {
        None,
        // Voice began a new utterance.
        SpeechStarted,
        // Enough silence ended the utterance: `finished` holds it when it had enough voice,
        // nothing when it was too short and is dropped.
        SpeechStopped,
        // The utterance reached its longest length: `finished` holds the piece up to the cut,
        // and speech goes on.
        Cut,
    };

    struct FrameResult {
        Change change = Change::None;
        std::optional<PendingUtterance> finished;
    };

    explicit AsrSegmenter(const LocalAsrConfig& config);

    // Splits pushed samples into frames to analyse, in order. A push of at most one frame
    // that finds nothing pending is one frame as it stands (moved, not copied); otherwise
    // whole frames of 1600 samples are taken and the rest waits for the next push.
    std::vector<std::vector<float>> frames(std::vector<float> samples);

    FrameResult analyse(std::vector<float> frame);

    // Ends the utterance in progress, the pending samples added unanalysed; they count in the
    // stream position either way. The utterance comes back when it had enough voice.
    std::optional<PendingUtterance> flush();

    // Like flush, for the worker's end: the utterance comes back when it had enough voice,
    // its end including the pending samples.
    std::optional<PendingUtterance> stop();

    bool in_speech() const { return inSpeech_; }
    const std::vector<float>& utterance() const { return utterance_; }
    std::uint64_t silence_samples() const { return silence_; }
    std::uint64_t position() const { return position_; }
    std::size_t pending_samples() const { return pending_.size(); }
    std::uint64_t pre_roll_samples() const { return preRollSamples_; }

private:
    struct Level {
        float rms;
        std::uint64_t samples;
    };
    struct Mark {
        std::uint64_t position;
        float rms;
    };

    bool voiced(float rms) const;
    void keep_level(float rms, std::uint64_t samples);
    std::optional<PendingUtterance> end_speech(std::uint64_t end);
    PendingUtterance cut();

    std::uint64_t silenceMs_;
    std::uint64_t minSpeechSamples_;
    std::uint64_t limitSamples_;
    float minRms_;

    std::vector<float> pending_;
    std::deque<Level> levels_;
    std::uint64_t levelSamples_ = 0;
    std::deque<std::vector<float>> preRoll_;
    std::uint64_t preRollSamples_ = 0;
    bool inSpeech_ = false;
    std::vector<float> utterance_;
    std::vector<Mark> marks_;
    std::uint64_t voiced_ = 0;
    std::uint64_t silence_ = 0;
    std::uint64_t position_ = 0;
};

} // namespace pelnor
