#pragma once

#include "notes/ChatModel.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text work on whole transcripts: cutting, shortening, naming spans, and telling whether an
// answer copies its source. Lines are split at "\n" (a "\r" before it is dropped); sizes are
// counted as each function says. All but part_minutes are pure and callable from any thread.
namespace pelnor {

// The lines of the text, each without its line break.
[[nodiscard]] std::vector<std::string_view> lines_of(std::string_view text);

// The lines joined again into chunks of at most `maxBytes`; a longer line is a chunk alone.
[[nodiscard]] std::vector<std::string> line_chunks(std::string_view text, std::size_t maxBytes);

// The non-empty lines in chunks of at most `maxChars` characters and `maxLines` lines; a
// longer line is cut to `maxChars`.
[[nodiscard]] std::vector<std::string> small_chunks(std::string_view text, std::size_t maxChars,
                                                    std::size_t maxLines);

// The items, each cut to `budget` characters, joined by "\n\n" into packs within `budget`.
[[nodiscard]] std::vector<std::string> pack(const std::vector<std::string>& items,
                                            std::size_t budget);

// The text, or its first and last `n` bytes (on character boundaries) around a "…" line.
[[nodiscard]] std::string head_tail(std::string_view text, std::size_t n);

// "HH:MM" or "HH:MM–HH:MM" of a piece whose first and last lines are timed "[HH:MM:SS] …".
[[nodiscard]] std::optional<std::string> chunk_span(std::string_view piece);

// The letters of the text, lower-cased; everything else dropped.
[[nodiscard]] std::string fold_letters(std::string_view text);

// Whether the notes' bullets mostly repeat the source (or are far more than `maxBullets`).
[[nodiscard]] bool looks_copied(std::string_view notes, std::string_view source,
                                std::size_t maxBullets);

// The minutes of one piece, asked at most twice against copying. Gives "" for no minutes,
// or the model's error.
[[nodiscard]] Future<std::string> part_minutes(std::shared_ptr<ChatModel> client,
                                               std::string system, std::string user,
                                               std::string source, std::size_t maxBullets);

} // namespace pelnor
