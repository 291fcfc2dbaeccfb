#include "diarization/OnnxModelRunner.h"

#include <onnxruntime_cxx_api.h>

#include <fcntl.h>
#include <unistd.h>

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
    try {
        const auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        std::vector<const char*> inputNames;
        std::vector<Ort::Value> values;
        for (const auto& [name, tensor] : inputs) {
            std::size_t expected = 1;
            for (auto d : tensor.shape) {
                expected *= d > 0 ? static_cast<std::size_t>(d) : 0;
            }
            if (expected != tensor.elementCount()) {
                throw std::runtime_error("Input \"" + name + "\" " + tensor.describe() + " holds " +
                                         std::to_string(tensor.elementCount()) + " values");
            }
            inputNames.push_back(name.c_str());
            // The runtime reads the caller's storage in place; it is not written.
            if (tensor.type == ModelTensor::ElementType::float32) {
                values.push_back(Ort::Value::CreateTensor<float>(
                    memory, const_cast<float*>(tensor.floats.data()), tensor.floats.size(),
                    tensor.shape.data(), tensor.shape.size()));
            } else if (tensor.type == ModelTensor::ElementType::int32) {
                values.push_back(Ort::Value::CreateTensor<std::int32_t>(
                    memory, const_cast<std::int32_t*>(tensor.ints.data()), tensor.ints.size(),
                    tensor.shape.data(), tensor.shape.size()));
            } else {
                throw std::runtime_error("Input \"" + name + "\" has an unsupported type");
            }
        }
        std::vector<const char*> outputNames;
        for (const auto& name : session_->outputNames) {
            outputNames.push_back(name.c_str());
        }
        auto outputs =
            session_->session->Run(Ort::RunOptions{nullptr}, inputNames.data(), values.data(),
                                   values.size(), outputNames.data(), outputNames.size());
        Tensors result;
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            result.emplace(session_->outputNames[i], toTensor(outputs[i]));
        }
        return result;
    } catch (const Ort::Exception& error) {
        throw std::runtime_error(error.what());
    }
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
