#pragma once

#include "llm/HttpFailure.h"
#include "llm/HttpRequest.h"
#include "llm/HttpTransport.h"
#include "llm/LlmConfig.h"
#include "llm/RequestParameters.h"
#include "llm/TranslationResult.h"
#include "runtime/ChatBackend.h"
#include "runtime/Clock.h"
#include "runtime/CoreError.h"
#include "runtime/Future.h"
#include "runtime/Task.h"
#include "runtime/TextSink.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pelnor {

// The core's language-model client: chat, streamed chat, caption translation and correction,
// and embeddings, through one configured HTTP provider (an OpenAI-compatible endpoint, Azure
// OpenAI or the Anthropic messages API), with the application's ChatBackend as the fallback.
//
// A client is made for one configuration and shared by reference count; every task it starts
// holds its own reference. Any thread may call any member at any time. HTTP exchanges run on
// the runtime's blocking pool, never on its two workers. What the client learns about the
// endpoint (the parameter fall-backs), the 30 s pause of a failing primary and its counters
// last as long as the object; a new configuration means a new client.
//
// Awaitable operations fail with CoreError: Network (the endpoint could not be reached or did
// not answer within the time-out), Api (an error status or no usable answer), Unavailable (no
// usable provider or key), Refused (the provider or the fallback declined), Internal ("task
// failed: …"). Dropping a returned future does not stop the request. The API key is never
// logged, and never sent over plain http to a host that is not local.
class LlmClient : public std::enable_shared_from_this<LlmClient> {
    struct Private {};

public:
    // The clock gives now() for the primary's pause.
    [[nodiscard]] static std::shared_ptr<LlmClient>
    create(LlmConfig cfg, std::shared_ptr<Clock> clock = system_clock());

    LlmClient(Private, LlmConfig cfg, std::shared_ptr<Clock> clock);
    LlmClient(const LlmClient&) = delete;
    LlmClient& operator=(const LlmClient&) = delete;

    // --- Configuration and availability

    // Replaces the fallback backend (none removes it). Requests already running keep the one
    // they started with.
    void set_fallback(std::shared_ptr<ChatBackend> backend);

    // Whether the HTTP provider can be used: enabled, and a key or a local endpoint.
    [[nodiscard]] bool primary_available() const;
    [[nodiscard]] bool api_available() const { return primary_available(); }
    // The provider, or else a fallback attached.
    [[nodiscard]] bool available() const;
    [[nodiscard]] bool has_embeddings() const;
    [[nodiscard]] std::string model() const { return cfg_.model; }
    [[nodiscard]] const LlmConfig& config() const { return cfg_; }
    // The display text of the failure that started the latest pause; "" after a success.
    [[nodiscard]] std::string last_primary_error() const;
    [[nodiscard]] std::uint64_t primary_refusals() const;
    [[nodiscard]] bool using_fallback() const;

    // The chat URL: the base URL without trailing "/", then "/messages" for "anthropic" and
    // "/chat/completions" otherwise.
    [[nodiscard]] std::string endpoint() const;

    // `request` with the provider's authentication headers added.
    [[nodiscard]] llm::HttpRequest auth(llm::HttpRequest request) const;

    // The message of the Network error for a failed exchange: "timeout after {n}s ({host})",
    // "cannot connect to {host} (network / endpoint?)", "request failed: {host}", or the
    // failure's own text.
    [[nodiscard]] std::string describe(const llm::HttpFailure& failure, double timeoutSecs) const;

    // --- Chat with the primary only (the research agent's model step)

    // One plain exchange with the provider, with the parameter fall-backs and one retry; the
    // answer trimmed. A time-out of 0 or less selects cfg.timeoutSecs. Never fails Internal
    // except for a task failure.
    [[nodiscard]] Future<std::string> chat_primary(std::string system, std::string user,
                                                   double timeoutSecs);

    // One exchange with the messages API; `content` is the user text as a JSON string or the
    // blocks of anthropic_blocks().
    [[nodiscard]] Future<std::string> chat_anthropic(std::string system, nlohmann::json content,
                                                     double timeoutSecs);

    // --- Chat with fallback

    // The primary, or the fallback when the primary is unusable, paused or gave no answer.
    // priority 0 is urgent, 1 normal (passed to the fallback).
    [[nodiscard]] Future<std::string> chat_with_fallback(std::string system, std::string user,
                                                         double timeoutSecs, std::uint8_t priority);

    // chat_with_fallback with priority 1, as a task.
    [[nodiscard]] Future<std::string> run_chat_task(std::string system, std::string user,
                                                    double timeoutSecs);
    [[nodiscard]] Future<std::string> chat(std::string system, std::string user,
                                           double timeoutSecs);
    // With priority 0.
    [[nodiscard]] Future<std::string> chat_now(std::string system, std::string user,
                                               double timeoutSecs);

    // --- Streamed chat

    // Streams the primary's answer into `sink` (on_text per piece, on_status while the model
    // thinks); when streaming fails or gives no text, asks chat_with_fallback and hands its
    // whole answer to on_text once. The sink is called from the core's threads, one call at a
    // time, in order; it is held until the request ends. Gives the trimmed answer.
    [[nodiscard]] Future<std::string> run_stream_chat_task(std::string system, std::string user,
                                                           double timeoutSecs,
                                                           std::shared_ptr<TextSink> sink);
    [[nodiscard]] Future<std::string> chat_streamed(std::string system, std::string user,
                                                    double timeoutSecs,
                                                    std::shared_ptr<TextSink> sink);

    // --- Captions (urgent, through chat_with_fallback with cfg.timeoutSecs)

    // Translates the newest caption with context and glossary; also gives its correction.
    [[nodiscard]] Future<TranslationResult> translate(std::string text,
                                                      std::vector<std::string> context,
                                                      std::string target,
                                                      std::vector<std::string> glossary);
    // The caption with its recognition errors fixed; "" when there is no usable correction.
    [[nodiscard]] Future<std::string> correct_caption(std::string text,
                                                      std::vector<std::string> context,
                                                      std::vector<std::string> glossary);
    // One text translated without context.
    [[nodiscard]] Future<std::string> translate_plain(std::string text, std::string target);

    // --- Embeddings

    // One vector per text from "{base}/embeddings", ordered by the index the provider gives;
    // not checked against the texts. Fixed 60 s time-out, no retry.
    [[nodiscard]] Future<std::vector<std::vector<float>>> embed(std::vector<std::string> texts,
                                                                std::string model);

private:
    struct JsonReply {
        long status = 0;
        nlohmann::json value;
    };

    // What tells the two chat wire formats apart in one plain exchange: the 400 fall-back
    // ladder, the answer parser, the attempt cap and whether a network retry is logged.
    struct Wire {
        bool (llm::RequestParameters::*fallback)(nlohmann::json& body, std::string_view message);
        CoreResult<std::string> (*answer)(const nlohmann::json& reply, std::string_view model);
        int attempts;
        bool logNetworkRetry;
    };

    double resolve_timeout(double timeoutSecs) const;
    std::optional<CoreError> insecure_key() const;
    std::shared_ptr<ChatBackend> current_fallback() const;

    // Blocking bodies, run on the blocking pool.
    std::expected<JsonReply, CoreError> send_json(const nlohmann::json& body, double timeoutSecs);
    CoreResult<std::string> primary_exchange(const std::string& system, const std::string& user,
                                             double timeoutSecs);
    CoreResult<std::string> anthropic_exchange(const std::string& system,
                                               const nlohmann::json& content, double timeoutSecs);
    CoreResult<std::string> exchange(const Wire& wire, nlohmann::json body, double timeoutSecs);
    CoreResult<std::string> stream_exchange(const std::string& system, const std::string& user,
                                            double timeoutSecs, TextSink& sink);
    CoreResult<std::vector<std::vector<float>>> embed_request(const std::vector<std::string>& texts,
                                                              const std::string& model);

    // Coroutine bodies, run on the runtime's workers.
    static Task<std::string> fallback_body(std::shared_ptr<LlmClient> self, std::string system,
                                           std::string user, double timeoutSecs,
                                           std::uint8_t priority);
    static Task<std::string> stream_body(std::shared_ptr<LlmClient> self, std::string system,
                                         std::string user, double timeoutSecs,
                                         std::shared_ptr<TextSink> sink);
    static Task<TranslationResult> translate_body(std::shared_ptr<LlmClient> self, std::string text,
                                                  std::vector<std::string> context,
                                                  std::string target,
                                                  std::vector<std::string> glossary);
    static Task<std::string> correct_body(std::shared_ptr<LlmClient> self, std::string text,
                                          std::vector<std::string> context,
                                          std::vector<std::string> glossary);
    static Task<std::string> translate_plain_body(std::shared_ptr<LlmClient> self, std::string text,
                                                  std::string target);

    const LlmConfig cfg_;
    const std::shared_ptr<Clock> clock_;
    const llm::HttpTransport transport_;
    llm::RequestParameters params_;

    mutable std::mutex fallbackMutex_;
    std::shared_ptr<ChatBackend> fallback_;
    mutable std::mutex backoffMutex_;
    double primary_backoff_until_ = 0.0;
    mutable std::mutex errorMutex_;
    std::string last_primary_error_;
    std::atomic<std::uint64_t> primary_refusals_{0};
    std::atomic<bool> using_fallback_{false};
};

// Anthropic content blocks of the non-empty `parts`, in order; the first and the next-to-last
// block carry a cache breakpoint when there are two or more.
[[nodiscard]] nlohmann::json anthropic_blocks(const std::vector<std::string>& parts);

} // namespace pelnor
