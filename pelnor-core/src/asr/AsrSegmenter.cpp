/*
 * Splits a sample stream into utterances by loudness. frames() cuts incoming blocks into frames
 * and keeps the remainder in pending_; analyse() takes the frames in order, judges each against
 * the recent noise floor and collects speech until enough silence or the length limit. position_
 * counts the samples passed and dates the end of each utterance. flush() and stop() close what is
 * still open, pending_ included.
 */
#include "asr/AsrSegmenter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace pelnor {

// Durations become sample counts at 16 samples a millisecond: a minSpeechMs of 250 gives 4000.
AsrSegmenter::AsrSegmenter(const LocalAsrConfig& config)
    : silenceMs_(config.silenceMs), minSpeechSamples_(std::uint64_t{config.minSpeechMs} * 16),
      limitSamples_(
          static_cast<std::uint64_t>(std::max(config.maxSegmentSecs, kShortestMaxSegmentSecs) *
                                     static_cast<float>(kSampleRate))),
      minRms_(config.minRms) {}

std::vector<std::vector<float>> AsrSegmenter::frames(std::vector<float> samples) {
    std::vector<std::vector<float>> out;
    if (samples.empty()) {
        return out;
    }
    // A small block passes straight through, however short, so frames vary in length and every
    // level is stored with its sample count.
    if (pending_.empty() && samples.size() <= kFrameSamples) {
        out.push_back(std::move(samples));
        return out;
    }
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    std::size_t whole = pending_.size() / kFrameSamples * kFrameSamples;
    for (std::size_t at = 0; at < whole; at += kFrameSamples) {
        out.emplace_back(pending_.begin() + static_cast<std::ptrdiff_t>(at),
                         pending_.begin() + static_cast<std::ptrdiff_t>(at + kFrameSamples));
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
    return out;
}

// The threshold follows the quietest recent frame but never falls below minRms_, so a floor of 0
// from digital silence does not make every faint sound a voice.
bool AsrSegmenter::voiced(float rms) const {
    float floor = std::numeric_limits<float>::infinity();
    for (const auto& level : levels_) {
        floor = std::min(floor, level.rms);
    }
    float threshold = std::isfinite(floor) ? kFloorFactor * floor : kThresholdWithoutHistory;
    return rms > std::max(threshold, minRms_);
}

void AsrSegmenter::keep_level(float rms, std::uint64_t samples) {
    levels_.push_back({rms, samples});
    levelSamples_ += samples;
    // The newest level stays even if its frame alone exceeds the history.
    while (levels_.size() > 1 && levelSamples_ > kHistorySamples) {
        levelSamples_ -= levels_.front().samples;
        levels_.pop_front();
    }
}

AsrSegmenter::FrameResult AsrSegmenter::analyse(std::vector<float> frame) {
    const auto n = static_cast<std::uint64_t>(frame.size());
    float sum = 0;
    for (float x : frame) {
        sum += x * x;
    }
    float rms = std::sqrt(sum / static_cast<float>(std::max<std::uint64_t>(n, 1)));
    // The frame's own level is not part of the floor it is judged against.
    bool voice = voiced(rms);
    keep_level(rms, n);
    position_ += n;

    if (!voice) {
        // Silence outside speech is kept as a short pre-roll, oldest frames dropped first, so that
        // the soft onset of a word is not lost.
        if (!inSpeech_) {
            preRollSamples_ += n;
            preRoll_.push_back(std::move(frame));
            while (preRollSamples_ > kPreRollSamples) {
                preRollSamples_ -= preRoll_.front().size();
                preRoll_.pop_front();
            }
            return {};
        }
        utterance_.insert(utterance_.end(), frame.begin(), frame.end());
        marks_.push_back({utterance_.size(), rms});
        silence_ += n;
        // A long utterance ends after half the silence: with silenceMs 600, 9600 samples are
        // needed at first and 4800 later.
        std::uint64_t needed =
            utterance_.size() < kLongUtteranceSamples ? silenceMs_ * 16 : silenceMs_ * 8;
        if (silence_ < needed) {
            return {};
        }
        return {Change::SpeechStopped, end_speech(position_)};
    }

    bool began = !inSpeech_;
    if (began) {
        inSpeech_ = true;
        utterance_.clear();
        marks_.clear();
        voiced_ = 0;
        for (auto& silent : preRoll_) {
            utterance_.insert(utterance_.end(), silent.begin(), silent.end());
        }
        preRoll_.clear();
        preRollSamples_ = 0;
    }
    utterance_.insert(utterance_.end(), frame.begin(), frame.end());
    marks_.push_back({utterance_.size(), rms});
    voiced_ += n;
    silence_ = 0;
    // Tested after voiced frames alone; trailing silence is left to the rule above.
    if (utterance_.size() < limitSamples_) {
        return {began ? Change::SpeechStarted : Change::None, std::nullopt};
    }
    return {Change::Cut, cut()};
}

std::optional<PendingUtterance> AsrSegmenter::end_speech(std::uint64_t end) {
    inSpeech_ = false;
    std::vector<float> samples = std::exchange(utterance_, {});
    std::uint64_t voiced = std::exchange(voiced_, 0);
    marks_.clear();
    silence_ = 0;
    // Too little voice gives no utterance, though analyse() still reports SpeechStopped. The
    // pre-roll does not count as voice.
    if (voiced < minSpeechSamples_) {
        return std::nullopt;
    }
    return PendingUtterance::from_float(samples, end);
}

// Cuts at the end of the quietest frame in the last window, the earliest on a tie, and keeps the
// rest as the start of the next piece while speech goes on.
PendingUtterance AsrSegmenter::cut() {
    const std::uint64_t length = utterance_.size();
    const std::uint64_t low = length >= kCutWindowSamples ? length - kCutWindowSamples : 0;
    std::uint64_t at = length;
    float quietest = std::numeric_limits<float>::infinity();
    for (const auto& mark : marks_) {
        if (mark.position > low && mark.rms < quietest) {
            quietest = mark.rms;
            at = mark.position;
        }
    }
    std::vector<float> piece(utterance_.begin(),
                             utterance_.begin() + static_cast<std::ptrdiff_t>(at));
    utterance_.erase(utterance_.begin(), utterance_.begin() + static_cast<std::ptrdiff_t>(at));
    std::erase_if(marks_, [at](const Mark& mark) { return mark.position <= at; });
    // Marks are offsets into utterance_: after a cut at 60, a mark at 80 moves to 20.
    for (auto& mark : marks_) {
        mark.position -= at;
    }
    voiced_ = utterance_.size();
    // With position_ at 480000 and 16000 samples kept back, the piece ends at 464000.
    return PendingUtterance::from_float(piece, position_ - utterance_.size());
}

std::optional<PendingUtterance> AsrSegmenter::flush() {
    std::vector<float> rest = std::exchange(pending_, {});
    // Samples dropped outside speech still advance the position, so later utterances keep their
    // place in the stream.
    position_ += rest.size();
    if (!inSpeech_) {
        return std::nullopt;
    }
    utterance_.insert(utterance_.end(), rest.begin(), rest.end());
    return end_speech(position_);
}

// Ends like flush() but leaves position_ as it was, adding the rest just to the reported end.
std::optional<PendingUtterance> AsrSegmenter::stop() {
    std::vector<float> rest = std::exchange(pending_, {});
    if (!inSpeech_) {
        return std::nullopt;
    }
    utterance_.insert(utterance_.end(), rest.begin(), rest.end());
    return end_speech(position_ + rest.size());
}

} // namespace pelnor
