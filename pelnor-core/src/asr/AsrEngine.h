#pragma once

#include "asr/LocalAsrConfig.h"
#include "runtime/CoreError.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace pelnor {

// The inference behind the local recognizer: one loaded audio language model with its
// projector. LlamaAsrEngine is the real one; tests script their own. Used by one thread at
// a time (the recognizer's worker).
class AsrEngine {
public:
    virtual ~AsrEngine() = default;

    // Generates the model's raw answer for 16 kHz mono audio, with `context` as the system
    // message. A present `language` is pre-filled in the answer ("language {}<asr_text>"),
    // so the model writes only the transcript. Fails with Internal.
    [[nodiscard]] virtual CoreResult<std::string>
    generate(std::span<const float> samples, const std::string& context,
             const std::optional<std::string>& language) = 0;
};

// Loads an engine for a configuration; fails with Internal.
using AsrEngineLoader =
    std::function<CoreResult<std::unique_ptr<AsrEngine>>(const LocalAsrConfig& config)>;

} // namespace pelnor
