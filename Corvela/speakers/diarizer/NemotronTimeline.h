#pragma once

#include "hub/models/ModelPlacement.h"
#include "speakers/diarizer/SpeakerTimelineModel.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace pelnor::speech {
class ModelRunner;
class Nemotron3Diarizer;
} // namespace pelnor::speech

namespace corvela {

// The live diarizer's backend over the speech package's streaming Nemotron 3 diarizer with
// the "low" settings: 8 slots, 10 ms frames (160 samples), a trail of 1.04 s. Each step
// returns the probabilities of the chunks the buffered audio completed. A failed chunk's
// place is kept by the diarizer itself: the chunks before it and a silent one in its place
// come first in the next step. Not thread-safe (SpeakerDiarizer serialises it).
class NemotronTimeline final : public SpeakerTimelineModel {
public:
    // The model file inside the model folder, and the learned silence embedding beside it.
    static std::filesystem::path modelPath(const std::filesystem::path& folder);
    static std::filesystem::path silenceEmbeddingPath(const std::filesystem::path& folder);

    // Loads the model, then the silence embedding, from the model folder. Throws the
    // runtime's load error unchanged, a std::runtime_error when the embedding cannot be read,
    // and Nemotron3Error modelLoadFailed "learnable_sil_emb.bin has N bytes" when it is not
    // exactly 512 floats. The model runs where `placement` asks.
    NemotronTimeline(const std::filesystem::path& folder, pelnor::speech::ModelPlacement placement);
    // Around a model loaded elsewhere, with the same check of the embedding's size in bytes.
    NemotronTimeline(std::shared_ptr<pelnor::speech::ModelRunner> model,
                     const std::vector<char>& silenceEmbeddingBytes);
    ~NemotronTimeline() override;

    int slotCount() const override { return slots_; }
    int samplesPerFrame() const override { return samplesPerFrame_; }
    double trailSeconds() const override { return 1.04; }
    pelnor::speech::ModelPlacement placement() const override { return placement_; }

    // Throws the diarizer's errors.
    [[nodiscard]] std::vector<float> process(std::span<const float> samples) override;
    void reset() override;

private:
    void start(std::shared_ptr<pelnor::speech::ModelRunner> model,
               const std::vector<char>& silenceEmbeddingBytes);

    int slots_ = 0;
    int samplesPerFrame_ = 0;
    pelnor::speech::ModelPlacement placement_ = pelnor::speech::ModelPlacement::processor;
    std::unique_ptr<pelnor::speech::Nemotron3Diarizer> diarizer_;
};

} // namespace corvela
