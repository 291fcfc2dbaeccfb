/*
 * Reads the JSON replies of chat and embedding services into answers, vectors or errors.
 * parse_reply yields a JSON value even for a body that is not JSON; the readers then look fields
 * up through small helpers that treat a missing field and one of the wrong type alike, so an odd
 * reply ends in an error or an empty result and not in an exception. Both answer readers look for
 * a carried error before they look for text.
 */
#include "llm/ChatReply.h"

#include "runtime/Log.h"
#include "runtime/Utf8.h"

#include <algorithm>
#include <format>
#include <limits>
#include <utility>

namespace pelnor::llm {

namespace {

using nlohmann::json;

constexpr std::size_t kStatusErrorChars = 160;
constexpr std::size_t kCarriedErrorChars = 200;
// Writing JSON out recurses once per level; deeper replies are kept as raw text so that a
// hostile reply cannot exhaust the stack.
constexpr int kMaxDepth = 256;

// Points into `value` without copying, so the result is valid only while `value` lives unchanged.
// A field that holds JSON null is found, unlike a missing one.
const json* member(const json& value, const char* key) {
    if (!value.is_object()) {
        return nullptr;
    }
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

std::optional<std::string> string_member(const json& value, const char* key) {
    const json* found = member(value, key);
    if (found == nullptr || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

const json* first_choice(const json& reply) {
    const json* choices = member(reply, "choices");
    if (choices == nullptr || !choices->is_array() || choices->empty()) {
        return nullptr;
    }
    return &(*choices)[0];
}

// A non-negative integer, else 0.
std::uint64_t count_member(const json& value, const char* key) {
    const json* found = member(value, key);
    if (found == nullptr) {
        return 0;
    }
    // The parser stores non-negative integers as unsigned; the signed case below covers values
    // built in other ways. A number written as 3.0 is a float and counts as 0.
    if (found->is_number_unsigned()) {
        return found->get<std::uint64_t>();
    }
    if (found->is_number_integer() && found->get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(found->get<std::int64_t>());
    }
    return 0;
}

// The nearest 32-bit float; beyond its range that is an infinity.
float to_float(double value) {
    constexpr double largest = std::numeric_limits<float>::max();
    // The range is tested first because converting a double outside float's range is undefined
    // behaviour. 1e39 becomes infinity; NaN fails both comparisons and reaches the cast.
    if (value > largest) {
        return std::numeric_limits<float>::infinity();
    }
    if (value < -largest) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

} // namespace

json parse_reply(std::string_view body) {
    std::string text = lossy_utf8(body);
    bool tooDeep = false;
    // The callback only records the depth; returning true keeps every element. With exceptions
    // switched off, a syntax error gives a discarded value, so a body "Bad gateway" ends as an
    // object whose "raw" field holds that text.
    json::parser_callback_t watchDepth = [&](int depth, json::parse_event_t, json&) {
        tooDeep = tooDeep || depth > kMaxDepth;
        return true;
    };
    json value = json::parse(text, watchDepth, false);
    if (value.is_discarded() || tooDeep) {
        return json{{"raw", std::move(text)}};
    }
    return value;
}

std::string compact(const json& value) {
    // The replace handler matters: by default, writing out a string with ill-formed UTF-8 throws.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<std::string> error_message(const json& reply) {
    const json* error = member(reply, "error");
    return error == nullptr ? std::nullopt : string_member(*error, "message");
}

std::optional<std::string> carried_error(const json& reply) {
    const json* error = member(reply, "error");
    // An "error" field of null means no error; any other value counts as one, even an empty
    // string.
    if (error == nullptr || error->is_null()) {
        return std::nullopt;
    }
    std::optional<std::string> message = string_member(*error, "message");
    // Prefers a non-empty message, then an error that is itself a string, then the error's JSON,
    // so {"error":{"code":7}} yields {"code":7}.
    std::string text = message && !message->empty() ? *std::move(message)
                       : error->is_string()         ? error->get<std::string>()
                                                    : compact(*error);
    return std::string(first_chars(text, kCarriedErrorChars));
}

std::string_view status_hint(long status) {
    if (status == 401 || status == 403) {
        return "API key invalid / 无效";
    }
    if (status == 404) {
        return "endpoint or model not found / 端点或模型不存在";
    }
    if (status == 429) {
        return "rate limit or quota / 限流或额度用完";
    }
    if (status >= 500 && status <= 599) {
        return "server error / 服务端错误";
    }
    return "";
}

// Status 404 with the message "no such model" reads "404 endpoint or model not found / 端点或模型不存在:
// no such model". Only the service's message is cut to the limit, which counts characters, not
// bytes.
CoreError status_error(long status, const json& reply) {
    std::string text(first_chars(error_message(reply).value_or(""), kStatusErrorChars));
    return CoreError::api(std::format("{} {}: {}", status, status_hint(status), text));
}

CoreResult<std::string> openai_answer(const json& reply, std::string_view model) {
    if (std::optional<std::string> error = carried_error(reply)) {
        return std::unexpected(CoreError::api(*std::move(error)));
    }
    const json* choice = first_choice(reply);
    const json* message = choice == nullptr ? nullptr : member(*choice, "message");
    std::optional<std::string> content;
    std::optional<std::string> reasoning;
    if (message != nullptr) {
        content = string_member(*message, "content");
        reasoning = string_member(*message, "reasoning_content");
    }
    std::string text = content.value_or("");
    std::string_view answer = trim(text);
    // Reasoning text is never returned as the answer; its length only goes into the error, where
    // it shows that the model did produce something.
    if (!answer.empty()) {
        return std::string(answer);
    }
    std::string finish =
        choice == nullptr ? "" : string_member(*choice, "finish_reason").value_or("");
    std::size_t reasoningChars = reasoning ? char_count(*reasoning) : 0;
    // Checked first so that `usage` is not written out as JSON when the warning would be dropped.
    if (log_enabled(LogLevel::Warn)) {
        const json* usage = member(reply, "usage");
        log_warn("[llm] empty content from {} (finish_reason={}, reasoning chars={}, usage={})",
                 model, finish, reasoningChars, usage == nullptr ? "null" : compact(*usage));
    }
    return std::unexpected(CoreError::api(std::format(
        "empty response (finish_reason={}, reasoning chars={})", finish, reasoningChars)));
}

CoreResult<std::string> anthropic_answer(const json& reply, std::string_view model) {
    if (std::optional<std::string> error = carried_error(reply)) {
        return std::unexpected(CoreError::api(*std::move(error)));
    }
    std::optional<std::string> stop = string_member(reply, "stop_reason");
    // Decided before the content is read, so text that came along with a refusal is not returned
    // as an answer. A missing stop reason compares unequal.
    if (stop == "refusal") {
        std::optional<std::string> explanation;
        if (const json* details = member(reply, "stop_details")) {
            explanation = string_member(*details, "explanation");
        }
        return std::unexpected(
            CoreError::refused("Claude refused: " + explanation.value_or("declined by the model")));
    }

    const json* usage = member(reply, "usage");
    // A null value to bind to when the reply has no usage; count_member then gives 0 for each
    // field.
    const json none;
    const json& counts = usage == nullptr ? none : *usage;
    std::uint64_t cacheRead = count_member(counts, "cache_read_input_tokens");
    std::uint64_t cacheWritten = count_member(counts, "cache_creation_input_tokens");
    std::uint64_t output = count_member(counts, "output_tokens");
    if (cacheRead != 0 || cacheWritten != 0) {
        log_info("[llm] tokens: {} read from the cache, {} written to it, {} more input, {} output",
                 cacheRead, cacheWritten, count_member(counts, "input_tokens"), output);
    }

    std::string text;
    std::string types;
    const json* content = member(reply, "content");
    if (content != nullptr && content->is_array()) {
        for (const json& block : *content) {
            std::optional<std::string> type = string_member(block, "type");
            if (type) {
                if (!types.empty()) {
                    types += '+';
                }
                types += *type;
            }
            // Text blocks are joined without a separator, so "Hel" and "lo" give "Hello". The
            // types of all blocks are collected as well, for the warning when no text is found.
            if (type == "text") {
                text += string_member(block, "text").value_or("");
            }
        }
    }
    std::string_view answer = trim(text);
    if (!answer.empty()) {
        return std::string(answer);
    }
    std::string stopText = stop.value_or("?");
    log_warn("[llm] no text from {} (stop_reason={}, blocks={}, output tokens={})", model, stopText,
             types, output);
    return std::unexpected(
        CoreError::api(std::format("empty response (stop_reason={})", stopText)));
}

std::vector<std::vector<float>> embedding_vectors(const json& reply) {
    const json* data = member(reply, "data");
    if (data == nullptr || !data->is_array()) {
        return {};
    }
    std::vector<std::pair<std::uint64_t, std::vector<float>>> indexed;
    indexed.reserve(data->size());
    for (const json& item : *data) {
        std::vector<float> vector;
        const json* embedding = member(item, "embedding");
        if (embedding != nullptr && embedding->is_array()) {
            vector.reserve(embedding->size());
            for (const json& number : *embedding) {
                if (number.is_number()) {
                    vector.push_back(to_float(number.get<double>()));
                }
            }
        }
        // An item without an embedding still adds an empty vector, so later vectors keep their
        // places.
        indexed.emplace_back(count_member(item, "index"), std::move(vector));
    }
    // Puts the vectors in the order of their "index" fields: items with 1 and 0 swap places. A
    // missing index counts as 0, and the stable sort keeps equal ones in reply order, so a reply
    // without indices stays as it came.
    std::ranges::stable_sort(indexed, {}, &std::pair<std::uint64_t, std::vector<float>>::first);
    std::vector<std::vector<float>> vectors;
    vectors.reserve(indexed.size());
    for (auto& [index, vector] : indexed) {
        vectors.push_back(std::move(vector));
    }
    return vectors;
}

} // namespace pelnor::llm
