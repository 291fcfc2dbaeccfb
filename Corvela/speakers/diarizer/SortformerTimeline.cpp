/*
 * Feeds audio to the streaming diarizer and returns only the frames its timeline has finalized and
 * that were not handed out before. The timeline's predictions are indexed from its first frame, so
 * taken_ marks how many frames are already out; process moves it forward and reset sets it back to
 * zero.
 */
#include "speakers/diarizer/SortformerTimeline.h"

#include "diarization/DiarizerTimelineConfig.h"
#include "diarization/OnnxModelRunner.h"
#include "diarization/SortformerDiarizer.h"
#include "diarization/SortformerModels.h"
#include "hub/models/SortformerConfig.h"

#include <cmath>

namespace corvela {

using pelnor::speech::SortformerConfig;

SortformerTimeline::SortformerTimeline(const std::filesystem::path& modelFile,
                                       const SortformerConfig& config,
                                       pelnor::speech::ModelPlacement placement)
    : SortformerTimeline(std::make_shared<pelnor::speech::OnnxModelRunner>(modelFile, placement),
                         config) {}

SortformerTimeline::SortformerTimeline(std::shared_ptr<pelnor::speech::ModelRunner> model,
                                       const SortformerConfig& config) {
    // The frame is computed in single precision, as the model's own frame rate is.
    const auto frame = static_cast<double>(config.frameDurationSeconds());
    trailSeconds_ = static_cast<double>(config.chunkLen + config.chunkRightContext) * frame;
    placement_ = model->placement();
    diarizer_ = std::make_unique<pelnor::speech::SortformerDiarizer>(
        config, pelnor::speech::DiarizerTimelineConfig::sortformerDefault());
    diarizer_->initialize(pelnor::speech::SortformerModels(config, std::move(model), 0));
    slots_ = config.numSpeakers;
    // Rounded, not truncated: 0.08 in single precision lies just under 0.08, and times 16,000 it
    // would be cut to 1,279 instead of 1,280.
    samplesPerFrame_ = static_cast<int>(std::lround(frame * 16000));
}

SortformerTimeline::~SortformerTimeline() = default;

std::vector<float> SortformerTimeline::process(std::span<const float> samples) {
    diarizer_->addAudio(samples, 16000.0);
    (void)diarizer_->process();
    const auto timeline = diarizer_->timeline();
    const auto n = timeline->numFinalizedFrames();
    if (n <= taken_) {
        return {};
    }
    const auto predictions = timeline->finalizedPredictions();
    const auto slots = static_cast<std::int64_t>(slots_);
    // With fewer values than the frame count calls for, nothing is returned and taken_ stays, so
    // the same frames are tried again on the next step.
    if (static_cast<std::int64_t>(predictions.size()) < n * slots) {
        return {};
    }
    // With 4 slots, 10 frames taken and 16 finalized, this copies values 40 to 63, which are six
    // frames.
    std::vector<float> out(predictions.begin() + static_cast<std::ptrdiff_t>(taken_ * slots),
                           predictions.begin() + static_cast<std::ptrdiff_t>(n * slots));
    taken_ = n;
    return out;
}

void SortformerTimeline::reset() {
    diarizer_->reset();
    taken_ = 0;
}

} // namespace corvela
