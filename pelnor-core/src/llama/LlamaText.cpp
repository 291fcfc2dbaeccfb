/*
 * Converts between text and tokens and renders chat messages through a template. Each function
 * copes with output of unknown size by calling the library again once it has told the needed
 * length.
 */
#include "llama/LlamaText.h"

#include "llama/LlamaBackend.h"

#include <algorithm>
#include <cstdint>

namespace pelnor {

std::vector<llama_token> tokenize_text(const llama_vocab* vocab, const std::string& text,
                                       bool parseSpecial) {
    const auto length = static_cast<std::int32_t>(text.size());
    // A first call with no room answers how many tokens there are, negated.
    const std::int32_t needed =
        -llama_tokenize(vocab, text.data(), length, nullptr, 0, true, parseSpecial);
    // For a text of 5 tokens the first call gives -5, so `needed` is 5 and the second call fills
    // exactly that. Clamping at 0 keeps a negative count from becoming a huge size.
    std::vector<llama_token> tokens(static_cast<std::size_t>(std::max(needed, 0)));
    const std::int32_t count =
        llama_tokenize(vocab, text.data(), length, tokens.data(),
                       static_cast<std::int32_t>(tokens.size()), true, parseSpecial);
    tokens.resize(static_cast<std::size_t>(std::max(count, 0)));
    return tokens;
}

std::string token_piece(const llama_vocab* vocab, llama_token token, bool special) {
    char small[256];
    std::int32_t length = llama_token_to_piece(vocab, token, small, sizeof small, 0, special);
    if (length >= 0) {
        return std::string(small, static_cast<std::size_t>(length));
    }
    // A longer piece: the first call answered its length, negated.
    std::string larger(static_cast<std::size_t>(-length), '\0');
    length = llama_token_to_piece(vocab, token, larger.data(),
                                  static_cast<std::int32_t>(larger.size()), 0, special);
    larger.resize(static_cast<std::size_t>(std::max(length, 0)));
    return larger;
}

std::optional<std::string> apply_chat_template(const char* chatTemplate,
                                               std::span<const llama_chat_message> messages) {
    std::size_t textBytes = 0;
    // Each message's content must be a NUL-terminated string, as its length is measured here.
    for (const auto& message : messages) {
        textBytes += std::char_traits<char>::length(message.content);
    }
    std::vector<char> buffer(2 * textBytes + 256);
    for (int attempt = 0; attempt < 2; ++attempt) {
        LlamaBackend::clear_error();
        const std::int32_t length =
            llama_chat_apply_template(chatTemplate, messages.data(), messages.size(), true,
                                      buffer.data(), static_cast<std::int32_t>(buffer.size()));
        if (length < 0) {
            return std::nullopt;
        }
        // A length above the buffer size means the text was cut short. With 100 bytes of content
        // the buffer starts at 456; if 600 are needed, it grows to 600 and the second attempt
        // renders everything anew.
        if (static_cast<std::size_t>(length) <= buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        buffer.resize(static_cast<std::size_t>(length));
    }
    return std::nullopt;
}

} // namespace pelnor
