#pragma once

#include "diarization/ModelRunner.h"
#include "hub/common/AppLogger.h"
#include "hub/common/SpeechError.h"
#include "hub/download/DownloadProgress.h"
#include "hub/models/ModelPlacement.h"
#include "hub/models/SortformerConfig.h"
#include "runtime/CancellationToken.h"
#include "runtime/Future.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace pelnor::speech {

// The loaded Sortformer network with its six input tensors, made once from the config and
// refilled for every chunk. One call returns the chunk's pre-encoder embeddings and the
// speaker probabilities of the cache, FIFO and chunk frames. A value: copies share the model
// and the inputs, so one record (with its copies) serves one inference at a time; the
// diarizer calls it under its own lock.
class SortformerModels {
public:
    // The sizes the model file declares in its metadata.
    struct EmbeddedConfig {
        int chunkLen = 0;
        int chunkLeftContext = 0;
        int chunkRightContext = 0;
        int fifoLen = 0;
        int spkcacheLen = 0;
        bool operator==(const EmbeddedConfig&) const = default;
    };

    struct MainModelOutput {
        std::vector<float> predictions;     // cache, FIFO, then chunk frames; numSpeakers each
        std::vector<float> chunkEmbeddings; // preEncoderDims per frame
        int chunkLength = 0;                // valid embedding frames
    };

    // Around a model loaded elsewhere.
    SortformerModels(const SortformerConfig& config, std::shared_ptr<ModelRunner> main,
                     double compilationDuration);

    // Loads a local ONNX file where `placement` asks (the placement it got is logged). Throws
    // SortformerError modelLoadFailed with the runtime's message. Blocks.
    [[nodiscard]] static SortformerModels
    load(const SortformerConfig& config, const std::filesystem::path& mainModelPath,
         ModelPlacement placement = ModelPlacement::accelerator);

    // Through the model hub: fetches the config's variant at its precision (with the rest of
    // a complete copy of the repository) into `cacheDirectory` (or the default models folder)
    // and loads it. Fails with SortformerError modelLoadFailed for a config without a variant
    // (before any download) or a model the hub did not return, and with the hub's errors as
    // they are. Runs on the blocking pool.
    [[nodiscard]] static Future<SortformerModels, SpeechError>
    loadFromHub(SortformerConfig config, std::optional<std::filesystem::path> cacheDirectory = {},
                ModelPlacement placement = ModelPlacement::accelerator,
                ProgressHandler progressHandler = {},
                std::shared_ptr<CancellationToken> cancellation = {});

    double compilationDuration() const { return compilationDuration_; }
    // Absent when the metadata lacks one of the five sizes or one does not parse.
    std::optional<EmbeddedConfig> embeddedConfig() const;
    // Logs one error line when the embedded sizes differ from the config's; never throws.
    void validateEmbeddedConfig(const SortformerConfig& config) const;

    // One inference. Inputs longer than their tensor are cut, shorter ones leave zeros; the
    // lengths go in as given. Throws the runner's error, or SortformerError inferenceFailed
    // when an output is missing.
    [[nodiscard]] MainModelOutput runMainModel(std::span<const float> chunk, int chunkLength,
                                               std::span<const float> spkcache, int spkcacheLength,
                                               std::span<const float> fifo, int fifoLength) const;

private:
    std::shared_ptr<ModelRunner> main_;
    double compilationDuration_;
    std::shared_ptr<ModelRunner::Tensors> inputs_;
};

} // namespace pelnor::speech
