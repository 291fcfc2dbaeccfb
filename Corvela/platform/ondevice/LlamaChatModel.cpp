/*
 * Answers one prompt at a time per context with a llama.cpp model that all calls share. respond()
 * gets the model from loaded(), formats and tokenizes the prompt, checks that it fits, then
 * decodes token by token. The mutex covers loading and the record of the last failed load, not
 * generation. Failures come back as an OnDeviceError whose kind tells the caller whether trying
 * again makes sense.
 */
#include "platform/ondevice/LlamaChatModel.h"

#include "llama/LlamaBackend.h"
#include "llama/LlamaModel.h"
#include "llama/LlamaText.h"
#include "runtime/UserFolders.h"

#include <llama.h>

#include <format>
#include <vector>

namespace corvela {
namespace {

OnDeviceError failure(OnDeviceError::Kind kind, std::string description) {
    return {kind, std::move(description)};
}

// The conversation in the model's own chat template, ending where the answer begins.
std::expected<std::string, OnDeviceError>
prompt(const llama_model* model, const std::string& system, const std::string& user) {
    // A null name asks for the model's default template.
    const char* chatTemplate = llama_model_chat_template(model, nullptr);
    if (!chatTemplate) {
        return std::unexpected(
            failure(OnDeviceError::Kind::Other, "the model has no chat template"));
    }
    // The messages hold bare pointers into `system` and `user`, so both strings must stay
    // unchanged until the template has been applied.
    std::vector<llama_chat_message> messages;
    if (!system.empty()) {
        messages.push_back({"system", system.c_str()});
    }
    messages.push_back({"user", user.c_str()});
    auto applied = pelnor::apply_chat_template(chatTemplate, messages);
    if (!applied) {
        return std::unexpected(
            failure(OnDeviceError::Kind::Other, "the model's chat template is not supported"));
    }
    return std::move(*applied);
}

} // namespace

LlamaChatModel::LlamaChatModel(std::filesystem::path path) : path_(std::move(path)) {}

LlamaChatModel::~LlamaChatModel() = default;

std::filesystem::path LlamaChatModel::standardPath() {
    return pelnor::UserFolders::dataHome() / "Pelnor/models/on-device/chat.gguf";
}

OnDeviceModel::State LlamaChatModel::state() {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path_, error)) {
        return State::NotInstalled;
    }
    // The same mutex is held during a load, so this call waits while one is running.
    std::lock_guard lock(mutex_);
    // A failed file counts as unavailable only while its modification time is the one recorded;
    // replacing the file makes the model available again without a restart.
    if (failed_ && std::filesystem::last_write_time(path_, error) == failedStamp_) {
        return State::Unavailable;
    }
    return State::Available;
}

std::expected<llama_model*, OnDeviceError> LlamaChatModel::loaded() {
    // Held through the whole load, so first calls that arrive together load the model once. Once
    // set, model_ is not replaced, and the returned pointer stays valid without the lock as long
    // as this object lives.
    std::lock_guard lock(mutex_);
    if (model_) {
        return model_.get();
    }
    std::error_code error;
    // Read before loading: if the file is replaced during a load that fails, the recorded time is
    // the older one and the new file is not taken for the failed one.
    const auto stamp = std::filesystem::last_write_time(path_, error);
    if (error) {
        return std::unexpected(failure(OnDeviceError::Kind::Other, "no on-device model installed"));
    }
    // A backend that failed is no fault of the file: the next call tries again.
    if (auto backend = pelnor::shared_llama_backend(); !backend) {
        return std::unexpected(failure(OnDeviceError::Kind::Other, backend.error().message()));
    }
    // Every layer on the GPU where there is one, as the library does by default.
    auto model = pelnor::load_llama_model(path_.string(), true, "model load");
    if (!model) {
        failed_ = true;
        failedStamp_ = stamp;
        return std::unexpected(failure(OnDeviceError::Kind::Other, model.error().message()));
    }
    model_ = std::move(*model);
    failed_ = false;
    return model_.get();
}

std::expected<std::string, OnDeviceError>
LlamaChatModel::respond(const std::string& system, const std::string& user, std::size_t maxTokens) {
    auto model = loaded();
    if (!model) {
        return std::unexpected(model.error());
    }
    const llama_vocab* vocab = llama_model_get_vocab(*model);
    auto text = prompt(*model, system, user);
    if (!text) {
        return std::unexpected(text.error());
    }
    std::vector<llama_token> tokens = pelnor::tokenize_text(vocab, *text, true);
    if (tokens.empty()) {
        return std::unexpected(failure(OnDeviceError::Kind::Other, "the prompt gave no tokens"));
    }
    // The answer's room is reserved up front. With 1000 answer tokens a prompt of 3096 tokens just
    // fits the 4096, and one of 3097 is refused.
    if (tokens.size() + maxTokens > kContextTokens) {
        return std::unexpected(
            failure(OnDeviceError::Kind::ContextExceeded,
                    std::format("{} prompt tokens and {} answer tokens exceed the {} token context",
                                tokens.size(), maxTokens, kContextTokens)));
    }

    llama_context_params params = llama_context_default_params();
    params.n_ctx = kContextTokens;
    // The prompt is decoded as a single batch, so the batch limit must be as large as the longest
    // prompt allowed.
    params.n_batch = kContextTokens;
    params.no_perf = true;
    pelnor::LlamaContextPtr context(llama_init_from_model(*model, params));
    // Reported as Busy because memory may be free again later; OnDeviceChatBackend retries this
    // kind.
    if (!context) {
        return std::unexpected(failure(OnDeviceError::Kind::Busy, "no memory for a new session"));
    }
    pelnor::LlamaSamplerPtr sampler(llama_sampler_init_greedy());

    std::string answer;
    // The batch points at the tokens and does not copy them. That is why `tokens` stays alive, and
    // why `next` is declared outside the loop that decodes it in the following round.
    llama_batch batch = llama_batch_get_one(tokens.data(), static_cast<int32_t>(tokens.size()));
    llama_token next = 0;
    // The first round decodes the whole prompt, each later one only the token just chosen. With
    // maxTokens 0 nothing is decoded and the answer is empty.
    for (std::size_t produced = 0; produced < maxTokens; ++produced) {
        const int32_t status = llama_decode(context.get(), batch);
        // llama_decode gives 1 when it finds no free place in the context's memory for the batch.
        if (status == 1) {
            return std::unexpected(
                failure(OnDeviceError::Kind::Busy, "no room left in the context"));
        }
        if (status != 0) {
            return std::unexpected(
                failure(OnDeviceError::Kind::Other, std::format("decoding failed ({})", status)));
        }
        // Index -1 means the scores of the last token in the batch, the ones that predict what
        // follows.
        next = llama_sampler_sample(sampler.get(), context.get(), -1);
        llama_sampler_accept(sampler.get(), next);
        // Checked before appending, so the end marker does not become part of the answer.
        if (llama_vocab_is_eog(vocab, next)) {
            break;
        }
        answer += pelnor::token_piece(vocab, next, false);
        batch = llama_batch_get_one(&next, 1);
    }
    llama_memory_clear(llama_get_memory(context.get()), true);
    return answer;
}

} // namespace corvela
