/*
 * Computes one embedding per mask by running the model once for each mask that is active enough.
 * The waveform tensor is filled once and reused; between runs only row 0 of the mask tensor
 * changes. Both tensors live in one input map and are written through references into it, so each
 * run sees the current mask.
 */
#include "diarization/EmbeddingExtractor.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace pelnor::speech {

namespace {

constexpr std::size_t rowSamples = 160000;
constexpr std::size_t rows = 3;

// Repeats values[0, filled) after itself until `limit` values hold it.
void tile(std::vector<float>& values, std::size_t filled, std::size_t limit) {
    // Each pass doubles the filled part, which keeps the repetition in phase: with 3 values and a
    // limit of 10, it grows to 6 and then 10. Zero filled values end the loop at once, so empty
    // input stays zero.
    while (filled >= 1 && filled < limit) {
        const std::size_t n = std::min(limit - filled, filled);
        std::copy_n(values.begin(), n, values.begin() + static_cast<std::ptrdiff_t>(filled));
        filled += n;
    }
}

} // namespace

EmbeddingExtractor::EmbeddingExtractor(std::shared_ptr<ModelRunner> embeddingModel)
    : model_(std::move(embeddingModel)), logger_("EmbeddingExtractor") {
    logger_.info("EmbeddingExtractor ready with aligned input buffers");
}

std::vector<std::vector<float>>
EmbeddingExtractor::getEmbeddings(std::span<const float> audio,
                                  const std::vector<std::vector<float>>& masks,
                                  float minActivityThreshold) {
    std::vector<std::vector<float>> embeddings;
    if (masks.empty()) {
        return embeddings;
    }
    const std::size_t d = masks.front().size();
    ModelRunner::Tensors inputs;
    auto& waveform = inputs["waveform"] = ModelTensor::zeros(
        {static_cast<std::int64_t>(rows), static_cast<std::int64_t>(rowSamples)});
    auto& maskArray = inputs["mask"] =
        ModelTensor::zeros({static_cast<std::int64_t>(rows), static_cast<std::int64_t>(d)});

    const std::size_t sampleCount = audio.size();
    // Audio past 160000 samples runs on into rows 1 and 2, and anything past 480000 is dropped.
    std::copy_n(audio.begin(), std::min(sampleCount, rows * rowSamples), waveform.floats.begin());
    tile(waveform.floats, sampleCount, rowSamples);

    // The mask frames that the real audio covers, rounded to the nearest frame.
    const std::size_t covered =
        std::min<std::size_t>(d, (d * sampleCount + rowSamples / 2) / rowSamples);

    for (const auto& mask : masks) {
        float sum = 0;
        for (float value : mask) {
            sum += value;
        }
        if (sum < minActivityThreshold) {
            // The zeros hold the mask's place, so result i still belongs to mask i.
            embeddings.emplace_back(embeddingSize, 0.0F);
            continue;
        }
        // Without this, a mask shorter than the one before it would keep that one's values past
        // its own end.
        std::fill(maskArray.floats.begin(), maskArray.floats.end(), 0.0F);
        // The array holds d values a row; a longer later mask is read only that far.
        const std::size_t limit = std::min(mask.size(), d);
        // With d = 100 and 40000 samples, covered is 25, so 25 mask values repeat four times, just
        // as the audio does.
        const std::size_t filled = std::min(covered, limit);
        std::copy_n(mask.begin(), filled, maskArray.floats.begin());
        tile(maskArray.floats, filled, limit);

        auto outputs = model_->run(inputs);
        const auto found = outputs.find("embedding");
        if (found == outputs.end() || found->second.type == ModelTensor::ElementType::int32) {
            embeddings.emplace_back(embeddingSize, 0.0F);
            continue;
        }
        auto values = found->second.toFloats();
        if (values.size() < static_cast<std::size_t>(embeddingSize)) {
            throw std::runtime_error("The embedding output holds " + std::to_string(values.size()) +
                                     " values, " + std::to_string(embeddingSize) + " needed");
        }
        // Values are in row-major order, so cutting to the first 256 keeps row 0 of a three-row
        // output.
        values.resize(embeddingSize);
        embeddings.push_back(std::move(values));
    }
    return embeddings;
}

} // namespace pelnor::speech
