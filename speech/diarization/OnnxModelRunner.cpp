/*
 * Bridges the diarizer's ModelTensor maps and ONNX Runtime. Inputs and output backings are wrapped
 * as views over their own memory, the model runs on those, and the outputs are copied into new
 * tensors, so a result does not depend on runtime memory. run() is runInto() without backings.
 */
#include "diarization/OnnxModelRunner.h"

#include "hub/arrays/ZeroCopyTensorMap.h"

namespace pelnor::speech {

namespace {

TensorType arrayType(ModelTensor::ElementType type) {
    switch (type) {
    case ModelTensor::ElementType::float16:
        return TensorType::float16;
    case ModelTensor::ElementType::int32:
        return TensorType::int32;
    case ModelTensor::ElementType::float32:
        break;
    }
    return TensorType::float32;
}

// float64 maps to float32 because ModelTensor has no double type; tensorOf() narrows the values to
// match.
ModelTensor::ElementType tensorType(TensorType type) {
    switch (type) {
    case TensorType::float16:
        return ModelTensor::ElementType::float16;
    case TensorType::int32:
        return ModelTensor::ElementType::int32;
    case TensorType::float32:
    case TensorType::float64:
        break;
    }
    return ModelTensor::ElementType::float32;
}

// A view of the tensor's own values, valid while the tensor lives; the runtime reads inputs
// in place and writes backings in place.
Tensor view(const std::string& name, const ModelTensor& tensor) {
    // An empty shape counts as one value, a scalar. A zero or negative dimension counts as 0, so
    // that -1 does not turn into a huge unsigned size.
    std::size_t expected = 1;
    for (auto d : tensor.shape) {
        expected *= d > 0 ? static_cast<std::size_t>(d) : 0;
    }
    // Checked before the pointer is passed on, since the runtime goes by the shape and would reach
    // past a shorter vector.
    if (expected != tensor.elementCount()) {
        throw OnnxModelError("Tensor \"" + name + "\" " + tensor.describe() + " holds " +
                             std::to_string(tensor.elementCount()) + " values");
    }
    void* data = nullptr;
    // The view takes a mutable pointer because backings are written through it; input tensors are
    // const and must just be read.
    switch (tensor.type) {
    case ModelTensor::ElementType::float32:
        data = const_cast<float*>(tensor.floats.data());
        break;
    case ModelTensor::ElementType::float16:
        data = const_cast<std::uint16_t*>(tensor.halves.data());
        break;
    case ModelTensor::ElementType::int32:
        data = const_cast<std::int32_t*>(tensor.ints.data());
        break;
    }
    return Tensor(nullptr, data, tensor.shape, denseStrides(tensor.shape), arrayType(tensor.type));
}

ModelTensor tensorOf(const Tensor& array) {
    ModelTensor tensor;
    tensor.type = tensorType(array.dataType());
    tensor.shape = array.shape();
    const auto count = array.count();
    for (std::int64_t i = 0; i < count; ++i) {
        // offsetOf() turns the running index into a storage position, so the copy comes out dense
        // even if the output's strides leave gaps.
        const auto at = array.offsetOf(i);
        switch (array.dataType()) {
        case TensorType::float32:
            tensor.floats.push_back(array.as<float>()[at]);
            break;
        case TensorType::float64:
            tensor.floats.push_back(static_cast<float>(array.as<double>()[at]));
            break;
        case TensorType::float16:
            // Half-precision values are copied in their raw 16-bit form.
            tensor.halves.push_back(array.as<std::uint16_t>()[at]);
            break;
        case TensorType::int32:
            tensor.ints.push_back(array.as<std::int32_t>()[at]);
            break;
        }
    }
    return tensor;
}

} // namespace

OnnxModelRunner::OnnxModelRunner(const std::filesystem::path& modelPath, ModelPlacement placement)
    : model_(OnnxModel::load(modelPath, placement)) {}

OnnxModelRunner::OnnxModelRunner(std::shared_ptr<const OnnxModel> model)
    : model_(std::move(model)) {}

ModelRunner::Tensors OnnxModelRunner::run(const Tensors& inputs) {
    Tensors none;
    return runInto(inputs, none);
}

ModelRunner::Tensors OnnxModelRunner::runInto(const Tensors& inputs, Tensors& outputBackings) {
    std::map<std::string, Tensor> arrays;
    for (const auto& [name, tensor] : inputs) {
        arrays.emplace(name, view(name, tensor));
    }
    std::map<std::string, Tensor> backings;
    for (const auto& [name, tensor] : outputBackings) {
        backings.emplace(name, view(name, tensor));
    }
    const auto outputs = model_->predict(ZeroCopyTensorMap(std::move(arrays)), backings);
    Tensors result;
    // Copies whatever the outputs report, with or without backings. A name without a value is left
    // out, so callers must check for the outputs they need.
    for (const auto& name : outputs->featureNames()) {
        if (auto array = outputs->featureValue(name)) {
            result.emplace(name, tensorOf(*array));
        }
    }
    return result;
}

std::map<std::string, ModelTensor::ElementType> OnnxModelRunner::outputTypes() const {
    std::map<std::string, ModelTensor::ElementType> out;
    for (const auto& [name, type] : model_->outputTypes()) {
        // A backing cannot be float64, as ModelTensor has no such type, so these outputs are not
        // listed.
        if (type != TensorType::float64) {
            out.emplace(name, tensorType(type));
        }
    }
    return out;
}

std::map<std::string, std::string> OnnxModelRunner::metadata() const {
    return model_->metadata();
}

std::optional<std::vector<std::int64_t>>
OnnxModelRunner::inputShape(const std::string& name) const {
    return model_->inputShape(name);
}

} // namespace pelnor::speech
