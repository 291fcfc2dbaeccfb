#include "diarization/OnnxModelRunner.h"

#include <onnxruntime_cxx_api.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace pelnor::speech {

namespace {

Ort::Env& environment() {
    static Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "speech");
    return env;
}

// The runtime's first session prints a thousand harmless schema lines to standard error;
// hide standard error while it is built, once per process.
std::unique_ptr<Ort::Session> openSession(const std::filesystem::path& path) {
    static std::mutex firstLock;
    static bool opened = false;
    Ort::SessionOptions options;
    options.SetIntraOpNumThreads(1);
    options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_BASIC);
    std::unique_lock guard(firstLock);
    if (opened) {
        guard.unlock();
        return std::make_unique<Ort::Session>(environment(), path.c_str(), options);
    }
    const int saved = ::dup(STDERR_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY);
    if (saved >= 0 && devNull >= 0) {
        ::dup2(devNull, STDERR_FILENO);
    }
    auto restore = [&] {
        if (saved >= 0 && devNull >= 0) {
            ::dup2(saved, STDERR_FILENO);
        }
        if (saved >= 0) {
            ::close(saved);
        }
        if (devNull >= 0) {
            ::close(devNull);
        }
    };
    try {
        auto session = std::make_unique<Ort::Session>(environment(), path.c_str(), options);
        restore();
        opened = true;
        return session;
    } catch (...) {
        restore();
        throw;
    }
}

ModelTensor toTensor(Ort::Value& value) {
    const auto info = value.GetTensorTypeAndShapeInfo();
    ModelTensor tensor;
    tensor.shape = info.GetShape();
    const std::size_t count = info.GetElementCount();
    switch (info.GetElementType()) {
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT: {
        const auto* data = value.GetTensorData<float>();
        tensor.type = ModelTensor::ElementType::float32;
        tensor.floats.assign(data, data + count);
        break;
    }
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16: {
        const auto* data = static_cast<const std::uint16_t*>(value.GetTensorRawData());
        tensor.type = ModelTensor::ElementType::float16;
        tensor.halves.assign(data, data + count);
        break;
    }
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32: {
        const auto* data = value.GetTensorData<std::int32_t>();
        tensor.type = ModelTensor::ElementType::int32;
        tensor.ints.assign(data, data + count);
        break;
    }
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64: {
        const auto* data = value.GetTensorData<std::int64_t>();
        tensor.type = ModelTensor::ElementType::int32;
        tensor.ints.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            tensor.ints.push_back(static_cast<std::int32_t>(data[i]));
        }
        break;
    }
    default:
        throw std::runtime_error("Unsupported output element type " +
                                 std::to_string(static_cast<int>(info.GetElementType())));
    }
    return tensor;
}

} // namespace

struct OnnxModelRunner::Session {
    std::unique_ptr<Ort::Session> session;
    std::vector<std::string> outputNames;
};

OnnxModelRunner::OnnxModelRunner(const std::filesystem::path& modelPath)
    : session_(std::make_unique<Session>()) {
    try {
        session_->session = openSession(modelPath);
        Ort::AllocatorWithDefaultOptions allocator;
        for (std::size_t i = 0; i < session_->session->GetOutputCount(); ++i) {
            session_->outputNames.emplace_back(
                session_->session->GetOutputNameAllocated(i, allocator).get());
        }
    } catch (const Ort::Exception& error) {
        throw std::runtime_error(error.what());
    }
}

OnnxModelRunner::~OnnxModelRunner() = default;

ModelRunner::Tensors OnnxModelRunner::run(const Tensors& inputs) {
    return runWith(inputs, nullptr);
}

ModelRunner::Tensors OnnxModelRunner::runInto(const Tensors& inputs, Tensors& outputBackings) {
    return runWith(inputs, &outputBackings);
}

namespace {

// A runtime value over a tensor's own storage (read for inputs, written for backings).
Ort::Value wrap(const Ort::MemoryInfo& memory, const std::string& name, ModelTensor& tensor) {
    std::size_t expected = 1;
    for (auto d : tensor.shape) {
        expected *= d > 0 ? static_cast<std::size_t>(d) : 0;
    }
    if (expected != tensor.elementCount()) {
        throw std::runtime_error("Tensor \"" + name + "\" " + tensor.describe() + " holds " +
                                 std::to_string(tensor.elementCount()) + " values");
    }
    switch (tensor.type) {
    case ModelTensor::ElementType::float32:
        return Ort::Value::CreateTensor<float>(memory, tensor.floats.data(), tensor.floats.size(),
                                               tensor.shape.data(), tensor.shape.size());
    case ModelTensor::ElementType::int32:
        return Ort::Value::CreateTensor<std::int32_t>(memory, tensor.ints.data(),
                                                      tensor.ints.size(), tensor.shape.data(),
                                                      tensor.shape.size());
    case ModelTensor::ElementType::float16:
        return Ort::Value::CreateTensor(
            memory, tensor.halves.data(), tensor.halves.size() * sizeof(std::uint16_t),
            tensor.shape.data(), tensor.shape.size(), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16);
    }
    throw std::runtime_error("Tensor \"" + name + "\" has an unsupported type");
}

} // namespace

ModelRunner::Tensors OnnxModelRunner::runWith(const Tensors& inputs, Tensors* outputBackings) {
    try {
        const auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        std::vector<const char*> inputNames;
        std::vector<Ort::Value> values;
        for (const auto& [name, tensor] : inputs) {
            if (tensor.type == ModelTensor::ElementType::float16) {
                throw std::runtime_error("Input \"" + name + "\" has an unsupported type");
            }
            inputNames.push_back(name.c_str());
            // The runtime reads the caller's storage in place; it is not written.
            values.push_back(wrap(memory, name, const_cast<ModelTensor&>(tensor)));
        }
        std::vector<const char*> outputNames;
        std::vector<Ort::Value> outputs;
        if (outputBackings) {
            for (const auto& [name, backing] : *outputBackings) {
                if (std::ranges::find(session_->outputNames, name) == session_->outputNames.end()) {
                    throw std::runtime_error("The model has no output \"" + name + "\"");
                }
            }
        }
        for (const auto& name : session_->outputNames) {
            outputNames.push_back(name.c_str());
            ModelTensor* backing = nullptr;
            if (outputBackings) {
                if (auto it = outputBackings->find(name); it != outputBackings->end()) {
                    backing = &it->second;
                }
            }
            if (backing) {
                outputs.push_back(wrap(memory, name, *backing));
            } else {
                outputs.emplace_back(nullptr);
            }
        }
        session_->session->Run(Ort::RunOptions{nullptr}, inputNames.data(), values.data(),
                               values.size(), outputNames.data(), outputs.data(), outputs.size());
        Tensors result;
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            if (!outputBackings || !outputBackings->contains(session_->outputNames[i])) {
                result.emplace(session_->outputNames[i], toTensor(outputs[i]));
            }
        }
        return result;
    } catch (const Ort::Exception& error) {
        throw std::runtime_error(error.what());
    }
}

std::map<std::string, ModelTensor::ElementType> OnnxModelRunner::outputTypes() const {
    std::map<std::string, ModelTensor::ElementType> out;
    try {
        for (std::size_t i = 0; i < session_->outputNames.size(); ++i) {
            const auto info = session_->session->GetOutputTypeInfo(i);
            if (info.GetONNXType() != ONNX_TYPE_TENSOR) {
                continue;
            }
            switch (info.GetTensorTypeAndShapeInfo().GetElementType()) {
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT:
                out.emplace(session_->outputNames[i], ModelTensor::ElementType::float32);
                break;
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16:
                out.emplace(session_->outputNames[i], ModelTensor::ElementType::float16);
                break;
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32:
                out.emplace(session_->outputNames[i], ModelTensor::ElementType::int32);
                break;
            default:
                break;
            }
        }
    } catch (const Ort::Exception&) {
        // A model whose output types cannot be read declares none.
    }
    return out;
}

std::map<std::string, std::string> OnnxModelRunner::metadata() const {
    std::map<std::string, std::string> out;
    try {
        Ort::AllocatorWithDefaultOptions allocator;
        const auto meta = session_->session->GetModelMetadata();
        for (const auto& key : meta.GetCustomMetadataMapKeysAllocated(allocator)) {
            if (auto value = meta.LookupCustomMetadataMapAllocated(key.get(), allocator)) {
                out.emplace(key.get(), value.get());
            }
        }
    } catch (const Ort::Exception&) {
        // A model without readable metadata has none.
    }
    return out;
}

} // namespace pelnor::speech
