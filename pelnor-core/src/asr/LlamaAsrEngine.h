#pragma once

#include "asr/AsrEngine.h"
#include "llama/LlamaHandles.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

struct mtmd_context;

namespace pelnor {

// The recognizer's engine on llama.cpp: a GGUF audio language model (2048 tokens of context,
// batches of 512) with its mtmd projector, prompted with the model's own chat template and
// decoded greedily, at most 400 tokens an answer. Owns the model, its context and the
// projector. Used by one thread at a time.
class LlamaAsrEngine final : public AsrEngine {
public:
    static constexpr int kContextTokens = 2048;
    static constexpr int kBatchTokens = 512;
    static constexpr int kMostGeneratedTokens = 400;
    static constexpr std::size_t kLeastSamples = 2;

    // Loads modelPath and mmprojPath, in that order. Fails with Internal: the shared backend's
    // own error, or "model load: {}", "context: {}", "mmproj load: {}",
    // "mmproj has no audio encoder" or "chat template: {}", {} being the library's reason.
    // Some broken projector files make the library abort the process; nothing here can
    // catch that.
    [[nodiscard]] static CoreResult<std::unique_ptr<AsrEngine>> load(const LocalAsrConfig& config);

    // Only load() makes one.
    struct Loading {
        explicit Loading() = default;
    };
    explicit LlamaAsrEngine(Loading) {}
    ~LlamaAsrEngine() override;

    // Fails with Internal "template: {}", "audio bitmap: {}", "tokenize: {}", "eval: {}" or
    // "decode: {}"; audio of fewer than kLeastSamples samples is refused as "audio bitmap: {}".
    [[nodiscard]] CoreResult<std::string>
    generate(std::span<const float> samples, const std::string& context,
             const std::optional<std::string>& language) override;

private:
    struct ProjectorFree {
        void operator()(mtmd_context* projector) const;
    };

    // Freed in reverse order: the projector and the context before the model they use.
    LlamaModelPtr model_;
    LlamaContextPtr context_;
    std::unique_ptr<mtmd_context, ProjectorFree> projector_;
    std::string template_;
    std::string marker_;
};

// The recognizer's prompt: the chat template applied to a system message (`context`, also
// when empty) and a user message that is only the media marker, with the assistant turn
// opened; with a language, "language {name}<asr_text>" follows. Fails with Internal
// "template: {}" when the template cannot be applied, and with Internal naming the position
// when a text holds a NUL byte (the library takes C strings).
[[nodiscard]] CoreResult<std::string> asr_prompt(const std::string& chatTemplate,
                                                 const std::string& context,
                                                 const std::string& marker,
                                                 const std::optional<std::string>& language);

} // namespace pelnor
