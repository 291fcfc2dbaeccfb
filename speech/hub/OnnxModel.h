#pragma once

#include "hub/Cancellation.h"
#include "hub/FeatureProvider.h"
#include "hub/ModelConfiguration.h"
#include "hub/SpeechError.h"
#include "hub/ZeroCopyFeatureProvider.h"
#include "runtime/Future.h"

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelnor::speech {

// A failure of ONNX Runtime to load or run a model; what() carries the runtime's message.
class OnnxModelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One model file loaded into an ONNX Runtime session: the Linux stand-in for a compiled
// model. The session is owned here and released with the last reference. predict() may be
// called from several threads at once.
class OnnxModel : public std::enable_shared_from_this<OnnxModel> {
public:
    // Loads the model; throws OnnxModelError when the runtime refuses the file.
    static std::shared_ptr<OnnxModel> load(const std::filesystem::path& file,
                                           const ModelConfiguration& configuration);
    ~OnnxModel();

    const std::vector<std::string>& inputNames() const { return inputNames_; }
    const std::vector<std::string>& outputNames() const { return outputNames_; }
    // The model's custom metadata (producer-written key/value pairs).
    const std::map<std::string, std::string>& metadata() const { return metadata_; }

    // Runs the model on the named inputs (float16, float32, float64 or int32 arrays; strided
    // arrays are packed densely first) and hands back its outputs without copying them.
    // Throws OnnxModelError for a missing input, an unsupported type or a failed run.
    std::shared_ptr<ZeroCopyFeatureProvider> predict(const FeatureProvider& inputs) const;

    // predict() on the blocking pool.
    Future<std::shared_ptr<ZeroCopyFeatureProvider>, SpeechError>
    compatPrediction(std::shared_ptr<const FeatureProvider> inputs,
                     std::shared_ptr<Cancellation> cancellation = {}) const;

private:
    struct Session;
    explicit OnnxModel(std::unique_ptr<Session> session);

    std::unique_ptr<Session> session_;
    std::vector<std::string> inputNames_;
    std::vector<std::string> outputNames_;
    std::map<std::string, std::string> metadata_;
};

} // namespace pelnor::speech
