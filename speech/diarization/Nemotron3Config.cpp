/*
 * Builds the diarizer's configurations and finds them by name. Each monolithic preset is a shared
 * constant behind its own accessor, while split-graph variants are made afresh on lookup. preset()
 * returns copies of either kind, and derives the int8 variants by changing the file name in such a
 * copy.
 */
#include "diarization/Nemotron3Config.h"

#include "hub/models/ModelNames.h"

#include <array>
#include <tuple>
#include <utility>

namespace pelnor::speech {

namespace {

std::string file(std::string_view base) {
    return std::string(base) + std::string(ModelNames::modelFileExtension);
}

// Monolithic presets have no left context and a speaker cache of 264 frames; only these four sizes
// and the file differ.
Nemotron3Config monolithic(int chunkLen, int right, int fifo, int period, std::string_view base) {
    return Nemotron3Config::make(chunkLen, 0, right, fifo, 264, period, file(base), false);
}

// Split variants differ only in chunk length and file; right context 4, FIFO 40 and update period
// 40 are common to them.
Nemotron3Config split(int chunkLen, std::string_view base) {
    return Nemotron3Config::make(chunkLen, 0, 4, 40, 264, 40, file(base), true);
}

} // namespace

Nemotron3Config Nemotron3Config::make(int chunkLen, int chunkLeftContext, int chunkRightContext,
                                      int fifoLen, int spkcacheLen, int spkcacheUpdatePeriod,
                                      std::string modelFileName, bool splitGraph) {
    Nemotron3Config config;
    config.chunkLen = chunkLen;
    config.chunkLeftContext = chunkLeftContext;
    config.chunkRightContext = chunkRightContext;
    config.fifoLen = fifoLen;
    config.spkcacheLen = spkcacheLen;
    config.spkcacheUpdatePeriod = spkcacheUpdatePeriod;
    config.modelFileName = std::move(modelFileName);
    config.splitGraph = splitGraph;
    return config;
}

// The numbers are chunk length, right context, FIFO length and update period, in the order
// monolithic takes them. The function-local static is built on the first call, thread-safely, and
// the returned reference stays valid from then on.
#define PELNOR_PRESET(name, ...)                                                                   \
    const Nemotron3Config& Nemotron3Config::name() {                                               \
        static const Nemotron3Config config = monolithic(__VA_ARGS__);                             \
        return config;                                                                             \
    }
// The chunk and right context set the latency at 80 ms a frame: 340 + 40 frames make 30.4 s here,
// while 3 + 1 make 0.32 s for ultraLow.
PELNOR_PRESET(offline, 340, 40, 40, 300, "Nemotron3Diarizer_offline")
PELNOR_PRESET(low, 9, 4, 264, 222, "Nemotron3Diarizer_low")
PELNOR_PRESET(veryLow, 6, 2, 264, 222, "Nemotron3Diarizer_verylow")
PELNOR_PRESET(ultraLow, 3, 1, 264, 222, "Nemotron3Diarizer_ultra")
PELNOR_PRESET(fast, 9, 4, 40, 40, "Nemotron3Diarizer_fast")
PELNOR_PRESET(efficient, 48, 4, 264, 222, "Nemotron3Diarizer_efficient")
PELNOR_PRESET(fast24, 24, 4, 40, 40, "Nemotron3Diarizer_fast24")
PELNOR_PRESET(fast32, 32, 4, 40, 40, "Nemotron3Diarizer_fast32")
PELNOR_PRESET(fast128, 128, 4, 40, 40, "Nemotron3Diarizer_fast128")
#undef PELNOR_PRESET

std::optional<Nemotron3Config> Nemotron3Config::preset(std::string_view name) {
    constexpr std::string_view int8 = "-int8";
    if (name.ends_with(int8)) {
        // The recursion returns a copy, so renaming its file leaves the shared preset as it was.
        // An unknown base name makes the int8 name unknown too.
        auto config = preset(name.substr(0, name.size() - int8.size()));
        if (!config) {
            return std::nullopt;
        }
        const std::string extension(ModelNames::modelFileExtension);
        const std::string replacement = "_int8" + extension;
        // The replacement itself contains the extension, so the search must resume behind it or it
        // would find the same text forever. With ".onnx", "Nemotron3Diarizer_low.onnx" becomes
        // "Nemotron3Diarizer_low_int8.onnx".
        for (std::size_t at = config->modelFileName.find(extension); at != std::string::npos;
             at = config->modelFileName.find(extension, at + replacement.size())) {
            config->modelFileName.replace(at, extension.size(), replacement);
        }
        return config;
    }
    // The table holds the accessors' addresses, so a lookup builds only the preset it matches.
    // Some names differ from the accessors: "ultra" means ultraLow.
    const std::array<std::pair<std::string_view, const Nemotron3Config& (*)()>, 9> presets{{
        {"offline", &offline},
        {"low", &low},
        {"verylow", &veryLow},
        {"ultra", &ultraLow},
        {"fast", &fast},
        {"efficient", &efficient},
        {"fast24", &fast24},
        {"fast32", &fast32},
        {"fast128", &fast128},
    }};
    for (const auto& [presetName, get] : presets) {
        if (name == presetName) {
            return get();
        }
    }
    // The w8a8 entries share their sizes with the plain ones and differ only in the model file.
    const std::array<std::tuple<std::string_view, int, std::string_view>, 6> splits{{
        {"fast32-split", 32, "Nemotron3Diarizer_s32_split"},
        {"fast32-split-w8a8", 32, "Nemotron3Diarizer_s32_split_w8a8"},
        {"c128-split", 128, "Nemotron3Diarizer_c128_split"},
        {"c128-split-w8a8", 128, "Nemotron3Diarizer_c128_split_w8a8"},
        {"c192-split", 192, "Nemotron3Diarizer_c192_split"},
        {"c256-split", 256, "Nemotron3Diarizer_c256_split"},
    }};
    for (const auto& [splitName, chunkLen, base] : splits) {
        if (name == splitName) {
            return split(chunkLen, base);
        }
    }
    return std::nullopt;
}

} // namespace pelnor::speech
