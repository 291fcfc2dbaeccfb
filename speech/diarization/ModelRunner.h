#pragma once

#include "diarization/ModelTensor.h"
#include "hub/models/ModelPlacement.h"

#include <map>
#include <string>

namespace pelnor::speech {

// One loaded neural model run with named inputs and outputs. Implementations: the ONNX
// Runtime runner, and fakes in tests. run() is called by one thread at a time per runner
// (the owners serialize); it throws on any failure of the runtime, the caller's inputs
// included, with the runtime's message.
class ModelRunner {
public:
    using Tensors = std::map<std::string, ModelTensor>;

    virtual ~ModelRunner() = default;

    // Every output of the model, by name.
    [[nodiscard]] virtual Tensors run(const Tensors& inputs) = 0;
    // As run(inputs), with the outputs named in `outputBackings` written into those
    // preallocated tensors (of the model's shapes and element types) and left out of the
    // result. Throws when the runtime rejects a backing. Runners without preallocated outputs
    // return every output as run(inputs) does and leave the backings alone.
    [[nodiscard]] virtual Tensors runInto(const Tensors& inputs, Tensors& outputBackings) {
        (void)outputBackings;
        return run(inputs);
    }
    // The element type each output declares; empty when the runner cannot tell.
    [[nodiscard]] virtual std::map<std::string, ModelTensor::ElementType> outputTypes() const {
        return {};
    }
    // The model's own key-value metadata; empty when it has none.
    [[nodiscard]] virtual std::map<std::string, std::string> metadata() const = 0;
    // Where the model runs; the processor unless the runtime placed it on an accelerator.
    [[nodiscard]] virtual ModelPlacement placement() const { return ModelPlacement::processor; }
};

} // namespace pelnor::speech
