#include "asr/LlamaAsrEngine.h"

#include "asr/AsrText.h"
#include "asr/LlamaBackend.h"
#include "runtime/Utf8.h"

#include <llama.h>
#include <mtmd-helper.h>
#include <mtmd.h>

#include <algorithm>
#include <format>
#include <vector>

namespace pelnor {

namespace {

CoreError internal(std::string_view what, std::string_view fallback) {
    return CoreError::internal(std::format("{}: {}", what, LlamaBackend::take_error(fallback)));
}

struct BitmapFree {
    void operator()(mtmd_bitmap* bitmap) const { mtmd_bitmap_free(bitmap); }
};
struct ChunksFree {
    void operator()(mtmd_input_chunks* chunks) const { mtmd_input_chunks_free(chunks); }
};
struct SamplerFree {
    void operator()(llama_sampler* sampler) const { llama_sampler_free(sampler); }
};

// A batch with room for one token, freed with the batch.
class OneTokenBatch {
public:
    OneTokenBatch() : batch_(llama_batch_init(1, 0, 1)) {}
    ~OneTokenBatch() { llama_batch_free(batch_); }
    OneTokenBatch(const OneTokenBatch&) = delete;
    OneTokenBatch& operator=(const OneTokenBatch&) = delete;

    llama_batch& set(llama_token token, llama_pos position) {
        batch_.n_tokens = 1;
        batch_.token[0] = token;
        batch_.pos[0] = position;
        batch_.n_seq_id[0] = 1;
        batch_.seq_id[0][0] = 0;
        batch_.logits[0] = 1;
        return batch_;
    }

private:
    llama_batch batch_;
};

std::optional<std::size_t> nul_position(const std::string& text) {
    auto at = text.find('\0');
    return at == std::string::npos ? std::nullopt : std::optional(at);
}

} // namespace

void LlamaAsrEngine::ModelFree::operator()(llama_model* model) const {
    llama_model_free(model);
}
void LlamaAsrEngine::ContextFree::operator()(llama_context* context) const {
    llama_free(context);
}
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
    const llama_chat_message messages[] = {{"system", context.c_str()}, {"user", marker.c_str()}};
    std::vector<char> buffer(2 * (context.size() + marker.size()) + 256);
    int32_t length = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        LlamaBackend::clear_error();
        length = llama_chat_apply_template(chatTemplate.c_str(), messages, 2, true, buffer.data(),
                                           static_cast<int32_t>(buffer.size()));
        if (length < 0) {
            return std::unexpected(internal("template", "the chat template is not supported"));
        }
        if (static_cast<std::size_t>(length) <= buffer.size()) {
            break;
        }
        buffer.resize(static_cast<std::size_t>(length));
    }
    std::string prompt(buffer.data(), static_cast<std::size_t>(length));
    if (language) {
        prompt += std::format("language {}{}", *language, kAsrTextMarker);
    }
    return prompt;
}

CoreResult<std::unique_ptr<AsrEngine>> LlamaAsrEngine::load(const LocalAsrConfig& config) {
    auto backend = shared_llama_backend();
    if (!backend) {
        return std::unexpected(backend.error());
    }
    const int threads = static_cast<int>(std::max<std::uint32_t>(config.nThreads, 1));
    auto engine = std::make_unique<LlamaAsrEngine>(Loading{});

    auto modelParams = llama_model_default_params();
    modelParams.n_gpu_layers = config.useGpu ? 999 : 0;
    LlamaBackend::clear_error();
    engine->model_.reset(llama_model_load_from_file(config.modelPath.c_str(), modelParams));
    if (!engine->model_) {
        return std::unexpected(internal("model load", "the model file could not be loaded"));
    }

    auto contextParams = llama_context_default_params();
    contextParams.n_ctx = kContextTokens;
    contextParams.n_batch = kBatchTokens;
    contextParams.n_ubatch = kBatchTokens;
    contextParams.n_threads = threads;
    contextParams.n_threads_batch = threads;
    LlamaBackend::clear_error();
    engine->context_.reset(llama_init_from_model(engine->model_.get(), contextParams));
    if (!engine->context_) {
        return std::unexpected(internal("context", "the context could not be created"));
    }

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
        return std::unexpected(internal("mmproj load", "the projector file could not be loaded"));
    }
    if (!mtmd_support_audio(engine->projector_.get())) {
        return std::unexpected(CoreError::internal("mmproj has no audio encoder"));
    }

    LlamaBackend::clear_error();
    const char* chatTemplate = llama_model_chat_template(engine->model_.get(), nullptr);
    if (chatTemplate == nullptr) {
        return std::unexpected(internal("chat template", "the model has no chat template"));
    }
    engine->template_ = chatTemplate;
    return engine;
}

CoreResult<std::string> LlamaAsrEngine::generate(std::span<const float> samples,
                                                 const std::string& context,
                                                 const std::optional<std::string>& language) {
    llama_context* ctx = context_.get();
    if (auto* memory = llama_get_memory(ctx)) {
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
        return std::unexpected(internal("audio bitmap", "the audio was not taken"));
    }

    std::unique_ptr<mtmd_input_chunks, ChunksFree> chunks(mtmd_input_chunks_init());
    mtmd_input_text text{prompt->c_str(), prompt->size(), true, true};
    const mtmd_bitmap* bitmaps[] = {bitmap.get()};
    LlamaBackend::clear_error();
    if (int32_t code = mtmd_tokenize(projector_.get(), chunks.get(), &text, bitmaps, 1);
        code != 0) {
        return std::unexpected(
            internal("tokenize", std::format("mtmd_tokenize returned {}", code)));
    }

    llama_pos position = 0;
    LlamaBackend::clear_error();
    if (int32_t code = mtmd_helper_eval_chunks(projector_.get(), ctx, chunks.get(), 0, 0,
                                               kBatchTokens, true, &position);
        code != 0) {
        return std::unexpected(
            internal("eval", std::format("mtmd_helper_eval_chunks returned {}", code)));
    }

    std::unique_ptr<llama_sampler, SamplerFree> sampler(llama_sampler_init_greedy());
    const llama_vocab* vocab = llama_model_get_vocab(model_.get());
    OneTokenBatch batch;
    std::string bytes;
    for (int i = 0; i < kMostGeneratedTokens; ++i) {
        llama_token token = llama_sampler_sample(sampler.get(), ctx, -1);
        llama_sampler_accept(sampler.get(), token);
        if (llama_vocab_is_eog(vocab, token)) {
            break;
        }
        char piece[256];
        int32_t length = llama_token_to_piece(vocab, token, piece, sizeof piece, 0, true);
        if (length < 0) {
            std::string larger(static_cast<std::size_t>(-length), '\0');
            length = llama_token_to_piece(vocab, token, larger.data(),
                                          static_cast<int32_t>(larger.size()), 0, true);
            bytes.append(larger.data(), static_cast<std::size_t>(std::max(length, 0)));
        } else {
            bytes.append(piece, static_cast<std::size_t>(length));
        }
        LlamaBackend::clear_error();
        if (int32_t code = llama_decode(ctx, batch.set(token, position)); code != 0) {
            return std::unexpected(
                internal("decode", std::format("llama_decode returned {}", code)));
        }
        ++position;
    }
    return lossy_utf8(bytes);
}

} // namespace pelnor
