/*
 * Turns a stretch of speech into one voice vector of length 1, or nothing when the sound is too
 * short or gives no usable vector. Construction settles how many mask frames the model expects;
 * each embed call then fits the audio to between 5 and 10 seconds and runs the extractor with a
 * mask of all ones. The lock covers only the extractor run, so the copying before it and the
 * scaling after it may overlap between threads.
 */
#include "speakers/VoiceEmbedder.h"

#include "diarization/OnnxModelRunner.h"

#include <onnxruntime_cxx_api.h>

#include <algorithm>
#include <cmath>

namespace corvela {

namespace {

constexpr std::size_t sampleRate = 16000;
constexpr std::size_t longestSamples = 160000;
constexpr std::size_t shortestSamples = 80000;

// The declared shape of the model's "mask" input, when it has one.
std::optional<std::vector<std::int64_t>> maskShape(const std::filesystem::path& modelPath) {
    static Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "voice");
    Ort::SessionOptions options;
    options.SetIntraOpNumThreads(1);
    Ort::Session session(env, modelPath.c_str(), options);
    Ort::AllocatorWithDefaultOptions allocator;
    for (std::size_t i = 0; i < session.GetInputCount(); ++i) {
        if (std::string(session.GetInputNameAllocated(i, allocator).get()) != "mask") {
            continue;
        }
        const auto type = session.GetInputTypeInfo(i);
        if (type.GetONNXType() != ONNX_TYPE_TENSOR) {
            return std::nullopt;
        }
        return type.GetTensorTypeAndShapeInfo().GetShape();
    }
    return std::nullopt;
}

} // namespace

// The runner's session comes first: it is the one that quiets the runtime's first-load noise.
VoiceEmbedder::VoiceEmbedder(const std::filesystem::path& modelPath)
    : VoiceEmbedder(std::make_shared<pelnor::speech::OnnxModelRunner>(modelPath),
                    defaultMaskFrames) {
    // The delegated constructor has set the default by now; the file is opened a second time just
    // to read the shape.
    maskFrames_ = maskFramesOf(maskShape(modelPath));
}

VoiceEmbedder::VoiceEmbedder(std::shared_ptr<pelnor::speech::ModelRunner> model, int maskFrames)
    : extractor_(std::make_unique<pelnor::speech::EmbeddingExtractor>(std::move(model))),
      maskFrames_(maskFrames) {}

// Takes the second dimension as the frame count: {3, 500} gives 500, while {3, -1}, a single
// dimension or no shape gives the default.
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
    // Long input keeps its end, so 12 seconds lose the first 2.
    const auto chosen = samples.size() <= longestSamples ? samples : samples.last(longestSamples);
    std::vector<float> audio(chosen.begin(), chosen.end());
    // Short input is repeated from its start until it fills 5 seconds: 30,000 samples become
    // 60,000, then 80,000 with a last copy of 20,000. The loop ends only because empty input was
    // turned away above.
    while (audio.size() < shortestSamples) {
        const std::size_t n = std::min(samples.size(), shortestSamples - audio.size());
        audio.insert(audio.end(), samples.begin(),
                     samples.begin() + static_cast<std::ptrdiff_t>(n));
    }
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
    // Written as a negation so that NaN is refused along with zero; neither can be scaled to
    // length 1.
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
