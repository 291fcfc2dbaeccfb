/*
 * Wraps the Sortformer network for the diarizer: it loads the model, checks it against the config
 * and runs one inference per call. load() and loadFromHub() both end in the constructor, which
 * sizes the six input tensors from the config. runMainModel() refills those tensors, runs the
 * model and copies its outputs into plain vectors, so nothing in the result refers to the runner's
 * memory. Objects copied from one another share the tensors, so their calls must not overlap.
 * validateEmbeddedConfig() is a separate step that neither loader calls.
 */
#include "diarization/SortformerModels.h"

#include "diarization/OnnxModelRunner.h"
#include "diarization/SortformerError.h"
#include "hub/common/HubTask.h"
#include "hub/download/DownloadConfig.h"
#include "hub/models/ModelLoading.h"
#include "hub/models/ModelNames.h"
#include "hub/models/ModelsFolder.h"
#include "hub/models/Repo.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>

namespace pelnor::speech {

namespace {

// Built on first use, so it does not depend on the order in which other static objects are
// initialized.
const AppLogger& logger() {
    static const AppLogger instance("SortformerModels");
    return instance;
}

// The tail is zeroed because the tensors are reused: 6 values in a 10-float tensor overwrite the
// first 6 and clear the last 4, which would otherwise still hold data from the previous chunk.
void fill(ModelTensor& tensor, std::span<const float> values) {
    const std::size_t n = std::min(values.size(), tensor.floats.size());
    std::copy_n(values.begin(), n, tensor.floats.begin());
    std::fill(tensor.floats.begin() + static_cast<std::ptrdiff_t>(n), tensor.floats.end(), 0.0F);
}

// Accepts a value only when the whole text is one number that fits an int: "12" and "+12" give 12,
// while "12ms", " 12", an empty string or an overflowing number give nothing.
std::optional<int> parseInt(const std::map<std::string, std::string>& metadata,
                            const std::string& key) {
    const auto found = metadata.find(key);
    if (found == metadata.end()) {
        return std::nullopt;
    }
    std::string_view text = found->second;
    // One sign at most: "+-5" is not a number.
    if (text.starts_with('+')) {
        // std::from_chars takes a leading minus but no plus, so the plus is removed by hand.
        text.remove_prefix(1);
        if (text.starts_with('-')) {
            return std::nullopt;
        }
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check rejects trailing characters, which std::from_chars would otherwise leave
    // unread without an error.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// The first of the names present as floats (float16 accepted only where allowed).
const ModelTensor* findFloats(const ModelRunner::Tensors& outputs,
                              std::initializer_list<const char*> names) {
    // The order of the names is the order of preference. A name that is present with another
    // element type is passed over, and the next one is tried. The pointer returned points into
    // `outputs`, so it must not outlive that map.
    for (const char* name : names) {
        const auto found = outputs.find(name);
        if (found != outputs.end() && found->second.type == ModelTensor::ElementType::float32) {
            return &found->second;
        }
    }
    return nullptr;
}

} // namespace

// The float tensors have the shape {1, frames, values per frame} and keep it for every run; the
// actual frame counts travel in the three int32 tensors. runMainModel looks up the same six names,
// so a name changed here must change there too.
SortformerModels::SortformerModels(const SortformerConfig& config,
                                   std::shared_ptr<ModelRunner> main, double compilationDuration)
    : main_(std::move(main)), compilationDuration_(compilationDuration),
      inputs_(std::make_shared<ModelRunner::Tensors>()) {
    auto& inputs = *inputs_;
    inputs["chunk"] = ModelTensor::zeros({1, config.chunkMelFrames(), config.melFeatures});
    inputs["fifo"] = ModelTensor::zeros({1, config.fifoLen, config.preEncoderDims});
    inputs["spkcache"] = ModelTensor::zeros({1, config.spkcacheLen, config.preEncoderDims});
    inputs["chunk_lengths"] = ModelTensor::int32Zeros({1});
    inputs["fifo_lengths"] = ModelTensor::int32Zeros({1});
    inputs["spkcache_lengths"] = ModelTensor::int32Zeros({1});
}

SortformerModels SortformerModels::load(const SortformerConfig& config,
                                        const std::filesystem::path& mainModelPath,
                                        ModelPlacement placement) {
    logger().info("Loading Sortformer models from local paths (combined pipeline mode)");
    const auto start = std::chrono::steady_clock::now();
    // Creating the runtime's session is where the graph gets optimized for this machine.
    logger().info("Compiling main model...");
    std::shared_ptr<ModelRunner> runner;
    try {
        // Whatever standard exception the runner throws becomes a SortformerError, so callers
        // handle one error type and still get the original message.
        runner = std::make_shared<OnnxModelRunner>(mainModelPath, placement);
    } catch (const std::exception& error) {
        throw SortformerError(SortformerError::Kind::modelLoadFailed, error.what());
    }
    logger().info("Loaded main Sortformer model (placement=" +
                  std::string(placementName(runner->placement())) + ")");
    // The steady clock is not moved by changes to the system time, so the duration cannot come out
    // negative.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    logger().info(std::string("Models loaded in ") + text + "s");
    return SortformerModels(config, std::move(runner), seconds);
}

Future<SortformerModels, SpeechError>
SortformerModels::loadFromHub(SortformerConfig config,
                              std::optional<std::filesystem::path> cacheDirectory,
                              ModelPlacement placement, ProgressHandler progressHandler,
                              std::shared_ptr<CancellationToken> cancellation) {
    // The lambda captures copies because it may still be running after the caller's arguments are
    // gone.
    return runBlocking(std::move(cancellation), [=] {
        logger().info("Loading Sortformer models from the model hub...");
        const auto start = std::chrono::steady_clock::now();
        const auto folder = cacheDirectory.value_or(ModelsFolder::defaultModelsDirectory());
        // The file name follows from the config, and a config without one stops here, before any
        // network or disk work.
        const auto fileName = ModelNames::Sortformer::bundle(config);
        if (!fileName) {
            throw SortformerError(SortformerError::Kind::modelLoadFailed,
                                  "Unsupported Sortformer configuration");
        }
        logger().info("Downloading Sortformer models from the model hub from bundle: " + *fileName +
                      "...");
        auto models =
            ModelHub::loadModelsNow(Repo::sortformer, {*fileName}, folder, placement, *fileName,
                                    DownloadConfig::defaultConfig, progressHandler);
        const auto found = models.find(*fileName);
        // A missing entry and a null model are treated alike, since the runner built below needs a
        // real model.
        if (found == models.end() || !found->second) {
            throw SortformerError(SortformerError::Kind::modelLoadFailed,
                                  "Failed to load Sortformer models from the model hub");
        }
        // The clock started before the hub call, so compilationDuration() includes any download
        // here, whereas after load() it covers only opening the local file.
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", seconds);
        logger().info(std::string("Sortformer models loaded from the model hub in ") + text + "s");
        return SortformerModels(config, std::make_shared<OnnxModelRunner>(found->second), seconds);
    });
}

std::optional<SortformerModels::EmbeddedConfig> SortformerModels::embeddedConfig() const {
    const auto metadata = main_->metadata();
    const auto chunkLen = parseInt(metadata, "chunk_len");
    const auto left = parseInt(metadata, "chunk_left_context");
    const auto right = parseInt(metadata, "chunk_right_context");
    const auto fifo = parseInt(metadata, "fifo_len");
    const auto cache = parseInt(metadata, "spkcache_len");
    // All or nothing: with four sizes present and one missing, the result is empty, so no caller
    // compares against a half-filled record.
    if (!chunkLen || !left || !right || !fifo || !cache) {
        return std::nullopt;
    }
    return EmbeddedConfig{*chunkLen, *left, *right, *fifo, *cache};
}

void SortformerModels::validateEmbeddedConfig(const SortformerConfig& config) const {
    const auto embedded = embeddedConfig();
    // A model that declares no usable sizes cannot be compared, so it passes without a log line.
    if (!embedded) {
        return;
    }
    // Same field order as EmbeddedConfig, because the initializer is positional. All five are
    // ints, so a swapped pair would compile and report false mismatches.
    const EmbeddedConfig own{config.chunkLen, config.chunkLeftContext, config.chunkRightContext,
                             config.fifoLen, config.spkcacheLen};
    if (*embedded == own) {
        return;
    }
    auto sizes = [](const EmbeddedConfig& c) {
        return "chunkLen=" + std::to_string(c.chunkLen) +
               ", leftCtx=" + std::to_string(c.chunkLeftContext) +
               ", rightCtx=" + std::to_string(c.chunkRightContext) +
               ", fifoLen=" + std::to_string(c.fifoLen) +
               ", spkcacheLen=" + std::to_string(c.spkcacheLen);
    };
    // A logger of its own, so the line appears under the pipeline's name and not under
    // SortformerModels.
    static const AppLogger pipeline("SortformerDiarizerPipeline");
    pipeline.error("Sortformer config mismatch — diarizer config does not match the loaded "
                   "model. This produces incorrect and much slower diarization. diarizer(" +
                   sizes(own) + ") vs model(" + sizes(*embedded) +
                   "). Construct SortformerDiarizer with the SortformerConfig matching the "
                   "model variant.");
}

SortformerModels::MainModelOutput
SortformerModels::runMainModel(std::span<const float> chunk, int chunkLength,
                               std::span<const float> spkcache, int spkcacheLength,
                               std::span<const float> fifo, int fifoLength) const {
    // The method is const, yet it writes here: the constness covers the pointer and not the
    // tensors behind it. All six are set before the run, so no value from an earlier chunk reaches
    // the model.
    auto& inputs = *inputs_;
    fill(inputs.at("chunk"), chunk);
    fill(inputs.at("fifo"), fifo);
    fill(inputs.at("spkcache"), spkcache);
    inputs.at("chunk_lengths").ints[0] = chunkLength;
    inputs.at("fifo_lengths").ints[0] = fifoLength;
    inputs.at("spkcache_lengths").ints[0] = spkcacheLength;

    const auto outputs = main_->run(inputs);
    MainModelOutput result;
    // Model files may name an output with or without the "_out" suffix; the suffixed name wins
    // when both are present.
    const auto* preds = findFloats(outputs, {"speaker_preds_out", "speaker_preds"});
    if (preds == nullptr) {
        throw SortformerError(SortformerError::Kind::inferenceFailed,
                              "Missing speaker_preds or speaker_preds_out");
    }
    result.predictions = preds->floats;

    const ModelTensor* lengths = nullptr;
    for (const char* name : {"chunk_pre_encoder_lengths_out", "chunk_pre_encoder_lengths"}) {
        const auto found = outputs.find(name);
        // The element type and the size are checked here because ints[0] is read below without
        // another test.
        if (found != outputs.end() && found->second.type == ModelTensor::ElementType::int32 &&
            !found->second.ints.empty()) {
            lengths = &found->second;
            break;
        }
    }
    if (lengths == nullptr) {
        throw SortformerError(SortformerError::Kind::inferenceFailed,
                              "Missing chunk_pre_encoder_lengths or chunk_pre_encoder_lengths_out");
    }
    result.chunkLength = lengths->ints[0];

    // A float32 tensor under either name is tried first. Half precision is accepted only under the
    // suffixed name and widened to float, so callers see one format. Predictions have no such path
    // and must be float32.
    if (const auto* embs =
            findFloats(outputs, {"chunk_pre_encoder_embs_out", "chunk_pre_encoder_embs"})) {
        result.chunkEmbeddings = embs->floats;
    } else if (const auto found = outputs.find("chunk_pre_encoder_embs_out");
               found != outputs.end() && found->second.type == ModelTensor::ElementType::float16) {
        result.chunkEmbeddings = found->second.toFloats();
    } else {
        throw SortformerError(SortformerError::Kind::inferenceFailed,
                              "Missing chunk_pre_encoder_embs_out");
    }
    return result;
}

} // namespace pelnor::speech
