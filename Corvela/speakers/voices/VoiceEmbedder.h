#pragma once

#include "diarization/EmbeddingExtractor.h"
#include "diarization/ModelRunner.h"
#include "diarization/OnnxModelRunner.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace corvela {

// Turns a stretch of 16 kHz mono speech into a unit-length voice vector with the
// speaker-embedding model, through the speech package's EmbeddingExtractor.
//
// Made once, off the main thread, and kept for the program's life. embed() may be called
// from any thread: the model runs under the embedder's lock, one call at a time, while
// choosing, repeating and normalising the audio run outside it.
class VoiceEmbedder {
public:
    static constexpr int defaultMaskFrames = 589;

    // Loads the ONNX speaker-embedding model at `modelPath` on ONNX Runtime. Throws the
    // loader's error (std::runtime_error) when it cannot be loaded.
    explicit VoiceEmbedder(const std::filesystem::path& modelPath);
    // Over an already loaded model whose "mask" input has `maskFrames` values a window.
    VoiceEmbedder(std::shared_ptr<pelnor::speech::ModelRunner> model, int maskFrames);

    // The mask length a model's "mask" input shape asks for: its second dimension when it
    // has more than one and that dimension is fixed, else 589.
    [[nodiscard]] static int maskFramesOf(const std::optional<std::vector<std::int64_t>>& shape);

    int maskFrames() const { return maskFrames_; }

    // The voice of the samples: the last 10 s of them, short input repeated to 5 s. Nothing
    // for fewer samples than `minimumSeconds` (finite, not negative) of audio, or when the
    // model gives no usable vector. Throws the extractor's error; callers treat a failure
    // like an empty result.
    [[nodiscard]] std::optional<std::vector<float>> embed(std::span<const float> samples,
                                                          double minimumSeconds);

private:
    explicit VoiceEmbedder(const std::shared_ptr<pelnor::speech::OnnxModelRunner>& model);

    std::mutex lock_;
    std::unique_ptr<pelnor::speech::EmbeddingExtractor> extractor_;
    int maskFrames_ = defaultMaskFrames;
};

} // namespace corvela
