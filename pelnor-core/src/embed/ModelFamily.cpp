/*
 * Maps a model id to a prompt family by substring, then wraps a text in the prefix that the family
 * uses for a query or a passage.
 */
#include "embed/ModelFamily.h"

#include <algorithm>
#include <cctype>
#include <format>

namespace pelnor {

ModelFamily model_family(std::string_view id) {
    std::string lower(id);
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char may hold.
    std::ranges::transform(lower, lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Order matters when an id contains several names: one with both "qwen3" and "e5" is Qwen3.
    // "Multilingual-E5-Small" matches only the last test.
    if (lower.contains("qwen3")) {
        return ModelFamily::Qwen3;
    }
    if (lower.contains("gemma")) {
        return ModelFamily::Gemma;
    }
    if (lower.contains("e5")) {
        return ModelFamily::E5;
    }
    return ModelFamily::Other;
}

std::string with_prefix(ModelFamily family, EmbedKind kind, std::string_view text) {
    const bool query = kind == EmbedKind::Query;
    switch (family) {
    case ModelFamily::Qwen3:
        if (query) {
            return std::format("Instruct: Given a question asked in a meeting, retrieve passages "
                               "of meeting notes and documents that answer it\nQuery: {}",
                               text);
        }
        // Qwen3 passages go in bare; the instruction belongs to the query side alone.
        return std::string(text);
    case ModelFamily::Gemma:
        return query ? std::format("task: search result | query: {}", text)
                     : std::format("title: none | text: {}", text);
    case ModelFamily::E5:
        return query ? std::format("query: {}", text) : std::format("passage: {}", text);
    case ModelFamily::Other:
        break;
    }
    return std::string(text);
}

} // namespace pelnor
