/*
 * Loads the ONNX model and its side tables from disk or from the hub, and runs single chunks
 * through tensors that are allocated once. loadFromHub checks the release marker, downloads what
 * is absent, writes the marker and hands over to loadFrom, which checks the files and builds the
 * object. run gives the model the chunk, speaker cache and FIFO as separate inputs, while runSplit
 * projects and packs them itself for a split graph. Both then go through predict and readOutput.
 * They write into buffers_, which is held by shared pointer, so runs on the same buffers must not
 * overlap.
 */
#include "diarization/Nemotron3Models.h"

#include "diarization/Nemotron3Error.h"
#include "diarization/OnnxModelRunner.h"
#include "hub/common/AppLogger.h"
#include "hub/common/HubTask.h"
#include "hub/download/DownloadConfig.h"
#include "hub/download/RepositoryDownload.h"
#include "hub/models/ModelNames.h"
#include "hub/models/ModelsFolder.h"
#include "hub/models/Repo.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

namespace pelnor::speech {

namespace fs = std::filesystem;

namespace {

constexpr const char* silenceFile = "learnable_sil_emb.bin";
constexpr const char* projectionFile = "pre_encode_proj_t.bin";

// Built on first use, and only once even when several threads load at the same time.
const AppLogger& logger() {
    static const AppLogger instance("Nemotron3Models");
    return instance;
}

using SteadyClock = std::chrono::steady_clock;

// Also moves lap to now, so successive calls time back-to-back stages with no gap between them.
double secondsSince(SteadyClock::time_point& lap) {
    const auto now = SteadyClock::now();
    const double seconds = std::chrono::duration<double>(now - lap).count();
    lap = now;
    return seconds;
}

// Zeroes whatever the values do not cover, so nothing of the previous chunk stays in the reused
// tensor: 4 values in a tensor of 6 leave the last 2 at 0. Values beyond the tensor's size are
// dropped.
void fill(ModelTensor& tensor, std::span<const float> values) {
    const std::size_t n = std::min(values.size(), tensor.floats.size());
    std::copy_n(values.begin(), n, tensor.floats.begin());
    std::fill(tensor.floats.begin() + static_cast<std::ptrdiff_t>(n), tensor.floats.end(), 0.0F);
}

// nullopt means the file could not be opened or read; an empty file gives an empty vector, which
// the callers' size checks then reject.
std::optional<std::vector<char>> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

// Floats in the machine's byte order; a trailing partial float is dropped.
std::vector<float> floatsOf(const std::vector<char>& bytes) {
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

// Allocates an output tensor in the element type the model declares for that name, because the
// runner writes its results straight into it.
ModelTensor backing(const std::map<std::string, ModelTensor::ElementType>& declared,
                    const std::string& name, std::vector<std::int64_t> shape) {
    const auto found = declared.find(name);
    // Without a declaration the model's outputs are taken to be half floats.
    const auto type = found == declared.end() ? ModelTensor::ElementType::float16 : found->second;
    ModelTensor tensor = type == ModelTensor::ElementType::int32
                             ? ModelTensor::int32Zeros(std::move(shape))
                             : ModelTensor::zeros(std::move(shape));
    if (type == ModelTensor::ElementType::float16) {
        tensor.type = type;
        // halves takes its element count from floats, so floats may be emptied only after this.
        tensor.halves.assign(tensor.floats.size(), 0);
        tensor.floats = {};
    }
    return tensor;
}

// Writes under a temporary name and renames, so a half-written marker never appears under the
// final name. Failures are swallowed: with no marker, the next verifyWeightsRelease clears the
// folder and the files are downloaded again.
void writeMarker(const fs::path& folder) {
    const fs::path temporary =
        folder / (std::string(ModelNames::Nemotron3::weightsVersionFile) + ".tmp");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << Nemotron3Models::weightsReleaseTag << '\n';
        if (!out.flush()) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return;
        }
    }
    // The block above has closed the stream by now; some platforms refuse to rename a file that is
    // still open.
    std::error_code ignored;
    fs::rename(temporary, folder / ModelNames::Nemotron3::weightsVersionFile, ignored);
}

// writeMarker ends the tag with a newline, so the comparison in verifyWeightsRelease needs the
// trimmed text.
std::string trimmed(std::string text) {
    // Takes unsigned char because std::isspace is undefined for negative char values.
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && blank(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    std::size_t first = 0;
    while (first < text.size() && blank(static_cast<unsigned char>(text[first]))) {
        ++first;
    }
    return text.substr(first);
}

} // namespace

// Fixes every tensor shape from config, with a batch size of 1; later runs only overwrite the
// values. The config passed to run or runSplit must therefore have the same dimensions as this
// one.
Nemotron3Models::Nemotron3Models(const Nemotron3Config& config, std::shared_ptr<ModelRunner> model,
                                 std::vector<float> silenceEmbedding,
                                 std::optional<std::vector<float>> preEncodeProjection,
                                 double compilationDuration)
    : model_(std::move(model)), silenceEmbedding_(std::move(silenceEmbedding)),
      preEncodeProjection_(std::move(preEncodeProjection)),
      compilationDuration_(compilationDuration), buffers_(std::make_shared<Buffers>()) {
    const std::int64_t n = config.numSpeakers;
    const std::int64_t d = config.preEncoderDims;
    const std::int64_t p = config.packedFrames();
    auto& inputs = buffers_->inputs;
    inputs["chunk"] = ModelTensor::zeros({1, config.chunkMelFrames(), config.melFeatures});
    inputs["chunk_lengths"] = ModelTensor::int32Zeros({1});
    inputs["spkcache"] = ModelTensor::zeros({1, config.spkcacheLen, d});
    inputs["spkcache_lengths"] = ModelTensor::int32Zeros({1});
    inputs["fifo"] = ModelTensor::zeros({1, config.fifoLen, d});
    inputs["fifo_lengths"] = ModelTensor::int32Zeros({1});
    // Only a split configuration gets these three tensors; runSplit takes their absence as the
    // sign that it was called on the wrong kind of model.
    if (config.splitGraph) {
        buffers_->packed = ModelTensor::zeros({1, p, d});
        buffers_->attnBias = ModelTensor::zeros({1, 1, 1, p});
        buffers_->outputMask = ModelTensor::zeros({1, p, 1});
    }
    const auto declared = model_->outputTypes();
    auto& backings = buffers_->backings;
    backings["speaker_preds"] = backing(declared, "speaker_preds", {1, p, n});
    // The fine predictions have upsampleFactor rows for each packed frame, so they too span cache,
    // FIFO and chunk, not just the chunk.
    backings["speaker_preds_10ms"] =
        backing(declared, "speaker_preds_10ms", {1, p * config.upsampleFactor, n});
    // A split graph needs no buffer for the embeddings, since runSplit computes them itself.
    if (!config.splitGraph) {
        backings["chunk_pre_encode_embs"] =
            backing(declared, "chunk_pre_encode_embs", {1, config.chunkEncFrames(), d});
    }
}

// Expects the model beside the side tables. In the hub layout it lies in a subfolder instead,
// which is why loadFrom takes two paths.
Nemotron3Models Nemotron3Models::load(const Nemotron3Config& config, const fs::path& directory,
                                      ModelPlacement placement) {
    return loadFrom(config, directory / config.modelFileName, directory, placement);
}

Nemotron3Models Nemotron3Models::loadFrom(const Nemotron3Config& config, const fs::path& modelPath,
                                          const fs::path& directory, ModelPlacement placement) {
    const auto start = SteadyClock::now();
    if (!fs::is_regular_file(modelPath)) {
        throw Nemotron3Error(Nemotron3Error::Kind::modelLoadFailed,
                             config.modelFileName + " not found at " +
                                 modelPath.parent_path().string());
    }
    std::shared_ptr<ModelRunner> runner;
    try {
        runner = std::make_shared<OnnxModelRunner>(modelPath, placement);
    } catch (const std::exception& error) {
        // Runner errors are rethrown as Nemotron3Error, so callers see the same type as for a
        // missing file.
        throw Nemotron3Error(Nemotron3Error::Kind::modelLoadFailed, error.what());
    }
    const auto silenceBytes = readFile(directory / silenceFile);
    if (!silenceBytes) {
        throw Nemotron3Error(Nemotron3Error::Kind::modelLoadFailed,
                             std::string("Missing ") + silenceFile + " in " + directory.string());
    }
    auto silence = floatsOf(*silenceBytes);
    // The size is checked here so that a table of another width is refused at load time instead of
    // reaching the speaker state updates.
    if (std::cmp_not_equal(silence.size(), config.preEncoderDims)) {
        throw Nemotron3Error(Nemotron3Error::Kind::modelLoadFailed,
                             std::string(silenceFile) + " has " + std::to_string(silence.size()) +
                                 " floats, expected " + std::to_string(config.preEncoderDims));
    }
    std::optional<std::vector<float>> projection;
    if (config.splitGraph) {
        // Compared in bytes, so a partial trailing float is refused too. The 1024 rows of 512
        // floats named in the message take 2,097,152 bytes. The leading cast makes the whole
        // product std::size_t.
        const auto expected = static_cast<std::size_t>(config.subsamplingFactor) *
                              config.melFeatures * config.preEncoderDims * sizeof(float);
        const auto bytes = readFile(directory / projectionFile);
        if (!bytes || bytes->size() != expected) {
            throw Nemotron3Error(Nemotron3Error::Kind::modelLoadFailed,
                                 std::string("Split-graph mode requires ") + projectionFile +
                                     " ([1024,512] fp32) in " + directory.string());
        }
        projection = floatsOf(*bytes);
    }
    const double duration = std::chrono::duration<double>(SteadyClock::now() - start).count();
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", duration);
    logger().info(std::string("Loaded Nemotron 3 diarization model in ") + text + "s");
    return Nemotron3Models(config, std::move(runner), std::move(silence), std::move(projection),
                           duration);
}

fs::path Nemotron3Models::repositoryFolder(const fs::path& root) {
    return root / Repo::nemotron3Diarization.folderName();
}

// Deletes the whole folder unless its marker holds the current tag; a marker that is missing or
// unreadable counts as another release. Model variants and side tables share this folder, so files
// of two releases never mix.
void Nemotron3Models::verifyWeightsRelease(const fs::path& folder) {
    // symlink_status does not follow links, so a dangling link counts as present and is removed
    // below; remove_all deletes a link itself, not its target.
    if (!fs::exists(fs::symlink_status(folder))) {
        return;
    }
    const auto bytes = readFile(folder / ModelNames::Nemotron3::weightsVersionFile);
    const std::string found = bytes ? trimmed(std::string(bytes->begin(), bytes->end())) : "";
    if (bytes && found == weightsReleaseTag) {
        return;
    }
    logger().info("Cached Nemotron 3 models are from " + (bytes ? found : "an earlier release") +
                  "; replacing with " + std::string(weightsReleaseTag) + ".");
    fs::remove_all(folder);
}

Future<Nemotron3Models, SpeechError>
Nemotron3Models::loadFromHub(Nemotron3Config config, std::optional<fs::path> cacheDirectory,
                             ModelPlacement placement, ProgressHandler progressHandler,
                             std::shared_ptr<CancellationToken> cancellation) {
    // The arguments are captured by value, so the task does not depend on the caller's variables
    // staying alive.
    return runBlocking(std::move(cancellation), [=] {
        const fs::path root = cacheDirectory.value_or(ModelsFolder::defaultModelsDirectory());
        const fs::path folder = repositoryFolder(root);
        const Repo repo = Repo::nemotron3Diarization;
        // Must come before the file checks below: stale files would otherwise pass as present, and
        // writeMarker would then label them as the current release.
        verifyWeightsRelease(folder);
        std::set<std::string> required{silenceFile};
        if (config.splitGraph) {
            required.insert(projectionFile);
        }
        const fs::path modelPath = folder / config.hubSubdirectory() / config.modelFileName;
        const std::string modelEntry = config.hubSubdirectory() + "/" + config.modelFileName;
        if (!fs::is_regular_file(modelPath)) {
            logger().info("Downloading " + modelEntry + " from " + repo.remotePath() + "...");
            // The model folder holds the files of every variant; only this one is fetched.
            DownloadUtils::downloadRepo(
                repo, config.hubSubdirectory(), folder, DownloadConfig::defaultConfig,
                progressHandler, [modelEntry](const std::string& path) {
                    // True means skip. The entry itself and its parent folders pass, so the walk
                    // can reach it: for "a/b.onnx", both "a" and "a/b.onnx" give false and
                    // "a/c.onnx" gives true. The added slash keeps a name that is merely a prefix,
                    // such as "a/b", from passing as a parent.
                    return path != modelEntry && !modelEntry.starts_with(path + "/");
                });
        }
        std::set<std::string> missing;
        for (const auto& name : required) {
            if (!fs::is_regular_file(folder / name)) {
                missing.insert(name);
            }
        }
        if (!missing.empty()) {
            // Fetches just the absent side tables from the repository root. The handler is empty,
            // so progressHandler hears only about the model download.
            DownloadUtils::downloadRepo(
                repo, "", folder, DownloadConfig::defaultConfig, {},
                [missing](const std::string& path) { return !missing.contains(path); });
        }
        // An exception from either download skips this line, so a partly filled new folder stays
        // unmarked and is cleared next time. It comes before loadFrom so that a failed load does
        // not cost the files already downloaded.
        writeMarker(folder);
        return loadFrom(config, modelPath, folder, placement);
    });
}

// The tensors have fixed sizes, so the length inputs tell the model how many frames are real. The
// lengths in state must match what its vectors hold and stay within spkcacheLen and fifoLen,
// because fill cuts excess values while the lengths are passed on unchanged.
Nemotron3Models::Output Nemotron3Models::run(std::span<const float> chunk, int chunkLength,
                                             const Nemotron3StreamingState& state,
                                             const Nemotron3Config& config) {
    auto lap = SteadyClock::now();
    Output output;
    auto& inputs = buffers_->inputs;
    fill(inputs.at("chunk"), chunk);
    fill(inputs.at("spkcache"), state.spkcache);
    fill(inputs.at("fifo"), state.fifo);
    inputs.at("chunk_lengths").ints[0] = chunkLength;
    inputs.at("spkcache_lengths").ints[0] = state.spkcacheLength;
    inputs.at("fifo_lengths").ints[0] = state.fifoLength;
    output.inputPrepSeconds = secondsSince(lap);
    const auto outputs = predict(inputs);
    output.predictSeconds = secondsSince(lap);
    output.predictions = readOutput(outputs, "speaker_preds");
    output.highResPredictions = readOutput(outputs, "speaker_preds_10ms");
    output.chunkEmbeddings = readOutput(outputs, "chunk_pre_encode_embs");
    const int s = config.subsamplingFactor;
    // Rounds up, so a partly filled encoder frame still counts: with a factor of 8, 8 log-mel
    // frames give 1, 9 give 2 and 0 gives 0.
    output.chunkLength = (chunkLength + s - 1) / s;
    output.readbackSeconds = secondsSince(lap);
    return output;
}

// Does the pre-encoding on the CPU, then lays cache, FIFO and chunk embeddings end to end in one
// tensor, with a bias and a mask marking the real rows. The outputs have the same form as those of
// run.
Nemotron3Models::Output Nemotron3Models::runSplit(std::span<const float> chunk, int chunkLength,
                                                  const Nemotron3StreamingState& state,
                                                  const Nemotron3Config& config) {
    auto& buffers = *buffers_;
    if (!buffers.packed || !buffers.attnBias || !buffers.outputMask || !preEncodeProjection_) {
        throw Nemotron3Error(Nemotron3Error::Kind::invalidState,
                             "runSplit called on a non-split configuration");
    }
    auto lap = SteadyClock::now();
    Output output;
    const int c = config.chunkEncFrames();
    const int d = config.preEncoderDims;
    const int s = config.subsamplingFactor;
    const int rowWidth = s * config.melFeatures;
    const auto& projection = *preEncodeProjection_;
    // Row j of the chunk is encoder frame j's S log-mel frames; times the projection.
    std::vector<float> embeddings(static_cast<std::size_t>(c) * d, 0.0F);
    for (int j = 0; j < c; ++j) {
        float* out = embeddings.data() + static_cast<std::size_t>(j) * d;
        for (int k = 0; k < rowWidth; ++k) {
            const std::size_t at = static_cast<std::size_t>(j) * rowWidth + k;
            // A chunk shorter than the full layout reads as zeros past its end.
            const float x = at < chunk.size() ? chunk[at] : 0.0F;
            // A zero adds nothing to the sum, so skipping it saves a pass over d values; padding
            // frames cost almost nothing this way.
            if (x == 0.0F) {
                continue;
            }
            const float* row = projection.data() + static_cast<std::size_t>(k) * d;
            for (int i = 0; i < d; ++i) {
                out[i] += x * row[i];
            }
        }
    }
    // Clamped to c because the copy below takes v rows from embeddings, which holds exactly c.
    const int v = std::clamp((chunkLength + s - 1) / s, 0, c);
    auto& packed = buffers.packed->floats;
    std::fill(packed.begin(), packed.end(), 0.0F);
    const std::size_t cacheValues = static_cast<std::size_t>(state.spkcacheLength) * d;
    const std::size_t fifoValues = static_cast<std::size_t>(state.fifoLength) * d;
    // Each copy starts where the last one ended, so no gap separates the parts: with 3 cache, 2
    // FIFO and 2 chunk frames, they fill rows 0-2, 3-4 and 5-6, and m is 7. The copies are
    // unchecked, so the three lengths together must not exceed the packed frame count.
    auto at = std::copy_n(state.spkcache.begin(), cacheValues, packed.begin());
    at = std::copy_n(state.fifo.begin(), fifoValues, at);
    std::copy_n(embeddings.begin(), static_cast<std::size_t>(v) * d, at);
    const int m = state.spkcacheLength + state.fifoLength + v;
    auto& bias = buffers.attnBias->floats;
    auto& mask = buffers.outputMask->floats;
    // Both tensors hold one value per packed frame, so one index serves both. With m = 7, rows 0
    // to 6 get bias 0 and mask 1, and the rows after them get -30000 and 0.
    for (std::size_t i = 0; i < bias.size(); ++i) {
        const bool real = std::cmp_less(i, m);
        bias[i] = real ? 0.0F : -30000.0F;
        mask[i] = real ? 1.0F : 0.0F;
    }
    // The map holds copies, so it has to be built after the three tensors are filled.
    ModelRunner::Tensors inputs{{"packed", *buffers.packed},
                                {"attn_bias", *buffers.attnBias},
                                {"output_mask", *buffers.outputMask}};
    output.inputPrepSeconds = secondsSince(lap);
    const auto outputs = predict(inputs);
    output.predictSeconds = secondsSince(lap);
    output.predictions = readOutput(outputs, "speaker_preds");
    output.highResPredictions = readOutput(outputs, "speaker_preds_10ms");
    // All c rows are handed over, including those past the real audio; chunkLength tells how many
    // count.
    output.chunkEmbeddings = std::move(embeddings);
    output.chunkLength = v;
    output.readbackSeconds = secondsSince(lap);
    return output;
}

// Lets the runner write into the preallocated tensors where it can. The first exception switches
// them off in the shared buffers and repeats the same inputs through run, so later calls go
// straight there. An error that is not about the buffers also takes this path and leaves through
// the second attempt. predictSeconds covers both attempts.
ModelRunner::Tensors Nemotron3Models::predict(const ModelRunner::Tensors& inputs) {
    auto& buffers = *buffers_;
    if (buffers.useBackings && !buffers.backings.empty()) {
        try {
            return model_->runInto(inputs, buffers.backings);
        } catch (const std::exception& error) {
            logger().warning(std::string("Output backings rejected (") + error.what() +
                             "); retrying without them");
            buffers.useBackings = false;
        }
    }
    return model_->run(inputs);
}

// Prefers a tensor the runner returned under this name and falls back to the preallocated one.
// toFloats hides the element type, so callers get floats from half-float outputs as well.
std::vector<float> Nemotron3Models::readOutput(const ModelRunner::Tensors& outputs,
                                               const std::string& name) {
    if (const auto found = outputs.find(name); found != outputs.end()) {
        return found->second.toFloats();
    }
    // The buffer holds this chunk's values only while the runner writes into it.
    if (buffers_->useBackings) {
        if (const auto found = buffers_->backings.find(name); found != buffers_->backings.end()) {
            return found->second.toFloats();
        }
    }
    // An absent output is an error, not an empty vector, so the state is never updated from
    // missing predictions.
    throw Nemotron3Error(Nemotron3Error::Kind::inferenceFailed, "Missing " + name + " output");
}

} // namespace pelnor::speech
