/*
 * Renames a speaker in one left-to-right pass that copies the text between matches and judges each
 * match by its neighbours: with "Ann" renamed to "Eve", "Ann, Anna" becomes "Eve, Anna".
 */
#include "notes/ReplaceName.h"

#include <cstddef>

namespace pelnor {

namespace {

bool is_word(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::size_t scalar_count(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) {
        // UTF-8 continuation bytes are skipped, so "é" counts once though it takes two bytes.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++n;
        }
    }
    return n;
}

} // namespace

std::string replace_name(std::string_view text, std::string_view old, std::string_view new_name) {
    // An empty `old` must end here, since the loop below would match it forever without advancing.
    if (scalar_count(old) < 2 || old == new_name || text.find(old) == std::string_view::npos) {
        return std::string(text);
    }
    // Only an ASCII edge is tested against its neighbour; a name with other characters at both
    // ends is replaced wherever it occurs.
    const bool wordStart = is_word(old.front());
    const bool wordEnd = is_word(old.back());
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    while (true) {
        const auto at = text.find(old, from);
        if (at == std::string_view::npos) {
            out += text.substr(from);
            break;
        }
        out += text.substr(from, at - from);
        const auto after = at + old.size();
        const bool joinedBefore = wordStart && at > 0 && is_word(text[at - 1]);
        const bool joinedAfter = wordEnd && after < text.size() && is_word(text[after]);
        out += (joinedBefore || joinedAfter) ? old : new_name;
        from = after;
    }
    return out;
}

} // namespace pelnor
