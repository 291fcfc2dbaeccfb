/*
 * Loads a model file into an ONNX Runtime session and runs it on named arrays with as little
 * copying as possible. load() opens the runtime's library first, then builds the session and reads
 * its names, metadata and output types once, so that predict() can work from those lists. In
 * predict() the runtime gets views of the callers' arrays, and its own output memory is passed on
 * inside the returned arrays. The environment, the library's load result and the first-session
 * flag are shared by the whole process. Runtime exceptions from loading and running are rethrown
 * as OnnxModelError.
 */
#include "hub/models/OnnxModel.h"

#include "hub/arrays/PaddedArrays.h"
#include "hub/common/HubTask.h"
#include "runtime/EngineLibrary.h"

// The runtime's entry table is fetched on the first load, not when the program starts: the
// runtime's library is opened then (EngineLibrary).
#define ORT_API_MANUAL_INIT
#include <onnxruntime_cxx_api.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace pelnor::speech {

namespace {

// Opens the runtime's library and fetches its entry table, once; throws OnnxModelError when the
// library cannot be loaded.
void openRuntime() {
    // The static runs the lambda once, even when threads race to load. A failure is kept as well,
    // so each later load throws the same message without trying again. InitApi() must come before
    // any other Ort call, since manual initialisation leaves the entry table unset until then.
    static const std::optional<std::string> failure = [] {
        auto error = EngineLibrary::open(PELNOR_ONNXRUNTIME_LIBRARY);
        if (!error) {
            Ort::InitApi();
        }
        return error;
    }();
    if (failure) {
        throw OnnxModelError("ONNX Runtime cannot be loaded: " + *failure);
    }
}

// Needs openRuntime() to have succeeded. The environment is never deleted, so it outlives each
// session, even one released while the process exits.
Ort::Env& environment() {
    static Ort::Env* const env = new Ort::Env(ORT_LOGGING_LEVEL_WARNING, "pelnor");
    return *env;
}

// Guards firstSessionBuilt and is held for a whole build, so sessions are built one at a time.
std::mutex firstSessionMutex;
bool firstSessionBuilt = false;

// The GPU and NPU devices of the first execution provider that lists any; none when the
// runtime runs on the processor only.
std::vector<Ort::ConstEpDevice> acceleratorDevices() {
    std::vector<Ort::ConstEpDevice> chosen;
    for (const auto& device : environment().GetEpDevices()) {
        // One session option call takes devices of a single execution provider, so the first
        // accelerator found fixes the provider. For example, CPU of A, GPU of B, NPU of C and NPU
        // of B give the two devices of B.
        if (device.Device().Type() == OrtHardwareDeviceType_CPU ||
            (!chosen.empty() && std::strcmp(chosen.front().EpName(), device.EpName()) != 0)) {
            continue;
        }
        chosen.push_back(device);
    }
    return chosen;
}

// The placement travels with the session because it may differ from the one asked for.
struct Built {
    std::unique_ptr<Ort::Session> session;
    ModelPlacement placement = ModelPlacement::processor;
};

Built makeSession(const std::filesystem::path& file, ModelPlacement wanted) {
    Ort::SessionOptions options;
    options.SetIntraOpNumThreads(1);
    options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
    Built built;
    if (wanted == ModelPlacement::accelerator) {
        if (const auto devices = acceleratorDevices(); !devices.empty()) {
            // Nodes the device cannot run stay on the processor.
            options.AppendExecutionProvider_V2(environment(), devices,
                                               std::unordered_map<std::string, std::string>{});
            // Set only once a device has been attached; with an empty device list the session runs
            // on the processor and reports that.
            built.placement = ModelPlacement::accelerator;
        }
    }
    built.session = std::make_unique<Ort::Session>(environment(), file.c_str(), options);
    return built;
}

// The runtime's first model of a process prints its registered operator schemas to standard
// error; they say nothing, so standard error is silenced until a session has been built.
Built buildSession(const std::filesystem::path& file, ModelPlacement wanted) {
    std::lock_guard lock(firstSessionMutex);
    if (firstSessionBuilt) {
        return makeSession(file, wanted);
    }
    // Text already buffered must go out before the descriptor is redirected, or it would end up in
    // /dev/null.
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Redirects only when both descriptors were obtained; otherwise the session is built with
    // standard error left as it is.
    if (saved >= 0 && null >= 0) {
        dup2(null, STDERR_FILENO);
    }
    auto restore = [&] {
        if (saved >= 0 && null >= 0) {
            // Flushes while the descriptor still points at /dev/null, so text buffered during the
            // build is not printed after the restore.
            std::fflush(stderr);
            dup2(saved, STDERR_FILENO);
        }
        if (saved >= 0) {
            ::close(saved);
        }
        if (null >= 0) {
            ::close(null);
        }
    };
    try {
        auto built = makeSession(file, wanted);
        // Set only after a successful build, so when the first model fails to load, the next
        // attempt is silenced too.
        firstSessionBuilt = true;
        restore();
        return built;
    } catch (...) {
        restore();
        throw;
    }
}

ONNXTensorElementDataType elementType(TensorType type) {
    switch (type) {
    case TensorType::float16:
        return ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16;
    case TensorType::float32:
        return ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT;
    case TensorType::float64:
        return ONNX_TENSOR_ELEMENT_DATA_TYPE_DOUBLE;
    case TensorType::int32:
        return ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32;
    }
    return ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT;
}

// Not an exact inverse of elementType(): int64 also maps to int32, because arrayOf() narrows such
// outputs. Code that needs the memory layout must check for int64 itself, as the constructor does.
std::optional<TensorType> arrayType(ONNXTensorElementDataType type) {
    switch (type) {
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16:
        return TensorType::float16;
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT:
        return TensorType::float32;
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_DOUBLE:
        return TensorType::float64;
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32:
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64:
        return TensorType::int32;
    default:
        return std::nullopt;
    }
}

// The runtime's value over an array's own memory: read for inputs, written for backings.
Ort::Value valueOver(const Ort::MemoryInfo& memory, const Tensor& array) {
    const std::size_t bytes =
        static_cast<std::size_t>(array.count()) * PaddedArrays::getElementSize(array.dataType());
    return Ort::Value::CreateTensor(memory, array.data(), bytes, array.shape().data(),
                                    array.shape().size(), elementType(array.dataType()));
}

// An output as an array: the runtime's own memory, kept alive by the array, or for int64 a
// narrowed copy.
Tensor arrayOf(Ort::Value value, TensorType type) {
    auto info = value.GetTensorTypeAndShapeInfo();
    std::vector<std::int64_t> shape = info.GetShape();
    // The array type has no int64, so the elements are copied into an int32 vector that the array
    // owns. A value outside the int32 range keeps only its low 32 bits.
    if (info.GetElementType() == ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64) {
        const auto* wide = value.GetTensorData<std::int64_t>();
        auto narrow = std::make_shared<std::vector<std::int32_t>>(info.GetElementCount());
        for (std::size_t i = 0; i < narrow->size(); ++i) {
            (*narrow)[i] = static_cast<std::int32_t>(wide[i]);
        }
        return Tensor(narrow, narrow->data(), shape, denseStrides(shape), type);
    }
    // Moving the value into a shared owner lets the array point at the runtime's buffer without a
    // copy; the buffer is freed with the last holder of the owner.
    auto owner = std::make_shared<Ort::Value>(std::move(value));
    void* data = owner->GetTensorMutableRawData();
    return Tensor(owner, data, shape, denseStrides(shape), type);
}

} // namespace

struct OnnxModel::Session {
    std::unique_ptr<Ort::Session> session;
};

OnnxModel::OnnxModel(std::unique_ptr<Session> session, ModelPlacement placement)
    : session_(std::move(session)), placement_(placement) {
    // Names are stored in the session's index order, which inputShape(), predict() and the output
    // type loop below rely on. Each allocated name is freed at the end of its statement, after the
    // string has copied it.
    Ort::AllocatorWithDefaultOptions allocator;
    auto& s = *session_->session;
    for (std::size_t i = 0; i < s.GetInputCount(); ++i) {
        inputNames_.emplace_back(s.GetInputNameAllocated(i, allocator).get());
    }
    for (std::size_t i = 0; i < s.GetOutputCount(); ++i) {
        outputNames_.emplace_back(s.GetOutputNameAllocated(i, allocator).get());
    }
    auto meta = s.GetModelMetadata();
    for (const auto& key : meta.GetCustomMetadataMapKeysAllocated(allocator)) {
        auto value = meta.LookupCustomMetadataMapAllocated(key.get(), allocator);
        metadata_.emplace(key.get(), value ? value.get() : "");
    }
    for (std::size_t i = 0; i < s.GetOutputCount(); ++i) {
        const auto info = s.GetOutputTypeInfo(i);
        if (info.GetONNXType() != ONNX_TYPE_TENSOR) {
            continue;
        }
        const auto element = info.GetTensorTypeAndShapeInfo().GetElementType();
        // An int64 output is left out although arrayType() accepts it, since an int32 array cannot
        // serve as its backing.
        if (auto type = arrayType(element);
            type && element != ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64) {
            outputTypes_.emplace(outputNames_[i], *type);
        }
    }
}

std::optional<std::vector<std::int64_t>> OnnxModel::inputShape(const std::string& name) const {
    for (std::size_t i = 0; i < inputNames_.size(); ++i) {
        if (inputNames_[i] != name) {
            continue;
        }
        const auto info = session_->session->GetInputTypeInfo(i);
        if (info.GetONNXType() != ONNX_TYPE_TENSOR) {
            return std::nullopt;
        }
        return info.GetTensorTypeAndShapeInfo().GetShape();
    }
    return std::nullopt;
}

// Defined here because the unique_ptr member can destroy Session only where that type is complete.
OnnxModel::~OnnxModel() = default;

std::shared_ptr<OnnxModel> OnnxModel::load(const std::filesystem::path& file,
                                           ModelPlacement placement) {
    openRuntime();
    try {
        auto built = buildSession(file, placement);
        auto session = std::make_unique<Session>();
        session->session = std::move(built.session);
        // The constructor is private, which rules out make_shared. The object must be held by a
        // shared_ptr, because predictInBackground() calls shared_from_this().
        return std::shared_ptr<OnnxModel>(new OnnxModel(std::move(session), built.placement));
    } catch (const Ort::Exception& e) {
        throw OnnxModelError(std::string("ONNX Runtime cannot load ") + file.filename().string() +
                             ": " + e.what());
    }
}

std::shared_ptr<ZeroCopyTensorMap>
OnnxModel::predict(const TensorMap& inputs,
                   const std::map<std::string, Tensor>& outputBackings) const {
    auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    std::vector<Ort::Value> values;
    // Keeps the packed copies alive until the run is over, since the values only point into their
    // storage.
    std::vector<Tensor> packed;
    std::vector<const char*> inputNames, outputNames;
    // Walks the model's own inputs, so a missing one throws before anything runs and an extra
    // entry in the map is ignored.
    for (const auto& name : inputNames_) {
        auto array = inputs.featureValue(name);
        if (!array) {
            throw OnnxModelError("Missing model input " + name);
        }
        if (!array->isDense()) {
            std::size_t bytes = static_cast<std::size_t>(array->count()) *
                                PaddedArrays::getElementSize(array->dataType());
            // At least one byte is allocated, so an empty array still has a valid data pointer.
            auto storage =
                std::make_shared<std::vector<unsigned char>>(std::max<std::size_t>(bytes, 1));
            Tensor dense(storage, storage->data(), array->shape(), denseStrides(array->shape()),
                         array->dataType());
            dense.copy(*array);
            packed.push_back(dense);
            array = dense;
        }
        try {
            values.push_back(valueOver(memory, *array));
        } catch (const Ort::Exception& e) {
            throw OnnxModelError(std::string("ONNX Runtime refused input ") + name + ": " +
                                 e.what());
        }
        inputNames.push_back(name.c_str());
    }
    // The loop below looks backings up by the model's names, so without this check a misspelled
    // name would be ignored and its array left unwritten.
    for (const auto& [name, backing] : outputBackings) {
        if (std::ranges::find(outputNames_, name) == outputNames_.end()) {
            throw OnnxModelError("The model has no output \"" + name + "\"");
        }
    }
    std::vector<Ort::Value> results;
    for (const auto& name : outputNames_) {
        outputNames.push_back(name.c_str());
        if (auto backing = outputBackings.find(name); backing != outputBackings.end()) {
            try {
                results.push_back(valueOver(memory, backing->second));
            } catch (const Ort::Exception& e) {
                throw OnnxModelError(std::string("ONNX Runtime refused the backing of ") + name +
                                     ": " + e.what());
            }
        } else {
            // A null value makes the runtime allocate that output itself. With outputs a and b and
            // a backing for b, the results start as null and a view of b's array.
            results.emplace_back(nullptr);
        }
    }
    try {
        session_->session->Run(Ort::RunOptions{nullptr}, inputNames.data(), values.data(),
                               values.size(), outputNames.data(), results.data(), results.size());
    } catch (const Ort::Exception& e) {
        throw OnnxModelError(std::string("ONNX Runtime failed to run the model: ") + e.what());
    }
    std::map<std::string, Tensor> outputs;
    for (std::size_t i = 0; i < results.size(); ++i) {
        // A backed output has already been written into the caller's array. Positions in results
        // match outputNames_, so skipping one does not shift the others.
        if (outputBackings.contains(outputNames_[i])) {
            continue;
        }
        auto type = arrayType(results[i].GetTensorTypeAndShapeInfo().GetElementType());
        if (!type) {
            throw OnnxModelError("Unsupported element type of model output " + outputNames_[i]);
        }
        outputs.emplace(outputNames_[i], arrayOf(std::move(results[i]), *type));
    }
    return std::make_shared<ZeroCopyTensorMap>(std::move(outputs));
}

Future<std::shared_ptr<ZeroCopyTensorMap>, SpeechError>
OnnxModel::predictInBackground(std::shared_ptr<const TensorMap> inputs,
                               std::shared_ptr<CancellationToken> cancellation) const {
    // The task holds its own references to the model and the inputs, so the caller may drop both
    // before it runs. No backings are passed, so all outputs come back in the result.
    auto self = shared_from_this();
    return runBlocking(std::move(cancellation),
                       [self, inputs = std::move(inputs)] { return self->predict(*inputs); });
}

} // namespace pelnor::speech
