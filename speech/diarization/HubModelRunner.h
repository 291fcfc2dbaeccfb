#pragma once

#include "diarization/ModelRunner.h"
#include "hub/OnnxModel.h"

#include <memory>

namespace pelnor::speech {

// A ModelRunner over a model that the model hub loaded. Shares the model; run() converts the
// tensors to the hub's arrays and back (float64 outputs narrowed to float32) and throws the
// hub's OnnxModelError for a missing input or a failed run. Callable from any thread.
class HubModelRunner : public ModelRunner {
public:
    explicit HubModelRunner(std::shared_ptr<const OnnxModel> model);

    [[nodiscard]] Tensors run(const Tensors& inputs) override;
    [[nodiscard]] std::map<std::string, std::string> metadata() const override;

private:
    std::shared_ptr<const OnnxModel> model_;
};

} // namespace pelnor::speech
