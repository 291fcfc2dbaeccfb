#pragma once

#include "hub/arrays/TensorMap.h"
#include "hub/arrays/ZeroCopyTensorMap.h"
#include "hub/common/SpeechError.h"
#include "hub/models/ModelPlacement.h"
#include "runtime/CancellationToken.h"
#include "runtime/Future.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelnor::speech {

// A failure of ONNX Runtime to load or run a model; what() carries the runtime's message.
class OnnxModelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One model file loaded into an ONNX Runtime session: the one wrapper of the runtime in the
// program (the diarizers' ModelRunner and the voice embedder run on it too). The runtime's
// process-wide environment lives here, and its first session is built with standard error
// silenced. Each session runs on one thread of its own, so that the models of a meeting leave
// the processor to the recognizer. The session is owned here and released with the last
// reference. predict() may be called from several threads at once.
class OnnxModel : public std::enable_shared_from_this<OnnxModel> {
public:
    // Loads the model where it is asked to run (see ModelPlacement); throws OnnxModelError when
    // the runtime refuses the file.
    static std::shared_ptr<OnnxModel> load(const std::filesystem::path& file,
                                           ModelPlacement placement = ModelPlacement::accelerator);
    ~OnnxModel();

    // Where the session runs: the accelerator only when one was asked for and the runtime
    // lists one.
    ModelPlacement placement() const { return placement_; }

    const std::vector<std::string>& inputNames() const { return inputNames_; }
    const std::vector<std::string>& outputNames() const { return outputNames_; }
    // The model's custom metadata (producer-written key/value pairs).
    const std::map<std::string, std::string>& metadata() const { return metadata_; }
    // The element type of each tensor output that an array can receive in place, as a backing
    // (int64 outputs, which come back as narrowed copies, are not listed).
    const std::map<std::string, TensorType>& outputTypes() const { return outputTypes_; }
    // The declared shape of an input (-1 for a symbolic dimension), or none when the model
    // has no tensor input of that name.
    std::optional<std::vector<std::int64_t>> inputShape(const std::string& name) const;

    // Runs the model on the named inputs (float16, float32, float64 or int32 arrays; strided
    // arrays are packed densely first) and hands back its outputs without copying them (int64
    // outputs are narrowed to int32 copies). The outputs named in `outputBackings` are written
    // into those dense arrays, which must have the model's shape and element type, and are
    // left out of the result. Throws OnnxModelError for a missing input, a backing of an output
    // the model lacks, an unsupported type or a failed run.
    std::shared_ptr<ZeroCopyTensorMap>
    predict(const TensorMap& inputs,
            const std::map<std::string, Tensor>& outputBackings = {}) const;

    // predict() on the blocking pool.
    Future<std::shared_ptr<ZeroCopyTensorMap>, SpeechError>
    predictInBackground(std::shared_ptr<const TensorMap> inputs,
                        std::shared_ptr<CancellationToken> cancellation = {}) const;

private:
    struct Session;
    OnnxModel(std::unique_ptr<Session> session, ModelPlacement placement);

    std::unique_ptr<Session> session_;
    ModelPlacement placement_;
    std::vector<std::string> inputNames_;
    std::vector<std::string> outputNames_;
    std::map<std::string, std::string> metadata_;
    std::map<std::string, TensorType> outputTypes_;
};

} // namespace pelnor::speech
