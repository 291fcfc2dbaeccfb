#pragma once

#include "hub/models/ModelPlacement.h"
#include "speakers/diarizer/SpeakerTimelineModel.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace pelnor::speech {
class ModelRunner;
class SortformerDiarizer;
struct SortformerConfig;
} // namespace pelnor::speech

namespace corvela {

// The live diarizer's backend over the speech package's streaming Sortformer diarizer: 4
// slots, 80 ms frames (1,280 samples), and a trail of the chunk and its right context. Each
// step returns the frames the diarizer's timeline finalized since the previous step. When a
// step throws, the frames it finalized before the error come back with the next step, so
// later frames keep their place in time. Not thread-safe (SpeakerDiarizer serialises it).
class SortformerTimeline final : public SpeakerTimelineModel {
public:
    // Loads the ONNX model at `modelFile` where `placement` asks; the runtime's load error is
    // thrown unchanged.
    SortformerTimeline(const std::filesystem::path& modelFile,
                       const pelnor::speech::SortformerConfig& config,
                       pelnor::speech::ModelPlacement placement);
    // Around a model loaded elsewhere.
    SortformerTimeline(std::shared_ptr<pelnor::speech::ModelRunner> model,
                       const pelnor::speech::SortformerConfig& config);
    ~SortformerTimeline() override;

    int slotCount() const override { return slots_; }
    int samplesPerFrame() const override { return samplesPerFrame_; }
    double trailSeconds() const override { return trailSeconds_; }
    pelnor::speech::ModelPlacement placement() const override { return placement_; }

    // Throws the diarizer's errors.
    [[nodiscard]] std::vector<float> process(std::span<const float> samples) override;
    void reset() override;

private:
    int slots_ = 0;
    int samplesPerFrame_ = 0;
    double trailSeconds_ = 0;
    pelnor::speech::ModelPlacement placement_ = pelnor::speech::ModelPlacement::processor;
    std::unique_ptr<pelnor::speech::SortformerDiarizer> diarizer_;
    std::int64_t taken_ = 0;
};

} // namespace corvela
