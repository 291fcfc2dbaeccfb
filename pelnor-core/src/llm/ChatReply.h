#pragma once

#include "runtime/CoreError.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading the replies of the providers' chat and embeddings APIs. Members that are absent or
// of another JSON type count as absent; nothing here throws on any input. Pure apart from the
// warnings and the token line they log; any thread.
namespace pelnor::llm {

// A reply body of any status: decoded as UTF-8 with replacement and parsed as JSON, or the
// object {"raw": text} when it is not JSON.
[[nodiscard]] nlohmann::json parse_reply(std::string_view body);

// Compact JSON with the keys in ascending order, as request bodies and log lines carry it.
[[nodiscard]] std::string compact(const nlohmann::json& value);

// error.message when it is a string.
[[nodiscard]] std::optional<std::string> error_message(const nlohmann::json& reply);

// The error a reply carries in place of an answer, some servers sending it with status 200:
// error.message when it is a non-empty string, else the "error" member itself (a string as it
// is, anything else as compact JSON), cut to 200 characters. Nothing when "error" is absent
// or null.
[[nodiscard]] std::optional<std::string> carried_error(const nlohmann::json& reply);

// "API key invalid / 无效" for 401 and 403 and so on; "" for a status without a hint.
[[nodiscard]] std::string_view status_hint(long status);

// Api "{status} {hint}: {text}", text being the first 160 characters of error.message.
[[nodiscard]] CoreError status_error(long status, const nlohmann::json& reply);

// The answer of a successful chat completion (choices[0].message.content, trimmed); Api with
// the carried error when the reply holds one; else Api "empty response (finish_reason=…, reasoning
// chars=…)" after a warning naming `model`.
[[nodiscard]] CoreResult<std::string> openai_answer(const nlohmann::json& reply,
                                                    std::string_view model);

// The answer of a successful messages reply (its text blocks joined, trimmed); Api with the
// carried error when the reply holds one; Refused
// "Claude refused: …" for a refusal; Api "empty response (stop_reason=…)" when it has no text.
[[nodiscard]] CoreResult<std::string> anthropic_answer(const nlohmann::json& reply,
                                                       std::string_view model);

// The vectors of an embeddings reply, ordered by their "index" (stably; a missing or invalid
// index counts as 0). Entries that are not numbers are skipped.
[[nodiscard]] std::vector<std::vector<float>> embedding_vectors(const nlohmann::json& reply);

} // namespace pelnor::llm
