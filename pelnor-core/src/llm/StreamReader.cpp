/*
 * Turns the bytes of a streamed chat reply into answer text, a count of thinking characters or an
 * error. feed() cuts the bytes into lines, and handle_line() takes a line through decoding, JSON
 * parsing, the error checks and the choice of text. Until a first event has parsed, the start of
 * the body is also kept in head_, which finish() reads as one ordinary reply. finish() therefore
 * belongs after the last feed().
 */
#include "llm/StreamReader.h"

#include "llm/ChatReply.h"
#include "runtime/Utf8.h"

#include <nlohmann/json.hpp>

#include <format>

namespace pelnor::llm {

namespace {

using nlohmann::json;

// Null stands for a value that is no object as well as for a missing key, so a reply of unexpected
// shape is passed over without an exception.
const json* member(const json& value, const char* key) {
    if (!value.is_object()) {
        return nullptr;
    }
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

const json* string_member(const json& value, const char* key) {
    const json* found = member(value, key);
    return found != nullptr && found->is_string() ? found : nullptr;
}

} // namespace

std::optional<CoreError> StreamReader::feed(std::string_view bytes) {
    if (!sawEvent_ && head_.size() < kBodyHeadBytes) {
        head_.append(bytes.substr(0, kBodyHeadBytes - head_.size()));
    }
    buffer_.append(bytes);
    std::size_t start = 0;
    std::optional<CoreError> failure;
    // The step to end + 1 also runs after a line that failed, so the erase below removes that line
    // too. A tail without a line feed waits in buffer_: "data: {" is handled once a later call
    // brings "}\n".
    for (std::size_t end; !failure && (end = buffer_.find('\n', start)) != std::string::npos;
         start = end + 1) {
        failure = handle_line(std::string_view(buffer_).substr(start, end - start));
    }
    buffer_.erase(0, start);
    return failure;
}

std::optional<CoreError> StreamReader::finish() const {
    if (sawEvent_) {
        return std::nullopt;
    }
    std::optional<std::string> error = carried_error(parse_reply(head_));
    return error ? std::optional(CoreError::api(*std::move(error))) : std::nullopt;
}

std::optional<CoreError> StreamReader::handle_line(std::string_view bytes) {
    std::string decoded = lossy_utf8(bytes);
    std::string_view line = trim(decoded);
    if (line.size() < 5 || !line.starts_with("data:")) {
        return std::nullopt;
    }
    std::string_view data = trim(line.substr(5));
    if (data.empty() || data == "[DONE]") {
        return std::nullopt;
    }
    // With exceptions turned off, text that is not JSON comes back as discarded. It is skipped and
    // does not count as an event, so head_ is kept.
    json event = json::parse(data, nullptr, false);
    if (event.is_discarded()) {
        return std::nullopt;
    }
    if (!sawEvent_) {
        sawEvent_ = true;
        head_.clear();
        head_.shrink_to_fit();
    }

    const json* type = string_member(event, "type");
    if (type != nullptr && *type == "error") {
        const json* error = member(event, "error");
        const json* message = error == nullptr ? nullptr : string_member(*error, "message");
        return CoreError::api(message != nullptr ? message->get<std::string>() : "stream error");
    }
    if (std::optional<std::string> error = carried_error(event)) {
        return CoreError::api(*std::move(error));
    }

    const json* answer = nullptr;
    const json* thinking = nullptr;
    const json* choices = member(event, "choices");
    const json* delta = nullptr;
    if (choices != nullptr && choices->is_array() && !choices->empty()) {
        delta = member((*choices)[0], "delta");
    }
    if (delta != nullptr && delta->is_object()) {
        answer = string_member(*delta, "content");
        thinking = string_member(*delta, "reasoning_content");
    } else if (type != nullptr && *type == "content_block_delta") {
        const json* block = member(event, "delta");
        const json* kind = block == nullptr ? nullptr : string_member(*block, "type");
        if (kind != nullptr && *kind == "text_delta") {
            answer = string_member(*block, "text");
        } else if (kind != nullptr && *kind == "thinking_delta") {
            thinking = string_member(*block, "thinking");
        }
    }

    if (answer != nullptr) {
        const auto& piece = answer->get_ref<const std::string&>();
        if (!piece.empty()) {
            answer_ += piece;
            if (sink_ != nullptr) {
                sink_->on_text(piece);
            }
        }
    }
    if (thinking != nullptr) {
        thinkingTotal_ += char_count(thinking->get_ref<const std::string&>());
        // The difference is taken from the last reported total: pieces of 250 and 60 characters
        // give one status at 310, and the next is due at 610 or more.
        if (thinkingTotal_ - thinkingReported_ >= kStatusEveryChars) {
            thinkingReported_ = thinkingTotal_;
            if (sink_ != nullptr) {
                sink_->on_status(
                    std::format("模型思考中，{0} 字 / thinking, {0} chars", thinkingTotal_));
            }
        }
    }
    return std::nullopt;
}

} // namespace pelnor::llm
