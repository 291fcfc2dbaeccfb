#pragma once

namespace pelnor::speech {

// Which processors a model may run on. ONNX Runtime on Linux runs every model on the CPU
// execution provider, whatever is asked; the choice is kept for the callers' bookkeeping.
enum class ComputeUnits { cpuOnly, cpuAndGPU, cpuAndNeuralEngine, all };

// How a model is loaded.
struct ModelConfiguration {
    ComputeUnits computeUnits = ComputeUnits::all;
    bool allowLowPrecisionAccumulationOnGPU = false;
};

} // namespace pelnor::speech
