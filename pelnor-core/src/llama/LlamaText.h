#pragma once

#include <llama.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pelnor {

// The tokens of `text`, with the model's start token where it adds one. `parseSpecial` reads
// special-token texts in `text` as those tokens (for prompts made by a chat template); plain
// texts keep them as text. No tokens when the library refuses the text.
std::vector<llama_token> tokenize_text(const llama_vocab* vocab, const std::string& text,
                                       bool parseSpecial);

// The bytes of one token, however long; `special` renders special tokens as their text.
std::string token_piece(const llama_vocab* vocab, llama_token token, bool special);

// `messages` in `chatTemplate`, ending where the assistant's answer begins; none when the
// library does not support the template. The library's error is kept for
// LlamaBackend::take_error().
std::optional<std::string> apply_chat_template(const char* chatTemplate,
                                               std::span<const llama_chat_message> messages);

} // namespace pelnor
