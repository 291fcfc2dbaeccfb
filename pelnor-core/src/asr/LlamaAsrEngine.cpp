/*
 * Runs speech recognition through llama.cpp and its mtmd library. load builds the engine step by
 * step, and generate turns one piece of audio into the model's raw answer: it builds the prompt,
 * tokenizes it together with the audio, evaluates both and then picks tokens one by one. The
 * context is reused between calls, so generate clears its memory first. Errors are returned as
 * values that name the failed step.
 */
#include "asr/LlamaAsrEngine.h"

#include "asr/AsrText.h"
#include "llama/LlamaBackend.h"
#include "llama/LlamaBatch.h"
#include "llama/LlamaModel.h"
#include "llama/LlamaText.h"
#include "runtime/Utf8.h"

#include <llama.h>
#include <mtmd-helper.h>
#include <mtmd.h>

#include <algorithm>
#include <format>
#include <vector>

namespace pelnor {

namespace {

struct BitmapFree {
    void operator()(mtmd_bitmap* bitmap) const { mtmd_bitmap_free(bitmap); }
};
struct ChunksFree {
    void operator()(mtmd_input_chunks* chunks) const { mtmd_input_chunks_free(chunks); }
};

std::optional<std::size_t> nul_position(const std::string& text) {
    auto at = text.find('\0');
    return at == std::string::npos ? std::nullopt : std::optional(at);
}

} // namespace

// Defined here because the header only forward-declares mtmd_context.
void LlamaAsrEngine::ProjectorFree::operator()(mtmd_context* projector) const {
    mtmd_free(projector);
}

LlamaAsrEngine::~LlamaAsrEngine() = default;

CoreResult<std::string> asr_prompt(const std::string& chatTemplate, const std::string& context,
                                   const std::string& marker,
                                   const std::optional<std::string>& language) {
    for (const std::string* text : {&context, &marker}) {
        if (auto at = nul_position(*text)) {
            return std::unexpected(
                CoreError::internal(std::format("the text holds a NUL byte at position {}", *at)));
        }
    }
    // The messages hold pointers into context and marker, not copies, so both strings must outlive
    // the template call.
    const llama_chat_message messages[] = {{"system", context.c_str()}, {"user", marker.c_str()}};
    auto applied = apply_chat_template(chatTemplate.c_str(), messages);
    if (!applied) {
        return std::unexpected(
            LlamaBackend::failure("template", "the chat template is not supported"));
    }
    std::string prompt = std::move(*applied);
    if (language) {
        // The text follows the opened assistant turn, so the model takes the header as already
        // written and goes on with the transcript. For English the prompt ends in "language
        // English<asr_text>".
        prompt += std::format("language {}{}", *language, kAsrTextMarker);
    }
    return prompt;
}

CoreResult<std::unique_ptr<AsrEngine>> LlamaAsrEngine::load(const LocalAsrConfig& config) {
    const int threads = static_cast<int>(std::max<std::uint32_t>(config.nThreads, 1));
    // The engine exists before its parts, so a return on error below destroys it and frees what
    // was loaded so far.
    auto engine = std::make_unique<LlamaAsrEngine>(Loading{});

    auto model = load_llama_model(config.modelPath, config.useGpu, "model load");
    if (!model) {
        return std::unexpected(model.error());
    }
    engine->model_ = std::move(*model);

    auto contextParams = llama_context_default_params();
    contextParams.n_ctx = kContextTokens;
    contextParams.n_batch = kBatchTokens;
    contextParams.n_ubatch = kBatchTokens;
    contextParams.n_threads = threads;
    contextParams.n_threads_batch = threads;
    auto context = new_llama_context(engine->model_.get(), contextParams, "context");
    if (!context) {
        return std::unexpected(context.error());
    }
    engine->context_ = std::move(*context);

    // generate puts this same marker into the prompt. The projector must know it to find where the
    // audio belongs.
    engine->marker_ = mtmd_default_marker();
    auto projectorParams = mtmd_context_params_default();
    projectorParams.use_gpu = config.useGpu;
    projectorParams.print_timings = false;
    projectorParams.n_threads = threads;
    projectorParams.media_marker = engine->marker_.c_str();
    LlamaBackend::clear_error();
    engine->projector_.reset(
        mtmd_init_from_file(config.mmprojPath.c_str(), engine->model_.get(), projectorParams));
    if (!engine->projector_) {
        return std::unexpected(
            LlamaBackend::failure("mmproj load", "the projector file could not be loaded"));
    }
    // A projector can load well and still handle images alone, so audio support is checked here
    // rather than at the first utterance.
    if (!mtmd_support_audio(engine->projector_.get())) {
        return std::unexpected(CoreError::internal("mmproj has no audio encoder"));
    }

    LlamaBackend::clear_error();
    const char* chatTemplate = llama_model_chat_template(engine->model_.get(), nullptr);
    if (chatTemplate == nullptr) {
        return std::unexpected(
            LlamaBackend::failure("chat template", "the model has no chat template"));
    }
    engine->template_ = chatTemplate;
    return engine;
}

CoreResult<std::string> LlamaAsrEngine::generate(std::span<const float> samples,
                                                 const std::string& context,
                                                 const std::optional<std::string>& language) {
    llama_context* ctx = context_.get();
    if (auto* memory = llama_get_memory(ctx)) {
        // Without this the tokens of the previous call would still occupy the context, while the
        // evaluation below starts again at position 0.
        llama_memory_clear(memory, true);
    }
    auto prompt = asr_prompt(template_, context, marker_, language);
    if (!prompt) {
        return std::unexpected(prompt.error());
    }

    // mtmd's audio preprocessing aborts the process on a single sample.
    if (samples.size() < kLeastSamples) {
        return std::unexpected(CoreError::internal(
            std::format("audio bitmap: at least {} samples are needed", kLeastSamples)));
    }
    LlamaBackend::clear_error();
    std::unique_ptr<mtmd_bitmap, BitmapFree> bitmap(
        mtmd_bitmap_init_from_audio(samples.size(), samples.data()));
    if (!bitmap) {
        return std::unexpected(LlamaBackend::failure("audio bitmap", "the audio was not taken"));
    }

    std::unique_ptr<mtmd_input_chunks, ChunksFree> chunks(mtmd_input_chunks_init());
    // The two flags are add_special and parse_special. The second makes the template's control
    // markers become single tokens rather than plain text.
    mtmd_input_text text{prompt->c_str(), prompt->size(), true, true};
    const mtmd_bitmap* bitmaps[] = {bitmap.get()};
    LlamaBackend::clear_error();
    if (int32_t code = mtmd_tokenize(projector_.get(), chunks.get(), &text, bitmaps, 1);
        code != 0) {
        return std::unexpected(
            LlamaBackend::failure("tokenize", std::format("mtmd_tokenize returned {}", code)));
    }

    llama_pos position = 0;
    LlamaBackend::clear_error();
    // Evaluation starts at position 0 of sequence 0 and leaves the next free position in position.
    // The true asks for logits of the last token, which the first sampling step below reads.
    if (int32_t code = mtmd_helper_eval_chunks(projector_.get(), ctx, chunks.get(), 0, 0,
                                               kBatchTokens, true, &position);
        code != 0) {
        return std::unexpected(LlamaBackend::failure(
            "eval", std::format("mtmd_helper_eval_chunks returned {}", code)));
    }

    LlamaSamplerPtr sampler(llama_sampler_init_greedy());
    const llama_vocab* vocab = llama_model_get_vocab(model_.get());
    LlamaBatch batch(1);
    std::string bytes;
    // Each round samples from the latest logits, then decodes the chosen token at position to get
    // the next ones. An end token is not added to the answer. Reaching the limit is no error: the
    // text so far is returned. A failed decode discards it.
    for (int i = 0; i < kMostGeneratedTokens; ++i) {
        llama_token token = llama_sampler_sample(sampler.get(), ctx, -1);
        llama_sampler_accept(sampler.get(), token);
        if (llama_vocab_is_eog(vocab, token)) {
            break;
        }
        bytes += token_piece(vocab, token, true);
        batch.clear();
        // The batch has room for one token, so it is cleared each round. Logits are requested
        // because the next round samples at index -1, the last output.
        static_cast<void>(batch.add(token, position, 0, true));
        LlamaBackend::clear_error();
        if (int32_t code = llama_decode(ctx, batch.get()); code != 0) {
            return std::unexpected(
                LlamaBackend::failure("decode", std::format("llama_decode returned {}", code)));
        }
        ++position;
    }
    // A token may hold just part of a multi-byte character, so the bytes are converted together at
    // the end and not piece by piece.
    return lossy_utf8(bytes);
}

} // namespace pelnor
