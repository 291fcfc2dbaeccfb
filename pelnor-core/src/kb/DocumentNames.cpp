/*
 * Checks and cleans the names of projects and documents, and builds and compares paths from them.
 * The valid_ functions refuse a bad name with an error, while clean_document_name repairs one.
 * is_document_name decides what counts as a document for both valid_file_name and
 * clean_document_name, and split_parts gives the "/" parts to the checks that work part by part.
 * The functions work on the names alone and do not touch the disk.
 */
#include "kb/DocumentNames.h"

#include "runtime/Utf8.h"

#include <algorithm>
#include <format>
#include <vector>

namespace pelnor::kb {

namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Keeps empty parts: "a//b" gives "a", "" and "b", and an empty name gives one empty part, so the
// result always has a front and a back. The parts are views into `name`, which must outlive them.
std::vector<std::string_view> split_parts(std::string_view name) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = name.find('/', start);
        parts.push_back(name.substr(start, slash - start));
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return parts;
}

} // namespace

std::string folder_index_file() {
    return "CORVELA.md";
}

bool is_document_name(std::string_view name) {
    auto document = [](std::string_view lower) {
        return ends_with(lower, ".md") || ends_with(lower, ".markdown") ||
               ends_with(lower, ".txt") || ends_with(lower, ".text");
    };
    // ASCII letters lower-case alike in any context, so a name's ASCII tail ends its
    // lower-cased form too and decides without lower-casing the name: at once when it ends
    // in a suffix, or when it is as long as the longest one. Otherwise a character before it
    // may lower-case into a suffix (the Kelvin sign into "k"), and the whole name is.
    constexpr std::size_t kLongestSuffix = 9; // ".markdown"
    char tail[kLongestSuffix];
    std::size_t length = 0;
    while (length < std::min(name.size(), kLongestSuffix)) {
        const char c = name[name.size() - 1 - length];
        if (static_cast<unsigned char>(c) >= 0x80) {
            break;
        }
        // Filled from the right end, so the bytes read backwards come out in order: "Notes.TXT"
        // becomes "notes.txt", and a name with only 4 ASCII bytes at its end fills the last 4
        // places.
        tail[kLongestSuffix - 1 - length] =
            c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        ++length;
    }
    if (document({tail + kLongestSuffix - length, length})) {
        return true;
    }
    if (length == kLongestSuffix || length == name.size()) {
        return false;
    }
    return document(to_lower(name));
}

CoreResult<std::string> valid_project_name(std::string_view name) {
    std::string_view trimmed = trim(name);
    // The empty test comes first, as front() needs at least one character. The live project's name
    // is reserved.
    if (trimmed.empty() || trimmed.front() == '.' || trimmed.find('/') != trimmed.npos ||
        trimmed.find('\\') != trimmed.npos || trimmed == kLiveProject) {
        return std::unexpected(
            CoreError::unavailable(std::format("invalid name / 名称无效: {}", name)));
    }
    return std::string(trimmed);
}

CoreResult<std::string> valid_file_name(std::string_view name) {
    auto invalid = [&] {
        return std::unexpected(
            CoreError::unavailable(std::format("invalid file name / 文件名无效: {}", name)));
    };
    std::string_view cleaned = trim(name);
    // Slashes go from the ends only, so "/a/b.md/" becomes "a/b.md"; a doubled slash inside
    // remains and is refused below as an empty part.
    while (!cleaned.empty() && cleaned.front() == '/') {
        cleaned.remove_prefix(1);
    }
    while (!cleaned.empty() && cleaned.back() == '/') {
        cleaned.remove_suffix(1);
    }
    if (cleaned.empty() || cleaned.find('\\') != cleaned.npos) {
        return invalid();
    }
    auto parts = split_parts(cleaned);
    if (parts.size() > kMaxNameParts) {
        return invalid();
    }
    for (std::string_view part : parts) {
        // A part of white space only is refused as well. Testing for that first also makes front()
        // valid. The "." test refuses hidden names along with "." and "..".
        if (trim(part).empty() || part.front() == '.' || part.find(':') != part.npos ||
            part.find('\n') != part.npos) {
            return invalid();
        }
    }
    // Only the first part is held against the transcripts folder, so "notes/transcripts/a.md"
    // passes; only the last must have a document suffix.
    if (parts.front() == kTranscriptsFolder || !is_document_name(parts.back())) {
        return invalid();
    }
    return std::string(cleaned);
}

std::string clean_document_name(std::string_view name) {
    std::string cleaned(trim(name));
    for (char& c : cleaned) {
        // Each replaced character is one ASCII byte, so the length stays the same and UTF-8
        // sequences are not split: "a/b:c" becomes "a b c.md".
        if (c == '\n' || c == '\r' || c == '/' || c == ':' || c == '\\') {
            c = ' ';
        }
    }
    if (!is_document_name(cleaned)) {
        cleaned += ".md";
    }
    return cleaned;
}

bool is_safe_relative_name(std::string_view name) {
    if (name.empty() || name.find('\0') != name.npos) {
        return false;
    }
    for (std::string_view part : split_parts(name)) {
        // An empty part means a slash at the start, at the end or doubled, so absolute names are
        // refused here too.
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
    }
    return true;
}

std::optional<std::filesystem::path> transcript_path(const std::filesystem::path& folder,
                                                     std::string_view recordName) {
    if (recordName.find('/') != recordName.npos || recordName.find('\0') != recordName.npos) {
        return std::nullopt;
    }
    std::string_view stem = recordName;
    // At most one suffix is removed, and only in lower case: "a.md.txt" gives "a.md 转写.md", and
    // "a.MD" keeps its ending.
    if (ends_with(stem, ".md")) {
        stem.remove_suffix(3);
    } else if (ends_with(stem, ".txt")) {
        stem.remove_suffix(4);
    }
    std::string file(stem);
    file += " 转写.md";
    return folder / kTranscriptsFolder / file;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    auto ia = a.begin();
    auto ib = b.begin();
    // A trailing separator shows up as an empty last component, so "a/b/" and "a/b" match once
    // empties are skipped. "." and ".." are compared as they stand, not resolved.
    auto skip_empty = [](std::filesystem::path::iterator& it, std::filesystem::path::iterator end) {
        while (it != end && it->empty()) {
            ++it;
        }
    };
    while (true) {
        skip_empty(ia, a.end());
        skip_empty(ib, b.end());
        // Equal only when both paths run out together; if one ends first, it is merely a prefix of
        // the other.
        if (ia == a.end() || ib == b.end()) {
            return ia == a.end() && ib == b.end();
        }
        if (*ia != *ib) {
            return false;
        }
        ++ia;
        ++ib;
    }
}

} // namespace pelnor::kb
