#pragma once

#include <string_view>

namespace pelnor::speech {

// Where ONNX Runtime runs a model. `accelerator` asks for the GPU or NPU devices that the
// runtime lists and falls back to the processor when it lists none, as the distribution's
// runtime does (its execution providers, CPU, oneDNN and XNNPACK, all run on the processor).
// A loaded model reports the placement it got.
enum class ModelPlacement { processor, accelerator };

// "processor" or "accelerator", for the logs.
constexpr std::string_view placementName(ModelPlacement placement) {
    return placement == ModelPlacement::accelerator ? "accelerator" : "processor";
}

} // namespace pelnor::speech
