/*
 * Sends chat, streamed chat, caption and embedding requests to the configured provider, with an
 * optional second backend behind the chats. Public calls start a coroutine or a blocking-pool job
 * that holds the client by shared pointer. Chats, captions included, pass through fallback_body(),
 * which chooses between primary and fallback and keeps the pause, last error and flag that later
 * requests consult. Below it, exchange() does the HTTP attempts for both wire formats. Streaming
 * tries its own request first and drops to the plain path when that gives no text; embeddings go
 * straight to HTTP and have no fallback.
 */
#include "llm/LlmClient.h"

#include "llm/CaptionText.h"
#include "llm/ChatReply.h"
#include "llm/EndpointUrl.h"
#include "llm/StreamReader.h"
#include "llm/TranslationPrompts.h"
#include "runtime/Log.h"
#include "runtime/Runtime.h"
#include "runtime/Utf8.h"

#include <format>
#include <utility>

namespace pelnor {

using llm::HttpFailure;
using llm::HttpRequest;
using nlohmann::json;

namespace {

constexpr std::chrono::seconds kConnectTimeout{10};
// Seconds for which chats go straight to the fallback after the primary has failed.
constexpr double kPrimaryPauseSecs = 30.0;
// Upper limits on the sends of one exchange, the first one included.
constexpr int kOpenAiAttempts = 6;
constexpr int kAnthropicAttempts = 3;
constexpr double kEmbedTimeoutSecs = 60.0;
constexpr std::size_t kStreamErrorChars = 200;
constexpr std::size_t kNoAnswerNoticeChars = 80;
constexpr std::size_t kCommentaryLogChars = 160;
// Comment-stripping that removes more than this many characters is worth a log line.
constexpr std::size_t kCommentaryMinChars = 8;

// Every exchange waits at least a second; a time-out that is not a number becomes 1 s.
double send_timeout(double secs) {
    return secs >= 1.0 ? secs : 1.0;
}

// Puts a backend's failure into the client's own error kinds: a busy backend counts as a network
// error, and what has no kind of its own becomes Api.
CoreError from_backend(const BackendError& error) {
    switch (error.kind()) {
    case BackendError::Kind::Refused:
        return CoreError::refused(error.message());
    case BackendError::Kind::Unavailable:
        return CoreError::unavailable(error.message());
    case BackendError::Kind::Busy:
        return CoreError::network(error.message());
    case BackendError::Kind::Other:
        break;
    }
    return CoreError::api(error.message());
}

// The fallback's answer as it comes, its failure as a CoreError. The backend stays alive until
// it has answered.
Future<std::string> ask(const std::shared_ptr<ChatBackend>& backend, std::string system,
                        std::string user, std::uint8_t priority) {
    Promise<std::string> promise;
    call_chat(*backend, std::move(system), std::move(user), priority)
        .then([promise, backend](const std::expected<std::string, BackendError>& answer) {
            if (answer) {
                promise.set(*answer);
            } else {
                promise.set(std::unexpected(from_backend(answer.error())));
            }
        });
    return promise.future();
}

// The caption's corrected form, when the model gave one that is not a remark.
std::string usable_source(const std::string& reply) {
    std::optional<std::string> source = extract_tag(reply, "source");
    // A missing, empty or chatty source all give "", which callers read as "no correction".
    if (!source || source->empty() || looks_like_commentary(*source)) {
        return "";
    }
    return *source;
}

std::string one_line(std::string_view text) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        // Drops the CR of a CRLF pair so that "a\r\nb" and "a\nb" both become "a ⏎ b"; a lone CR
        // is kept.
        if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') {
            continue;
        }
        if (text[pos] == '\n') {
            out += " ⏎ ";
        } else {
            out += text[pos];
        }
    }
    return out;
}

// Takes the place of a null sink, so that the streaming code can call its sink without checking.
class NullSink final : public TextSink {
public:
    void on_status(const std::string&) override {}
    void on_text(const std::string&) override {}
};

} // namespace

// The Private tag keeps construction to this function, so that a client is owned by a shared_ptr
// from the start; shared_from_this() in the request methods depends on that. A null clock means
// the system clock.
std::shared_ptr<LlmClient> LlmClient::create(LlmConfig cfg, std::shared_ptr<Clock> clock) {
    return std::make_shared<LlmClient>(Private{}, std::move(cfg),
                                       clock ? std::move(clock) : system_clock());
}

LlmClient::LlmClient(Private, LlmConfig cfg, std::shared_ptr<Clock> clock)
    : cfg_(std::move(cfg)), clock_(std::move(clock)), transport_(kConnectTimeout) {}

// --- Configuration and availability

void LlmClient::set_fallback(std::shared_ptr<ChatBackend> backend) {
    {
        std::lock_guard lock(fallbackMutex_);
        fallback_.swap(backend);
    }
    // `backend` now holds the old one, released outside the lock.
    std::lock_guard lock(fallbackMutex_);
    // The member is read again under the lock, since another call may have set a backend in
    // between. With none left, the flag must not go on reporting a fallback in use.
    if (!fallback_) {
        using_fallback_.store(false);
    }
}

std::shared_ptr<ChatBackend> LlmClient::current_fallback() const {
    std::lock_guard lock(fallbackMutex_);
    return fallback_;
}

bool LlmClient::primary_available() const {
    if (!cfg_.enabled) {
        return false;
    }
    if (!trim(cfg_.apiKey).empty()) {
        return true;
    }
    // The host itself decides, not text elsewhere in the URL ("/v10.2", a query).
    return llm::is_local_host(llm::url_host(ascii_lower(cfg_.baseUrl)));
}

bool LlmClient::available() const {
    return primary_available() || current_fallback() != nullptr;
}

bool LlmClient::has_embeddings() const {
    return primary_available() && cfg_.provider != "anthropic";
}

std::string LlmClient::last_primary_error() const {
    std::lock_guard lock(errorMutex_);
    return last_primary_error_;
}

std::uint64_t LlmClient::primary_refusals() const {
    return primary_refusals_.load();
}

bool LlmClient::using_fallback() const {
    return using_fallback_.load();
}

std::string LlmClient::endpoint() const {
    std::string base = cfg_.baseUrl;
    while (base.ends_with('/')) {
        base.pop_back();
    }
    return base + (cfg_.provider == "anthropic" ? "/messages" : "/chat/completions");
}

HttpRequest LlmClient::auth(HttpRequest request) const {
    // A local server may run without a key; the placeholder keeps the header from going out with
    // an empty value.
    const std::string key = cfg_.apiKey.empty() ? std::string("not-needed") : cfg_.apiKey;
    // Here the key goes out under both header names, so an endpoint that reads either one finds
    // it.
    if (cfg_.provider == "azure") {
        request.headers.emplace_back("api-key", key);
        request.headers.emplace_back("Authorization", "Bearer " + key);
    } else if (cfg_.provider == "anthropic") {
        request.headers.emplace_back("x-api-key", key);
        request.headers.emplace_back("anthropic-version", "2026-10-21");
    } else {
        request.headers.emplace_back("Authorization", "Bearer " + key);
    }
    return request;
}

// Words a transport failure for users and logs. Time-out, connection and send failures name the
// host alone, without the rest of the URL, as in "timeout after 30s (api.example.com)"; other
// failures keep the library's text.
std::string LlmClient::describe(const HttpFailure& failure, double timeoutSecs) const {
    std::string host = llm::url_host(cfg_.baseUrl);
    switch (failure.kind) {
    case HttpFailure::Kind::Timeout:
        return std::format("timeout after {:.0f}s ({})", timeoutSecs, host);
    case HttpFailure::Kind::Connect:
        return std::format("cannot connect to {} (network / endpoint?)", host);
    case HttpFailure::Kind::Send:
        return std::format("request failed: {}", host);
    case HttpFailure::Kind::Other:
        break;
    }
    return failure.text;
}

// Zero or a negative value asks for the configured time-out; the caption requests pass 0 for this
// reason.
double LlmClient::resolve_timeout(double timeoutSecs) const {
    return timeoutSecs > 0 ? timeoutSecs : cfg_.timeoutSecs;
}

// Gives the error to return when a key would travel unencrypted to a remote host, and nothing
// otherwise. A base URL without a scheme counts as http here too. exchange(), stream_body() and
// embed() ask before they send.
std::optional<CoreError> LlmClient::insecure_key() const {
    if (cfg_.apiKey.empty() || llm::url_scheme(cfg_.baseUrl) != "http" ||
        llm::is_local_host(llm::url_host(cfg_.baseUrl))) {
        return std::nullopt;
    }
    return CoreError::unavailable("API key not sent over plain http to a remote host; use https / "
                                  "不经明文 http 向远程主机发送 API 密钥，请使用 https");
}

// --- Chat over HTTP

std::expected<LlmClient::JsonReply, CoreError> LlmClient::send_json(const json& body,
                                                                    double timeoutSecs) {
    // Only a transport failure is an error here. A reply of any status is returned with its parsed
    // body, and the caller judges the status.
    double timeout = send_timeout(timeoutSecs);
    auto response = transport_.post(auth({endpoint(), {}, llm::compact(body), timeout}));
    if (!response) {
        return std::unexpected(CoreError::network(describe(response.error(), timeout)));
    }
    return JsonReply{response->status, llm::parse_reply(response->body)};
}

// Picks the wire format by provider. The user text goes to the Anthropic side as a JSON string,
// where chat_anthropic() may pass content blocks instead.
CoreResult<std::string> LlmClient::primary_exchange(const std::string& system,
                                                    const std::string& user, double timeoutSecs) {
    if (cfg_.provider == "anthropic") {
        return anthropic_exchange(system, json(user), timeoutSecs);
    }
    // A Wire holds what differs between the formats for exchange(): the handler for a 400, the
    // reader of the answer, the number of attempts, and whether a network retry is logged.
    static constexpr Wire kOpenAi{&llm::RequestParameters::openai_fallback, &llm::openai_answer,
                                  kOpenAiAttempts, true};
    return exchange(kOpenAi, params_.openai_body(cfg_, system, user, false), timeoutSecs);
}

CoreResult<std::string> LlmClient::anthropic_exchange(const std::string& system,
                                                      const json& content, double timeoutSecs) {
    static constexpr Wire kAnthropic{&llm::RequestParameters::anthropic_fallback,
                                     &llm::anthropic_answer, kAnthropicAttempts, false};
    return exchange(kAnthropic, params_.anthropic_body(cfg_, system, content, false), timeoutSecs);
}

// Sends the body until an answer or a final error comes. A 2xx reply goes to the wire's reader, a
// 400 to its parameter fallback; a network error or a 5xx is tried once more; other statuses end
// the exchange at once.
CoreResult<std::string> LlmClient::exchange(const Wire& wire, json body, double timeoutSecs) {
    double timeout = resolve_timeout(timeoutSecs);
    if (!primary_available()) {
        return std::unexpected(CoreError::unavailable("API key not set"));
    }
    if (auto refused = insecure_key()) {
        return std::unexpected(*refused);
    }
    // One retry for the whole exchange, shared by network errors and 5xx replies: a 503 after a
    // retried connection failure is final.
    bool retryLeft = true;
    for (int attempt = 1;; ++attempt) {
        auto reply = send_json(body, timeout);
        if (!reply) {
            if (!retryLeft) {
                return std::unexpected(reply.error());
            }
            retryLeft = false;
            if (wire.logNetworkRetry) {
                log_warn("[llm] network error, retrying once: {}", reply.error().display());
            }
        } else if (reply->status == 400) {
            std::optional<std::string> message = llm::error_message(reply->value);
            // The fallback gets the body and the server's message. True means the body, as the
            // fallback left it, is sent again; false ends the exchange. 400s do not use up the one
            // retry.
            if (!(params_.*wire.fallback)(body, message.value_or(""))) {
                // fallback_body() recognises a rejected request by this "400" prefix; changing the
                // wording here would make it pause the primary instead.
                return std::unexpected(CoreError::api("400: " + message.value_or("bad request")));
            }
        } else if (reply->status >= 500) {
            if (!retryLeft) {
                return std::unexpected(llm::status_error(reply->status, reply->value));
            }
            retryLeft = false;
        } else if (reply->status >= 300) {
            return std::unexpected(llm::status_error(reply->status, reply->value));
        } else {
            return wire.answer(reply->value, cfg_.model);
        }
        // With three attempts, a third 400 ends here even if the fallback accepted it; there is no
        // fourth send.
        if (attempt >= wire.attempts) {
            return std::unexpected(CoreError::api("gave up after parameter fallbacks"));
        }
    }
}

Future<std::string> LlmClient::chat_primary(std::string system, std::string user,
                                            double timeoutSecs) {
    // The transport blocks, so the work goes to the blocking pool. The captured self keeps the
    // client alive until the exchange is over, even if the caller lets go of it.
    return spawn_blocking(
        [self = shared_from_this(), system = std::move(system), user = std::move(user),
         timeoutSecs] { return self->primary_exchange(system, user, timeoutSecs); });
}

Future<std::string> LlmClient::chat_anthropic(std::string system, json content,
                                              double timeoutSecs) {
    return spawn_blocking(
        [self = shared_from_this(), system = std::move(system), content = std::move(content),
         timeoutSecs] { return self->anthropic_exchange(system, content, timeoutSecs); });
}

// Turns text parts into content blocks and marks up to two of them as cache breakpoints. Empty
// parts are left out first, so positions count only the parts that are sent.
json anthropic_blocks(const std::vector<std::string>& parts) {
    std::vector<const std::string*> kept;
    for (const auto& part : parts) {
        if (!part.empty()) {
            kept.push_back(&part);
        }
    }
    json blocks = json::array();
    for (std::size_t i = 0; i < kept.size(); ++i) {
        json block = {{"text", *kept[i]}, {"type", "text"}};
        // Breakpoints after the stable prefix and before the newest part.
        if (kept.size() >= 2 && (i == 0 || i + 2 == kept.size())) {
            block["cache_control"] = {{"type", "ephemeral"}};
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

// --- Chat with fallback

Future<std::string> LlmClient::chat_with_fallback(std::string system, std::string user,
                                                  double timeoutSecs, std::uint8_t priority) {
    return spawn(fallback_body(shared_from_this(), std::move(system), std::move(user), timeoutSecs,
                               priority));
}

// Ordinary chats carry priority 1, chat_now() and the captions 0. The number reaches only the
// fallback backend; the primary request does not use it.
Future<std::string> LlmClient::run_chat_task(std::string system, std::string user,
                                             double timeoutSecs) {
    return chat_with_fallback(std::move(system), std::move(user), timeoutSecs, 1);
}

Future<std::string> LlmClient::chat(std::string system, std::string user, double timeoutSecs) {
    return run_chat_task(std::move(system), std::move(user), timeoutSecs);
}

Future<std::string> LlmClient::chat_now(std::string system, std::string user, double timeoutSecs) {
    return chat_with_fallback(std::move(system), std::move(user), timeoutSecs, 0);
}

// Parameters are taken by value because the coroutine outlives the call that starts it; references
// would dangle after the first suspension.
Task<std::string> LlmClient::fallback_body(std::shared_ptr<LlmClient> self, std::string system,
                                           std::string user, double timeoutSecs,
                                           std::uint8_t priority) {
    // The request keeps this fallback to its end, whatever set_fallback does meanwhile.
    std::shared_ptr<ChatBackend> fallback = self->current_fallback();

    // Without a usable primary the fallback answers directly. No failure is recorded and no pause
    // begins, since nothing was tried.
    if (!self->primary_available()) {
        if (!fallback) {
            co_return std::unexpected(
                CoreError::unavailable("API not configured / 未配置或未测试 API"));
        }
        self->using_fallback_.store(true);
        co_return co_await ask(fallback, system, user, priority);
    }

    // The pause is looked at only when there is a fallback; without one, each request tries the
    // primary.
    if (fallback) {
        double pausedUntil = 0;
        {
            // The lock covers just the read and is released before the co_await below; a mutex
            // must not be held across a suspension, which may resume on another thread.
            std::lock_guard lock(self->backoffMutex_);
            pausedUntil = self->primary_backoff_until_;
        }
        if (self->clock_->now() < pausedUntil) {
            self->using_fallback_.store(true);
            co_return co_await ask(fallback, system, user, priority);
        }
    }

    auto primary = co_await self->chat_primary(system, user, timeoutSecs);
    if (primary) {
        // One success is enough to report the primary as in use again and to forget its last
        // error. The pause needs no clearing, as it had run out or had no effect.
        self->using_fallback_.store(false);
        {
            std::lock_guard lock(self->errorMutex_);
            self->last_primary_error_.clear();
        }
        co_return *primary;
    }

    CoreError failure = primary.error();
    // Refusals are counted before the fallback is looked at, so they count even when the refusal
    // itself goes back to the caller.
    if (failure.kind() == CoreError::Kind::Refused) {
        self->primary_refusals_.fetch_add(1);
    }
    if (!fallback) {
        co_return std::unexpected(failure);
    }

    bool isApi = failure.kind() == CoreError::Kind::Api;
    // "empty response" is how the answer readers in ChatReply begin their error for a reply
    // without text. This branch leaves the pause, the last error and the using_fallback_ flag as
    // they were.
    if (failure.kind() == CoreError::Kind::Refused ||
        (isApi && failure.message().starts_with("empty response"))) {
        // No answer to this one request; the primary stays in use for the next.
        if (log_enabled(LogLevel::Warn)) {
            log_warn("[llm] no answer to this request from the primary ({}), the fallback {} "
                     "answers it",
                     first_chars(failure.display(), kNoAnswerNoticeChars), call_name(*fallback));
        }
        co_return co_await ask(fallback, system, user, priority);
    }
    if (isApi && failure.message().starts_with("400")) {
        // The endpoint rejected the request itself; the fallback would not fix that.
        co_return std::unexpected(failure);
    }

    if (log_enabled(LogLevel::Warn)) {
        log_warn("[llm] primary failed ({}), using fallback {}", failure.display(),
                 call_name(*fallback));
    }
    {
        // Starts or renews the pause. A failure at clock time 100 sends chats to the fallback
        // until 130; the first request from 130 on tries the primary again.
        std::lock_guard lock(self->backoffMutex_);
        self->primary_backoff_until_ = self->clock_->now() + kPrimaryPauseSecs;
    }
    {
        std::lock_guard lock(self->errorMutex_);
        self->last_primary_error_ = failure.display();
    }
    self->using_fallback_.store(true);
    co_return co_await ask(fallback, system, user, priority);
}

// --- Streamed chat

Future<std::string> LlmClient::run_stream_chat_task(std::string system, std::string user,
                                                    double timeoutSecs,
                                                    std::shared_ptr<TextSink> sink) {
    if (!sink) {
        sink = std::make_shared<NullSink>();
    }
    return spawn(stream_body(shared_from_this(), std::move(system), std::move(user), timeoutSecs,
                             std::move(sink)));
}

Future<std::string> LlmClient::chat_streamed(std::string system, std::string user,
                                             double timeoutSecs, std::shared_ptr<TextSink> sink) {
    return run_stream_chat_task(std::move(system), std::move(user), timeoutSecs, std::move(sink));
}

// Makes one streamed request and returns the whole trimmed answer, while the reader passes its
// progress to the sink. It has no retry and no parameter fallback; stream_body() turns to the
// plain request instead.
CoreResult<std::string> LlmClient::stream_exchange(const std::string& system,
                                                   const std::string& user, double timeoutSecs,
                                                   TextSink& sink) {
    // The streamed request never sends content blocks, only the user text.
    json body = cfg_.provider == "anthropic"
                    ? params_.anthropic_body(cfg_, system, json(user), true)
                    : params_.openai_body(cfg_, system, user, true);
    double timeout = send_timeout(timeoutSecs);
    llm::StreamReader reader(&sink);
    std::string errorBody;
    std::optional<CoreError> streamError;
    // The handler may capture locals by reference, because post_streamed() returns only after its
    // last call.
    auto status = transport_.post_streamed(auth({endpoint(), {}, llm::compact(body), timeout}),
                                           [&](long code, std::string_view bytes) {
                                               // An error reply is not an event stream, so its
                                               // bytes are collected for the message below and kept
                                               // from the reader.
                                               if (code >= 300) {
                                                   errorBody.append(bytes);
                                                   return true;
                                               }
                                               // An error found in the stream stops the transfer.
                                               // post_streamed() treats such a stop as success and
                                               // gives the status, so streamError has to be checked
                                               // afterwards.
                                               streamError = reader.feed(bytes);
                                               return !streamError;
                                           });
    if (!status) {
        return std::unexpected(CoreError::network(describe(status.error(), timeout)));
    }
    if (*status >= 300) {
        json reply = llm::parse_reply(errorBody);
        std::optional<std::string> message = llm::error_message(reply);
        // Without a usable error.message the whole reply is quoted as JSON, so an HTML error page
        // appears as {"raw": …}, cut to the same length.
        std::string text = message && !message->empty() ? *message : llm::compact(reply);
        return std::unexpected(
            CoreError::api(std::format("{}: {}", *status, first_chars(text, kStreamErrorChars))));
    }
    // finish() is for a stream read to its end; after an error from feed() it is skipped, so that
    // the first error is the one reported.
    if (!streamError) {
        streamError = reader.finish();
    }
    if (streamError) {
        return std::unexpected(*streamError);
    }
    return std::string(trim(reader.answer()));
}

// Tries the stream first and falls back to the plain chat path, which has the retries and the
// fallback backend. A failed stream by itself neither pauses the primary nor changes its last
// error.
Task<std::string> LlmClient::stream_body(std::shared_ptr<LlmClient> self, std::string system,
                                         std::string user, double timeoutSecs,
                                         std::shared_ptr<TextSink> sink) {
    double timeout = self->resolve_timeout(timeoutSecs);
    // Without a usable provider the plain request says why; no stream is tried.
    if (self->primary_available() && !self->insecure_key()) {
        // The strings are copied into the job, not moved, because the plain request below may
        // still need them.
        auto streamed = co_await spawn_blocking([self, system, user, timeout, sink] {
            return self->stream_exchange(system, user, timeout, *sink);
        });
        // An empty answer counts as no answer, so the caller never gets a successful empty string
        // from the stream.
        if (streamed && !streamed->empty()) {
            co_return *streamed;
        }
        if (streamed) {
            log_warn("[llm] stream returned no text; plain request instead");
        } else {
            log_warn("[llm] stream failed ({}); plain request instead", streamed.error().display());
        }
    }
    auto plain = co_await self->chat_with_fallback(system, user, timeout, 1);
    if (!plain) {
        co_return std::unexpected(plain.error());
    }
    // No stream fed this answer to the sink, so it is handed over whole in one call.
    sink->on_text(*plain);
    co_return *plain;
}

// --- Captions

Future<TranslationResult> LlmClient::translate(std::string text, std::vector<std::string> context,
                                               std::string target,
                                               std::vector<std::string> glossary) {
    return spawn(translate_body(shared_from_this(), std::move(text), std::move(context),
                                std::move(target), std::move(glossary)));
}

Future<std::string> LlmClient::correct_caption(std::string text, std::vector<std::string> context,
                                               std::vector<std::string> glossary) {
    return spawn(
        correct_body(shared_from_this(), std::move(text), std::move(context), std::move(glossary)));
}

Future<std::string> LlmClient::translate_plain(std::string text, std::string target) {
    return spawn(translate_plain_body(shared_from_this(), std::move(text), std::move(target)));
}

// Resolves the target first, because the prompt, the user text and the cleaning of the reply must
// all use the same form of it. One reply yields both the translation and, if present, the
// corrected caption.
Task<TranslationResult> LlmClient::translate_body(std::shared_ptr<LlmClient> self, std::string text,
                                                  std::vector<std::string> context,
                                                  std::string target,
                                                  std::vector<std::string> glossary) {
    std::string resolved = llm::resolve_target(target);
    std::string system = llm::translation_prompt(resolved) + glossary_section(glossary);
    std::string user = llm::translation_user_text(text, context, resolved);
    auto reply = co_await self->chat_with_fallback(std::move(system), std::move(user), 0, 0);
    if (!reply) {
        co_return std::unexpected(reply.error());
    }
    TranslationResult result;
    result.translation = clean_translation(*reply, resolved);
    std::string_view trimmed = trim(*reply);
    // Logs only a clear loss of text: with a translation of 50 characters, a reply of 59 is logged
    // and one of 58 is not. A reply with the translation tag is longer by its markup alone, so it
    // is left out.
    if (char_count(trimmed) > char_count(result.translation) + kCommentaryMinChars &&
        reply->find("<translation>") == std::string::npos && log_enabled(LogLevel::Info)) {
        log_info("[translate] commentary removed: {}",
                 first_chars(one_line(trimmed), kCommentaryLogChars));
    }
    result.corrected = usable_source(*reply);
    co_return result;
}

// Asks only for the corrected caption. A successful empty string means that the reply held no
// usable correction; request failures come back as errors.
Task<std::string> LlmClient::correct_body(std::shared_ptr<LlmClient> self, std::string text,
                                          std::vector<std::string> context,
                                          std::vector<std::string> glossary) {
    std::string system = std::string(llm::kCorrectionPrompt) + glossary_section(glossary);
    std::string user = llm::correction_user_text(text, context);
    auto reply = co_await self->chat_with_fallback(std::move(system), std::move(user), 0, 0);
    if (!reply) {
        co_return std::unexpected(reply.error());
    }
    co_return usable_source(*reply);
}

// Sends the text as it is, with neither context nor glossary, and returns just the cleaned
// translation.
Task<std::string> LlmClient::translate_plain_body(std::shared_ptr<LlmClient> self, std::string text,
                                                  std::string target) {
    std::string resolved = llm::resolve_target(target);
    auto reply = co_await self->chat_with_fallback(llm::plain_translation_prompt(resolved),
                                                   std::move(text), 0, 0);
    if (!reply) {
        co_return std::unexpected(reply.error());
    }
    co_return clean_translation(*reply, resolved);
}

// --- Embeddings

Future<std::vector<std::vector<float>>> LlmClient::embed(std::vector<std::string> texts,
                                                         std::string model) {
    using Vectors = std::vector<std::vector<float>>;
    // The checks run on the caller's thread and answer with a finished future, so a request that
    // cannot be sent takes no blocking thread.
    if (!primary_available()) {
        return Future<Vectors>::ready_with(
            std::unexpected(CoreError::unavailable("embeddings need the API / 向量化需要 API")));
    }
    if (cfg_.provider == "anthropic" || trim(model).empty()) {
        return Future<Vectors>::ready_with(std::unexpected(
            CoreError::unavailable("this provider has no embeddings; keyword search only / "
                                   "该服务商无向量接口，仅关键词检索")));
    }
    if (auto refused = insecure_key()) {
        return Future<Vectors>::ready_with(std::unexpected(*refused));
    }
    return spawn_blocking([self = shared_from_this(), texts = std::move(texts),
                           model = std::move(model)] { return self->embed_request(texts, model); });
}

CoreResult<std::vector<std::vector<float>>>
LlmClient::embed_request(const std::vector<std::string>& texts, const std::string& model) {
    // Embeddings have a fixed time-out and are sent once: no retry, no parameter fallback, and no
    // effect on the state that chats keep about the primary.
    std::string base = cfg_.baseUrl;
    while (base.ends_with('/')) {
        base.pop_back();
    }
    json body = json::object();
    body["input"] = texts;
    body["model"] = model;
    auto response =
        transport_.post(auth({base + "/embeddings", {}, llm::compact(body), kEmbedTimeoutSecs}));
    if (!response) {
        return std::unexpected(CoreError::network(describe(response.error(), kEmbedTimeoutSecs)));
    }
    // Parsed before the status is judged: an error page that is not JSON is a Network error.
    json reply;
    try {
        reply = json::parse(response->body);
    } catch (const json::exception& e) {
        return std::unexpected(
            CoreError::network(std::format("error decoding response body: {}", e.what())));
    }
    if (response->status >= 300) {
        return std::unexpected(CoreError::api(std::format(
            "{}: {}", response->status, llm::error_message(reply).value_or("embeddings failed"))));
    }
    // The vectors are sorted by their index, so the order in which the server lists them does not
    // matter.
    return llm::embedding_vectors(reply);
}

} // namespace pelnor
