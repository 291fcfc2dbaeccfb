/*
 * Runs the streaming diarizer behind the common timeline interface. Both constructors end in
 * start, which checks the silence embedding, builds the diarizer around the model and fixes the
 * slot count and frame size that describe the output. After that, process feeds audio in and hands
 * back the probabilities that came out, while the diarizer holds the state that lasts from one
 * step to the next.
 */
#include "speakers/diarizer/NemotronTimeline.h"

#include "diarization/Nemotron3Config.h"
#include "diarization/Nemotron3Diarizer.h"
#include "diarization/Nemotron3Error.h"
#include "diarization/Nemotron3Models.h"
#include "diarization/OnnxModelRunner.h"
#include "hub/models/ModelNames.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace corvela {

using pelnor::speech::Nemotron3Config;
using pelnor::speech::Nemotron3Error;

namespace {

std::vector<char> readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return bytes;
}

} // namespace

std::filesystem::path NemotronTimeline::modelPath(const std::filesystem::path& folder) {
    return folder / "monolithic" / "v2" / Nemotron3Config::low().modelFileName;
}

std::filesystem::path NemotronTimeline::silenceEmbeddingPath(const std::filesystem::path& folder) {
    return folder / pelnor::speech::ModelNames::Nemotron3::silenceEmbeddingFile;
}

NemotronTimeline::NemotronTimeline(const std::filesystem::path& folder,
                                   pelnor::speech::ModelPlacement placement) {
    // The model loads first, so that a bad embedding is reported only for a good model.
    auto model = std::make_shared<pelnor::speech::OnnxModelRunner>(modelPath(folder), placement);
    start(std::move(model), readWhole(silenceEmbeddingPath(folder)));
}

NemotronTimeline::NemotronTimeline(std::shared_ptr<pelnor::speech::ModelRunner> model,
                                   const std::vector<char>& silenceEmbeddingBytes) {
    start(std::move(model), silenceEmbeddingBytes);
}

void NemotronTimeline::start(std::shared_ptr<pelnor::speech::ModelRunner> model,
                             const std::vector<char>& silenceEmbeddingBytes) {
    const Nemotron3Config& config = Nemotron3Config::low();
    const auto expected = static_cast<std::size_t>(config.preEncoderDims) * sizeof(float);
    // With 512 dimensions and 4-byte floats this asks for 2,048 bytes. The exact match also keeps
    // the copy below inside both buffers.
    if (silenceEmbeddingBytes.size() != expected) {
        throw Nemotron3Error(Nemotron3Error::Kind::modelLoadFailed,
                             "learnable_sil_emb.bin has " +
                                 std::to_string(silenceEmbeddingBytes.size()) + " bytes");
    }
    std::vector<float> silence(static_cast<std::size_t>(config.preEncoderDims));
    // The bytes are taken as floats in the machine's own byte order, with no conversion.
    std::memcpy(silence.data(), silenceEmbeddingBytes.data(), expected);
    // Must be read before the model is moved away below, after which this pointer may be null.
    placement_ = model->placement();
    diarizer_ = std::make_unique<pelnor::speech::Nemotron3Diarizer>(
        config, pelnor::speech::Nemotron3Models(config, std::move(model), std::move(silence),
                                                std::nullopt, 0));
    slots_ = config.numSpeakers;
    // A hundredth of a second: 16,000 samples a second give 160.
    samplesPerFrame_ = config.sampleRate / 100;
}

// Defined here, where the diarizer's type is complete; the header only declares it, and unique_ptr
// needs the full type to delete it.
NemotronTimeline::~NemotronTimeline() = default;

std::vector<float> NemotronTimeline::process(std::span<const float> samples) {
    diarizer_->appendAudio(samples);
    std::vector<float> out;
    // One call may yield no result or several; they are joined in the order given, and an empty
    // vector is a normal answer.
    for (const auto& result : diarizer_->processBufferedAudio()) {
        out.insert(out.end(), result.probabilities.begin(), result.probabilities.end());
    }
    return out;
}

void NemotronTimeline::reset() {
    diarizer_->reset();
}

} // namespace corvela
