/*
 * Cuts transcripts into pieces that fit a size limit and asks a chat model for the minutes of one
 * piece. The functions that work line by line share lines_of, whose views point into the caller's
 * text. part_minutes moves its arguments into a coroutine, which puts the reply's time references
 * in order and lets looks_copied decide whether the reply stands or is asked for once more. No
 * state is kept between calls.
 */
#include "notes/TranscriptText.h"

#include "notes/TimeLinks.h"
#include "runtime/Log.h"
#include "runtime/Runtime.h"
#include "runtime/Task.h"
#include "runtime/Utf8.h"

#include <unicode/uchar.h>

#include <format>

namespace pelnor {

namespace {

// Passed anew to each chat call, so a second attempt gets its own full allowance.
constexpr double kPartTimeoutSecs = 60.0;

// ASCII is settled without ICU. U+00AA is the first alphabetic character past ASCII, so 0x80 to
// 0xA9 need no lookup.
bool is_letter(char32_t c) {
    return (c < 0x80 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) ||
           (c >= 0xAA && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC));
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Checks the shape and not the range: "[99:99:99]" passes too.
bool is_timed(std::string_view line) {
    return line.size() >= 10 && line[0] == '[' && is_digit(line[1]) && is_digit(line[2]) &&
           line[3] == ':' && is_digit(line[4]) && is_digit(line[5]) && line[6] == ':' &&
           is_digit(line[7]) && is_digit(line[8]) && line[9] == ']';
}

// Compares exactly four bytes, ignoring ASCII case, so "None" matches but "None." does not.
bool is_none(std::string_view reply) {
    if (reply.size() != 4) {
        return false;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        const char c = reply[i] >= 'A' && reply[i] <= 'Z' ? char(reply[i] - 'A' + 'a') : reply[i];
        if (c != "none"[i]) {
            return false;
        }
    }
    return true;
}

// The strings are taken by value because the coroutine reads them again after its suspension at
// co_await, when a caller's own strings might be gone.
Task<std::string> part_minutes_body(std::shared_ptr<ChatModel> client, std::string system,
                                    std::string user, std::string source, std::size_t maxBullets) {
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const auto text =
            attempt == 1 ? user
                         : std::format("{}\n\n(Your last answer repeated the transcript. Write a "
                                       "summary: a few short bullets in your own words.)",
                                       user);
        const auto reply = co_await client->chat(system, text, kPartTimeoutSecs);
        if (!reply) {
            co_return std::unexpected(reply.error());
        }
        // paren_times goes first so that times the model wrote as "[HH:MM:SS]" are references by
        // the time known_times drops those the source lacks.
        const auto result = known_times(paren_times(trim(*reply)), source);
        if (result.empty() || is_none(result)) {
            co_return std::string();
        }
        if (!looks_copied(result, source, maxBullets)) {
            co_return result;
        }
        log_warn("[notes] the model repeated the transcript (attempt {})", attempt);
    }
    // Two copied replies end as "no minutes", not as an error, so the caller cannot tell them from
    // a NONE reply.
    co_return std::string();
}

} // namespace

// The views borrow from `text`, which must outlive them. Empty lines inside the text are kept, but
// a final "\n" adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        auto line =
            text.substr(start, end == std::string_view::npos ? text.size() - start : end - start);
        if (end != std::string_view::npos && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

// An empty `chunk` means that none has been started, so blank lines at the head of a chunk vanish.
// The 1 counts the joining "\n": with maxBytes 5, "ab" and "cd" fit together as 2 + 1 + 2.
std::vector<std::string> line_chunks(std::string_view text, std::size_t maxBytes) {
    std::vector<std::string> chunks;
    std::string chunk;
    for (const auto line : lines_of(text)) {
        if (chunk.empty()) {
            chunk = line;
        } else if (chunk.size() + 1 + line.size() <= maxBytes) {
            chunk += '\n';
            chunk += line;
        } else {
            chunks.push_back(std::exchange(chunk, std::string(line)));
        }
    }
    if (!chunk.empty()) {
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

std::vector<std::string> small_chunks(std::string_view text, std::size_t maxChars,
                                      std::size_t maxLines) {
    std::vector<std::string> chunks;
    std::string chunk;
    std::size_t chunkChars = 0;
    std::size_t chunkLines = 0;
    for (auto line : lines_of(text)) {
        if (line.empty()) {
            continue;
        }
        auto chars = char_count(line);
        if (chars > maxChars) {
            line = first_chars(line, maxChars);
            chars = maxChars;
        }
        // The limits are tested before the line is added, and the 1 is its "\n". With maxChars 10,
        // lines of 4 and 5 characters fill a chunk exactly, and the next line opens another.
        if (chunkLines > 0 && (chunkLines >= maxLines || chunkChars + 1 + chars > maxChars)) {
            chunks.push_back(std::exchange(chunk, {}));
            chunkChars = 0;
            chunkLines = 0;
        }
        if (chunkLines > 0) {
            chunk += '\n';
            chunkChars += 1;
        }
        chunk += line;
        chunkChars += chars;
        chunkLines += 1;
    }
    if (!chunk.empty()) {
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

std::vector<std::string> pack(const std::vector<std::string>& items, std::size_t budget) {
    std::vector<std::string> packs;
    std::string current;
    std::size_t count = 0;
    for (const auto& item : items) {
        const auto cut = first_chars(item, budget);
        const auto f = char_count(cut);
        // The 2 is the "\n\n" separator, which a new pack does not need. With a budget of 10, two
        // items of 4 characters share a pack (4 + 4 + 2), and a third item starts the next one.
        if (!current.empty() && count + f + 2 > budget) {
            packs.push_back(std::exchange(current, {}));
            count = 0;
        } else if (!current.empty()) {
            current += "\n\n";
            count += 2;
        }
        current += cut;
        count += f;
    }
    if (!current.empty()) {
        packs.push_back(std::move(current));
    }
    return packs;
}

// `n` bounds each side and not the result, which also carries the five bytes of "\n…\n".
std::string head_tail(std::string_view text, std::size_t n) {
    if (text.size() <= 2 * n) {
        return std::string(text);
    }
    // UTF-8 continuation bytes have the form 10xxxxxx, so any other byte starts a character. The
    // head end moves back and the tail start moves forward, which keeps both sides within `n`
    // bytes and apart from each other.
    const auto boundary = [&](std::size_t at) {
        return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
    };
    std::size_t headEnd = n;
    while (headEnd > 0 && !boundary(headEnd)) {
        --headEnd;
    }
    std::size_t tailStart = text.size() - n;
    while (tailStart < text.size() && !boundary(tailStart)) {
        ++tailStart;
    }
    return std::format("{}\n…\n{}", text.substr(0, headEnd), text.substr(tailStart));
}

// The span comes from the first and last lines alone; a blank last line gives nullopt. Seconds are
// dropped, so "[09:15:02]" and "[09:15:40]" give just "09:15".
std::optional<std::string> chunk_span(std::string_view piece) {
    const auto lines = lines_of(piece);
    if (lines.empty() || !is_timed(lines.front()) || !is_timed(lines.back())) {
        return std::nullopt;
    }
    const auto first = lines.front().substr(1, 5);
    const auto last = lines.back().substr(1, 5);
    if (first == last) {
        return std::string(first);
    }
    return std::format("{}–{}", first, last);
}

// Dropping digits, blanks and line breaks lets looks_copied compare wording regardless of
// timestamps and layout.
std::string fold_letters(std::string_view text) {
    std::string letters;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = next_char(text, pos, IllFormed::eachByte);
        if (is_letter(c)) {
            append_utf8(letters, c);
        }
    }
    return to_lower(letters);
}

// Judges bullets only, so notes without a "- " or "* " line count as not copied. Too many bullets
// settle it before any comparison: with maxBullets 5, the eleventh is enough.
bool looks_copied(std::string_view notes, std::string_view source, std::size_t maxBullets) {
    std::vector<std::string_view> bullets;
    for (const auto line : lines_of(notes)) {
        const auto t = trim(line);
        if (t.size() >= 2 && (t.starts_with("- ") || t.starts_with("* "))) {
            bullets.push_back(t);
        }
    }
    if (bullets.size() > 2 * maxBullets) {
        return true;
    }
    if (bullets.empty()) {
        return false;
    }
    const auto folded = fold_letters(source);
    std::size_t copied = 0;
    for (const auto bullet : bullets) {
        const auto letters = fold_letters(bullet);
        const auto count = char_count(letters);
        // Skips the first two fifths of the letters, so a reworded opening does not hide a copied
        // rest. Of 20 letters, 8 are skipped and 12 are left, just enough for the test below; a
        // bullet under 19 letters never counts as copied.
        const auto tail =
            std::string_view(letters).substr(byte_offset_of_char(letters, 2 * count / 5));
        if (char_count(tail) >= 12 && folded.find(tail) != std::string::npos) {
            ++copied;
        }
    }
    // Needs two copied bullets and more than half of all: 2 of 3 is a copy, 2 of 4 is not.
    return copied >= 2 && bullets.size() < 2 * copied;
}

Future<std::string> part_minutes(std::shared_ptr<ChatModel> client, std::string system,
                                 std::string user, std::string source, std::size_t maxBullets) {
    return spawn(part_minutes_body(std::move(client), std::move(system), std::move(user),
                                   std::move(source), maxBullets));
}

} // namespace pelnor
