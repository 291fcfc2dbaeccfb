#pragma once

#include "llama/LlamaHandles.h"
#include "platform/ondevice/OnDeviceModel.h"

#include <filesystem>
#include <memory>
#include <mutex>

namespace corvela {

// A local GGUF chat model run by llama.cpp: the prompt is made with the model's own chat
// template, generation uses the greedy sampler and stops at an end-of-generation token or
// after maxTokens. The model is loaded on the first respond() and kept; each call makes its
// own context of 4096 tokens, so calls may run at once.
//
// state() is NotInstalled while no file is at `path`, Unavailable after the file failed to
// load (a later call tries again when the file changed), Available otherwise.
class LlamaChatModel final : public OnDeviceModel {
public:
    static constexpr std::size_t kContextTokens = 4096;

    explicit LlamaChatModel(std::filesystem::path path);
    ~LlamaChatModel() override;

    // $XDG_DATA_HOME/Pelnor/models/on-device/chat.gguf, where the model store keeps it.
    static std::filesystem::path standardPath();

    State state() override;
    std::expected<std::string, OnDeviceError>
    respond(const std::string& system, const std::string& user, std::size_t maxTokens) override;

private:
    std::expected<llama_model*, OnDeviceError> loaded();

    const std::filesystem::path path_;
    std::mutex mutex_;
    pelnor::LlamaModelPtr model_;
    std::filesystem::file_time_type failedStamp_{};
    bool failed_ = false;
};

} // namespace corvela
