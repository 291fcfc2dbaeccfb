#pragma once

#include "diarization/ModelRunner.h"
#include "diarization/Nemotron3Config.h"
#include "diarization/Nemotron3StreamingState.h"
#include "hub/common/SpeechError.h"
#include "hub/download/DownloadProgress.h"
#include "hub/models/ModelPlacement.h"
#include "runtime/CancellationToken.h"
#include "runtime/Future.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace pelnor::speech {

// The loaded Nemotron 3 diarization model with its silence embedding, the split graph's
// pre-encode projection, and the input tensors and output buffers made once from the config
// and reused for every chunk. A value: copies share the model, the tensors and the output
// buffers, so one value (with its copies) serves one prediction at a time; the diarizer's
// caller serializes its calls. The first prediction that the runner refuses with the output
// buffers logs a warning and retries without them, and every later one goes without.
class Nemotron3Models {
public:
    // One chunk's model output. `predictions` has numSpeakers values per encoder frame of the
    // packed sequence (cache frames in use, FIFO frames in use, chunk frames), and
    // `highResPredictions` the same per 10 ms frame; `chunkEmbeddings` holds the chunk's
    // chunkEncFrames frames of preEncoderDims values; `chunkLength` is its valid encoder frames.
    struct Output {
        std::vector<float> predictions;
        std::vector<float> highResPredictions;
        std::vector<float> chunkEmbeddings;
        int chunkLength = 0;
        double inputPrepSeconds = 0;
        double predictSeconds = 0;
        double readbackSeconds = 0;
    };

    // The marker a repository folder holds once a complete fetch of this release is in it.
    static constexpr std::string_view weightsReleaseTag = "ga-2026-09-23";

    // Around a model loaded elsewhere. Neither the model nor the embedding is compared with
    // the config: the caller makes sure the model has the inputs and outputs of the config's
    // graph and the embedding preEncoderDims values.
    Nemotron3Models(const Nemotron3Config& config, std::shared_ptr<ModelRunner> model,
                    std::vector<float> silenceEmbedding,
                    std::optional<std::vector<float>> preEncodeProjection,
                    double compilationDuration);

    // Loads config.modelFileName, "learnable_sil_emb.bin" and, for the split graph,
    // "pre_encode_proj_t.bin" from `directory`. Throws Nemotron3Error modelLoadFailed for a
    // missing or refused model file and for missing or mis-sized side files. Blocks.
    [[nodiscard]] static Nemotron3Models
    load(const Nemotron3Config& config, const std::filesystem::path& directory,
         ModelPlacement placement = ModelPlacement::accelerator);

    // Loads from the repository folder "nemotron-3-diarization" under `cacheDirectory` (or
    // the default models folder), fetching what is missing through the model hub first: a
    // folder without the current release marker is removed, then the model and the side files
    // are downloaded, the marker is written and the files are loaded. Progress reports the
    // model's download only. Fails with the hub's errors, file-system errors and
    // Nemotron3Error; runs on the blocking pool.
    [[nodiscard]] static Future<Nemotron3Models, SpeechError>
    loadFromHub(Nemotron3Config config, std::optional<std::filesystem::path> cacheDirectory = {},
                ModelPlacement placement = ModelPlacement::accelerator,
                ProgressHandler progressHandler = {},
                std::shared_ptr<CancellationToken> cancellation = {});

    // The repository folder under a models root.
    static std::filesystem::path repositoryFolder(const std::filesystem::path& root);

    // Removes `folder` unless its marker holds the current release tag; a missing folder is
    // left alone. Throws the removal's file-system error.
    static void verifyWeightsRelease(const std::filesystem::path& folder);

    const std::vector<float>& silenceEmbedding() const { return silenceEmbedding_; }
    const std::optional<std::vector<float>>& preEncodeProjection() const {
        return preEncodeProjection_;
    }
    double compilationDuration() const { return compilationDuration_; }
    bool isSplitGraph() const { return buffers_->packed.has_value(); }

    // One single-graph prediction: the chunk's log-mel frames (cut or zero-padded to the chunk
    // tensor) with its length in log-mel frames, and the state's cache and FIFO. Throws the
    // runner's error, or Nemotron3Error inferenceFailed when an output is missing.
    [[nodiscard]] Output run(std::span<const float> chunk, int chunkLength,
                             const Nemotron3StreamingState& state, const Nemotron3Config& config);
    // One split-graph prediction: the projection turns the chunk into embeddings, and the
    // model reads the packed cache, FIFO and chunk frames. Throws Nemotron3Error invalidState
    // on models without the split tensors, and as run().
    [[nodiscard]] Output runSplit(std::span<const float> chunk, int chunkLength,
                                  const Nemotron3StreamingState& state,
                                  const Nemotron3Config& config);

private:
    struct Buffers {
        ModelRunner::Tensors inputs;
        std::optional<ModelTensor> packed;
        std::optional<ModelTensor> attnBias;
        std::optional<ModelTensor> outputMask;
        ModelRunner::Tensors backings;
        bool useBackings = true;
    };

    static Nemotron3Models loadFrom(const Nemotron3Config& config,
                                    const std::filesystem::path& modelPath,
                                    const std::filesystem::path& directory,
                                    ModelPlacement placement);
    ModelRunner::Tensors predict(const ModelRunner::Tensors& inputs);
    std::vector<float> readOutput(const ModelRunner::Tensors& outputs, const std::string& name);

    std::shared_ptr<ModelRunner> model_;
    std::vector<float> silenceEmbedding_;
    std::optional<std::vector<float>> preEncodeProjection_;
    double compilationDuration_;
    std::shared_ptr<Buffers> buffers_;
};

} // namespace pelnor::speech
