#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelnor {

// The settings of the local recognizer, passed by value. All audio is 16 kHz mono, so a
// duration of d milliseconds is 16 × d samples.
struct LocalAsrConfig {
    // The language model (GGUF).
    std::string modelPath;
    // The multimodal projector (GGUF); it must have an audio encoder.
    std::string mmprojPath;
    // When present and not empty, the recognition language as the model names languages
    // ("English"); otherwise the model detects the language.
    std::optional<std::string> language;
    // CPU threads for llama.cpp and the projector; 0 and 1 both mean 1.
    std::uint32_t nThreads = 0;
    // Offload the whole model to the GPU and run the projector there.
    bool useGpu = false;
    // Longest utterance before it is cut; below 2.0 counts as 2.0.
    float maxSegmentSecs = 0;
    // Trailing silence that ends an utterance (half of it once the utterance is 6 s long).
    std::uint32_t silenceMs = 0;
    // Least voiced audio an utterance must hold to be decoded.
    std::uint32_t minSpeechMs = 0;
    // Lowest voice threshold, as the root mean square of samples in [-1, 1].
    float minRms = 0;
    // Least interval between partial results; 0 or less turns them off.
    float partialSecs = 0;
    // In detect mode, languages accepted without doubt; the first is the fall-back while no
    // language has been learned.
    std::vector<std::string> expectedLanguages;
    // The system message given to the model with every decode.
    std::string context;

    bool operator==(const LocalAsrConfig&) const = default;
};

} // namespace pelnor
