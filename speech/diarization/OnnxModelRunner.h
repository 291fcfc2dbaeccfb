#pragma once

#include "diarization/ModelRunner.h"
#include "hub/models/OnnxModel.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace pelnor::speech {

// A ModelRunner over an ONNX Runtime model: a model file it loads, or one that the model hub
// loaded. Shares the model; run() hands the tensors' own values to the runtime and copies
// the outputs back (float64 narrowed to float32, int64 to int32). Loading throws
// OnnxModelError with the runtime's message when the file cannot be loaded; a run throws it
// for a tensor whose value count does not match its shape, a missing input or a failed run.
// Output backings must be dense tensors of the exact shape and type the model computes, for
// outputs the model has. Callable from any thread.
class OnnxModelRunner : public ModelRunner {
public:
    explicit OnnxModelRunner(const std::filesystem::path& modelPath,
                             ModelPlacement placement = ModelPlacement::accelerator);
    explicit OnnxModelRunner(std::shared_ptr<const OnnxModel> model);

    [[nodiscard]] Tensors run(const Tensors& inputs) override;
    [[nodiscard]] Tensors runInto(const Tensors& inputs, Tensors& outputBackings) override;
    [[nodiscard]] std::map<std::string, ModelTensor::ElementType> outputTypes() const override;
    [[nodiscard]] std::map<std::string, std::string> metadata() const override;
    [[nodiscard]] ModelPlacement placement() const override { return model_->placement(); }

    // The declared shape of an input, as OnnxModel::inputShape.
    [[nodiscard]] std::optional<std::vector<std::int64_t>>
    inputShape(const std::string& name) const;

private:
    std::shared_ptr<const OnnxModel> model_;
};

} // namespace pelnor::speech
