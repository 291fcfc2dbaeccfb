#include "platform/ondevice/LlamaChatModel.h"

#include "asr/LlamaBackend.h"
#include "runtime/UserFolders.h"

#include <llama.h>

#include <format>
#include <vector>

namespace corvela {
namespace {

struct ContextFree {
    void operator()(llama_context* context) const { llama_free(context); }
};
struct SamplerFree {
    void operator()(llama_sampler* sampler) const { llama_sampler_free(sampler); }
};

OnDeviceError failure(OnDeviceError::Kind kind, std::string description) {
    return {kind, std::move(description)};
}

// The conversation in the model's own chat template, ending where the answer begins.
std::expected<std::string, OnDeviceError>
prompt(const llama_model* model, const std::string& system, const std::string& user) {
    const char* chatTemplate = llama_model_chat_template(model, nullptr);
    if (!chatTemplate) {
        return std::unexpected(
            failure(OnDeviceError::Kind::Other, "the model has no chat template"));
    }
    std::vector<llama_chat_message> messages;
    if (!system.empty()) {
        messages.push_back({"system", system.c_str()});
    }
    messages.push_back({"user", user.c_str()});
    std::vector<char> buffer(2 * (system.size() + user.size()) + 256);
    int32_t length = llama_chat_apply_template(chatTemplate, messages.data(), messages.size(), true,
                                               buffer.data(), static_cast<int32_t>(buffer.size()));
    if (length > static_cast<int32_t>(buffer.size())) {
        buffer.resize(static_cast<std::size_t>(length));
        length = llama_chat_apply_template(chatTemplate, messages.data(), messages.size(), true,
                                           buffer.data(), static_cast<int32_t>(buffer.size()));
    }
    if (length < 0) {
        return std::unexpected(
            failure(OnDeviceError::Kind::Other, "the model's chat template is not supported"));
    }
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::vector<llama_token> tokenize(const llama_vocab* vocab, const std::string& text) {
    const int32_t needed = -llama_tokenize(vocab, text.data(), static_cast<int32_t>(text.size()),
                                           nullptr, 0, true, true);
    std::vector<llama_token> tokens(static_cast<std::size_t>(std::max(needed, 0)));
    const int32_t count =
        llama_tokenize(vocab, text.data(), static_cast<int32_t>(text.size()), tokens.data(),
                       static_cast<int32_t>(tokens.size()), true, true);
    tokens.resize(static_cast<std::size_t>(std::max(count, 0)));
    return tokens;
}

std::string piece(const llama_vocab* vocab, llama_token token) {
    char buffer[256];
    const int32_t length = llama_token_to_piece(vocab, token, buffer, sizeof buffer, 0, false);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

} // namespace

void LlamaChatModel::ModelFree::operator()(llama_model* model) const {
    llama_model_free(model);
}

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
    std::lock_guard lock(mutex_);
    if (failed_ && std::filesystem::last_write_time(path_, error) == failedStamp_) {
        return State::Unavailable;
    }
    return State::Available;
}

std::expected<llama_model*, OnDeviceError> LlamaChatModel::loaded() {
    std::lock_guard lock(mutex_);
    if (model_) {
        return model_.get();
    }
    std::error_code error;
    const auto stamp = std::filesystem::last_write_time(path_, error);
    if (error) {
        return std::unexpected(failure(OnDeviceError::Kind::Other, "no on-device model installed"));
    }
    auto backend = pelnor::shared_llama_backend();
    if (!backend) {
        return std::unexpected(failure(OnDeviceError::Kind::Other, backend.error().message()));
    }
    pelnor::LlamaBackend::clear_error();
    llama_model_params params = llama_model_default_params();
    model_.reset(llama_model_load_from_file(path_.c_str(), params));
    if (!model_) {
        failed_ = true;
        failedStamp_ = stamp;
        return std::unexpected(failure(OnDeviceError::Kind::Other,
                                       pelnor::LlamaBackend::take_error("the model did not load")));
    }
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
    std::vector<llama_token> tokens = tokenize(vocab, *text);
    if (tokens.empty()) {
        return std::unexpected(failure(OnDeviceError::Kind::Other, "the prompt gave no tokens"));
    }
    if (tokens.size() + maxTokens > kContextTokens) {
        return std::unexpected(
            failure(OnDeviceError::Kind::ContextExceeded,
                    std::format("{} prompt tokens and {} answer tokens exceed the {} token context",
                                tokens.size(), maxTokens, kContextTokens)));
    }

    llama_context_params params = llama_context_default_params();
    params.n_ctx = kContextTokens;
    params.n_batch = kContextTokens;
    params.no_perf = true;
    std::unique_ptr<llama_context, ContextFree> context(llama_init_from_model(*model, params));
    if (!context) {
        return std::unexpected(failure(OnDeviceError::Kind::Busy, "no memory for a new session"));
    }
    std::unique_ptr<llama_sampler, SamplerFree> sampler(llama_sampler_init_greedy());

    std::string answer;
    llama_batch batch = llama_batch_get_one(tokens.data(), static_cast<int32_t>(tokens.size()));
    llama_token next = 0;
    for (std::size_t produced = 0; produced < maxTokens; ++produced) {
        const int32_t status = llama_decode(context.get(), batch);
        if (status == 1) {
            return std::unexpected(
                failure(OnDeviceError::Kind::Busy, "no room left in the context"));
        }
        if (status != 0) {
            return std::unexpected(
                failure(OnDeviceError::Kind::Other, std::format("decoding failed ({})", status)));
        }
        next = llama_sampler_sample(sampler.get(), context.get(), -1);
        llama_sampler_accept(sampler.get(), next);
        if (llama_vocab_is_eog(vocab, next)) {
            break;
        }
        answer += piece(vocab, next);
        batch = llama_batch_get_one(&next, 1);
    }
    llama_memory_clear(llama_get_memory(context.get()), true);
    return answer;
}

} // namespace corvela
