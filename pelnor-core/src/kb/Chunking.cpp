/*
 * Cuts a document into chunks in one pass over its lines. chunk_document first drops the Q&A
 * block, then feeds each line to a Chunker and ends with finish. Lines gather in paragraph_, a
 * blank line or heading moves the paragraph to pending_, and close turns pending_ into a chunk
 * under the headings then on the stack.
 */
#include "kb/Chunking.h"

#include "runtime/Utf8.h"

#include <utility>

namespace pelnor::kb {

namespace {

constexpr std::string_view kQaHeading = "## 问答 / Q&A";

class Chunker {
public:
    Chunker(std::string_view project, std::string_view file) : project_(project), file_(file) {}

    void line(std::string_view raw) {
        std::string_view line = trim_end(raw);
        if (std::size_t level = heading_level(line)) {
            std::string_view title = trim(line.substr(level));
            std::string_view p = trim(paragraph_);
            // A paragraph that a heading ends joins the pending text whatever its length, without
            // make_room or cutting. p is a view into paragraph_, so it must be appended before the
            // clear below.
            if (!p.empty()) {
                append_pending(p, true);
            }
            paragraph_.clear();
            // Closing comes before the stack changes, because close labels the chunk with the
            // current heading path.
            close();
            // Drops headings at the same or a deeper level. With A (1), B (2) and C (3) on the
            // stack, a level-2 D removes C and B and leaves "A › D".
            while (!stack_.empty() && stack_.back().first >= level) {
                stack_.pop_back();
            }
            stack_.emplace_back(level, std::string(title));
            return;
        }
        std::string_view trimmed = trim(line);
        if (trimmed.empty()) {
            // An owned copy, since paragraph_ is cleared while the text is still needed.
            std::string p(trim(paragraph_));
            if (p.empty()) {
                return;
            }
            paragraph_.clear();
            std::size_t chars = char_count(p);
            make_room(chars);
            if (chars <= kLongParagraphChars) {
                append_pending(p, true);
                return;
            }
            // Each piece becomes a chunk of its own: 2000 characters give pieces of 900, 900 and
            // 200. Cutting at a character's byte offset keeps multi-byte characters whole.
            std::string_view rest = p;
            while (!rest.empty()) {
                std::size_t cut = byte_offset_of_char(rest, kLongParagraphChars);
                append_pending(rest.substr(0, cut), true);
                close();
                rest.remove_prefix(cut);
            }
            return;
        }
        paragraph_ += trimmed;
        paragraph_.push_back('\n');
    }

    // Flushes what the last line left open; a final paragraph without a blank line after it stays
    // in one piece, however long. Callable only on an rvalue, as it moves the chunks out.
    std::vector<Chunk> finish() && {
        std::string p(trim(paragraph_));
        if (!p.empty()) {
            make_room(char_count(p));
            append_pending(p, false);
        }
        close();
        return std::move(chunks_);
    }

private:
    // The number of "#" of a heading line ("#" characters at the start followed by a space),
    // or 0 for any other line.
    static std::size_t heading_level(std::string_view line) {
        std::size_t level = 0;
        while (level < line.size() && line[level] == '#') {
            ++level;
        }
        // The caller has trimmed the line's end, so "## " without a title arrives as "##" and
        // counts as ordinary text, as does "#tag".
        if (level == 0 || level >= line.size() || line[level] != ' ') {
            return 0;
        }
        return level;
    }

    // Closes the pending chunk when the next paragraph would push it past the target. With 400
    // characters pending, 200 more still fit (600), while 201 start a new chunk. An empty pending
    // text is never closed, so an oversized paragraph simply starts the chunk.
    void make_room(std::size_t paragraphChars) {
        if (!pending_.empty() && pendingChars_ + paragraphChars > kChunkTargetChars) {
            close();
        }
    }

    void append_pending(std::string_view text, bool newline) {
        pending_ += text;
        pendingChars_ += char_count(text);
        if (newline) {
            pending_.push_back('\n');
            ++pendingChars_;
        }
    }

    std::string heading_path() const {
        std::string path;
        for (std::size_t i = 0; i < stack_.size(); ++i) {
            if (i > 0) {
                path += kHeadingSeparator;
            }
            path += stack_[i].second;
        }
        return path;
    }

    void close() {
        std::string_view text = trim(pending_);
        if (!text.empty()) {
            Chunk chunk;
            chunk.file = file_;
            chunk.project = project_;
            // Blank pending text makes no chunk, so numbering by the chunks made so far leaves no
            // gaps.
            chunk.idx = static_cast<uint32_t>(chunks_.size());
            chunk.heading = heading_path();
            chunk.text = std::string(text);
            chunks_.push_back(std::move(chunk));
        }
        pending_.clear();
        pendingChars_ = 0;
    }

    std::string project_;
    std::string file_;
    std::vector<Chunk> chunks_;
    std::vector<std::pair<std::size_t, std::string>> stack_;
    std::string pending_;
    // Characters in pending_, line feeds included; kept in step by append_pending and close so
    // that pending_ is not recounted.
    std::size_t pendingChars_ = 0;
    std::string paragraph_;
};

} // namespace

std::string strip_qa_block(std::string_view text) {
    std::size_t from = 0;
    std::size_t start = std::string_view::npos;
    while (true) {
        std::size_t pos = text.find(kQaHeading, from);
        if (pos == std::string_view::npos) {
            break;
        }
        std::size_t end = pos + kQaHeading.size();
        // The heading must fill its whole line; "\r" is accepted as an end because the text still
        // has its CRLF line breaks here. A match inside a longer line is passed over and the
        // search goes on.
        bool lineStart = pos == 0 || text[pos - 1] == '\n';
        bool lineEnd = end == text.size() || text[end] == '\r' || text[end] == '\n';
        if (lineStart && lineEnd) {
            start = pos;
            break;
        }
        from = pos + 1;
    }
    if (start == std::string_view::npos) {
        return std::string(text);
    }
    // The space in the pattern keeps "### " from matching, so deeper headings go out with the
    // block. The cut resumes at next + 1, as the text before the block already ends in its own
    // line feed.
    std::size_t next = text.find("\n## ", start);
    std::string out(text.substr(0, start));
    if (next != std::string_view::npos) {
        out += text.substr(next + 1);
    }
    return out;
}

std::vector<Chunk> chunk_document(std::string_view project, std::string_view file,
                                  std::string_view text) {
    std::string stripped = strip_qa_block(text);
    // A view into stripped, which must outlive the loop.
    std::string_view rest = stripped;
    Chunker chunker(project, file);
    while (!rest.empty()) {
        std::size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        if (newline == std::string_view::npos) {
            chunker.line(line);
            break;
        }
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        chunker.line(line);
        rest.remove_prefix(newline + 1);
    }
    return std::move(chunker).finish();
}

} // namespace pelnor::kb
