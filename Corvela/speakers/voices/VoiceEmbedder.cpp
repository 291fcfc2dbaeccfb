/*
 * Makes a voice vector by fitting the samples to between 5 and 10 s, running the embedding model
 * and scaling its first vector to unit length. The constructors delegate in a chain from path to
 * loaded model to extractor, picking up the mask length on the way. embed() builds its mask from
 * that length, so it must match the model's input.
 */
#include "speakers/voices/VoiceEmbedder.h"

#include "diarization/OnnxModelRunner.h"

#include <algorithm>
#include <cmath>

namespace corvela {

namespace {

// Samples per second; the two limits below are 10 s and 5 s at this rate.
constexpr std::size_t sampleRate = 16000;
constexpr std::size_t longestSamples = 160000;
constexpr std::size_t shortestSamples = 80000;

} // namespace

VoiceEmbedder::VoiceEmbedder(const std::filesystem::path& modelPath)
    : VoiceEmbedder(std::make_shared<pelnor::speech::OnnxModelRunner>(modelPath)) {}

VoiceEmbedder::VoiceEmbedder(const std::shared_ptr<pelnor::speech::OnnxModelRunner>& model)
    : VoiceEmbedder(model, maskFramesOf(model->inputShape("mask"))) {}

VoiceEmbedder::VoiceEmbedder(std::shared_ptr<pelnor::speech::ModelRunner> model, int maskFrames)
    : extractor_(std::make_unique<pelnor::speech::EmbeddingExtractor>(std::move(model))),
      maskFrames_(maskFrames) {}

int VoiceEmbedder::maskFramesOf(const std::optional<std::vector<std::int64_t>>& shape) {
    // A symbolic dimension (reported as -1) fixes no length.
    if (shape && shape->size() > 1 && (*shape)[1] > 0) {
        return static_cast<int>((*shape)[1]);
    }
    return defaultMaskFrames;
}

std::optional<std::vector<float>> VoiceEmbedder::embed(std::span<const float> samples,
                                                       double minimumSeconds) {
    // Compared as a double, so that no minimum can overflow a sample count.
    const double required = std::trunc(minimumSeconds * sampleRate);
    if (samples.empty() || static_cast<double>(samples.size()) < required) {
        return std::nullopt;
    }
    const auto chosen = samples.size() <= longestSamples ? samples : samples.last(longestSamples);
    std::vector<float> audio(chosen.begin(), chosen.end());
    // Appends the input from its start until 5 s are full: 32000 samples grow to 64000, then take
    // 16000 more. The check for empty input above keeps this loop from running forever.
    while (audio.size() < shortestSamples) {
        const std::size_t n = std::min(samples.size(), shortestSamples - audio.size());
        audio.insert(audio.end(), samples.begin(),
                     samples.begin() + static_cast<std::ptrdiff_t>(n));
    }
    // One mask of all ones, so every frame counts as the speaker's.
    const std::vector<std::vector<float>> masks{std::vector<float>(maskFrames_, 1.0f)};

    std::vector<std::vector<float>> vectors;
    {
        std::lock_guard guard(lock_);
        vectors = extractor_->getEmbeddings(audio, masks, 1.0f);
    }
    if (vectors.empty()) {
        return std::nullopt;
    }
    std::vector<float> vector = std::move(vectors.front());
    float squares = 0;
    for (float value : vector) {
        squares += value * value;
    }
    // A zero or NaN vector cannot be scaled to unit length.
    if (!(squares > 0)) {
        return std::nullopt;
    }
    const float scale = 1.0f / std::sqrt(squares);
    for (float& value : vector) {
        value *= scale;
    }
    return vector;
}

} // namespace corvela
