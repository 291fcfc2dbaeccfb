/*
 * Runs a hub model on ModelTensor inputs. Inputs go in as views that point at the caller's
 * vectors, while each output is copied value by value into a tensor of its own, so the result
 * doesn't depend on the hub's output object.
 */
#include "diarization/HubModelRunner.h"

#include "hub/ZeroCopyFeatureProvider.h"

#include <stdexcept>

namespace pelnor::speech {

namespace {

// A view of the tensor's own values, valid while the tensor lives.
MultiArray view(const ModelTensor& tensor) {
    void* data = nullptr;
    MultiArrayDataType type = MultiArrayDataType::float32;
    switch (tensor.type) {
    case ModelTensor::ElementType::float32:
        data = const_cast<float*>(tensor.floats.data());
        break;
    case ModelTensor::ElementType::float16:
        data = const_cast<std::uint16_t*>(tensor.halves.data());
        type = MultiArrayDataType::float16;
        break;
    case ModelTensor::ElementType::int32:
        data = const_cast<std::int32_t*>(tensor.ints.data());
        type = MultiArrayDataType::int32;
        break;
    }
    // The strides follow from the shape alone, because a ModelTensor stores its values row-major
    // without gaps.
    return MultiArray(nullptr, data, tensor.shape, denseStrides(tensor.shape), type);
}

ModelTensor tensorOf(const MultiArray& array) {
    ModelTensor tensor;
    tensor.shape = array.shape();
    const auto count = array.count();
    for (std::int64_t i = 0; i < count; ++i) {
        // The array may be laid out with other strides, so each logical index is mapped to its
        // storage position; the copy comes out dense whatever the layout.
        const auto at = array.offsetOf(i);
        switch (array.dataType()) {
        case MultiArrayDataType::float32:
            tensor.floats.push_back(array.as<float>()[at]);
            break;
        case MultiArrayDataType::float64:
            tensor.floats.push_back(static_cast<float>(array.as<double>()[at]));
            break;
        case MultiArrayDataType::float16:
            tensor.halves.push_back(array.as<std::uint16_t>()[at]);
            break;
        case MultiArrayDataType::int32:
            tensor.ints.push_back(array.as<std::int32_t>()[at]);
            break;
        }
    }
    // The type is set from the array and not inside the loop, so an output with no elements still
    // gets the right one. The default covers float32 and float64, which both went into floats.
    switch (array.dataType()) {
    case MultiArrayDataType::float16:
        tensor.type = ModelTensor::ElementType::float16;
        break;
    case MultiArrayDataType::int32:
        tensor.type = ModelTensor::ElementType::int32;
        break;
    default:
        tensor.type = ModelTensor::ElementType::float32;
        break;
    }
    return tensor;
}

} // namespace

HubModelRunner::HubModelRunner(std::shared_ptr<const OnnxModel> model) : model_(std::move(model)) {}

ModelRunner::Tensors HubModelRunner::run(const Tensors& inputs) {
    std::map<std::string, MultiArray> arrays;
    for (const auto& [name, tensor] : inputs) {
        arrays.emplace(name, view(tensor));
    }
    // The views point into `inputs`, which the caller keeps alive until this call returns.
    const auto outputs = model_->predict(ZeroCopyFeatureProvider(std::move(arrays)));
    Tensors result;
    for (const auto& name : outputs->featureNames()) {
        // An output name without an array value is left out of the result.
        if (auto array = outputs->featureValue(name)) {
            result.emplace(name, tensorOf(*array));
        }
    }
    return result;
}

std::map<std::string, std::string> HubModelRunner::metadata() const {
    return model_->metadata();
}

} // namespace pelnor::speech
