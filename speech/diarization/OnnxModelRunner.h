#pragma once

#include "diarization/ModelRunner.h"

#include <filesystem>
#include <memory>

namespace pelnor::speech {

// A ModelRunner over an ONNX Runtime session on the processor. Owns the session; the
// process-wide runtime environment is made once and lives for the process. Construction
// throws std::runtime_error with the runtime's message when the file cannot be loaded.
// Inputs must be float32 or int32 tensors whose value count matches their shape; outputs of
// type float32, float16, int32 and int64 (narrowed to int32) are returned. Output backings
// must be float32, float16 or int32 tensors of the exact shape the model computes, for outputs
// the model has; others are refused.
class OnnxModelRunner : public ModelRunner {
public:
    explicit OnnxModelRunner(const std::filesystem::path& modelPath);
    ~OnnxModelRunner() override;

    [[nodiscard]] Tensors run(const Tensors& inputs) override;
    [[nodiscard]] Tensors runInto(const Tensors& inputs, Tensors& outputBackings) override;
    [[nodiscard]] std::map<std::string, ModelTensor::ElementType> outputTypes() const override;
    [[nodiscard]] std::map<std::string, std::string> metadata() const override;

private:
    Tensors runWith(const Tensors& inputs, Tensors* outputBackings);

    struct Session;
    std::unique_ptr<Session> session_;
};

} // namespace pelnor::speech
