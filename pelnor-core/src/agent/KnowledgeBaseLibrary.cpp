/*
 * Serves the indexed files of the active projects and the live meeting's chunks as catalog entries
 * and plain text. catalog works from each project's index and touches the disk just for transcript
 * sizes, while read looks a name up in the same indexes and then loads the file. Both fetch the
 * active project names first and look them up in the project map afterwards, passing over names
 * the map does not hold. Paths go through contained_path before a file is measured or opened.
 */
#include "agent/KnowledgeBaseLibrary.h"

#include "agent/ContainedPath.h"
#include "kb/Chunking.h"
#include "kb/DocumentNames.h"
#include "kb/ProjectFiles.h"
#include "runtime/Utf8.h"

#include <algorithm>
#include <map>

namespace pelnor::agent {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kOutlineLines = 4;
// Limits the opening lines only; the section list is added on top.
constexpr std::size_t kOutlineChars = 400;
constexpr std::size_t kMaxSections = 12;

std::string_view without_cr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

// The non-blank lines of `text`, each without its line break and a trailing "\r".
std::vector<std::string_view> filled_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // Views of the text are returned, so it must outlive them. A last line without a line break
    // ends at the text's size, which puts start past the end and stops the loop.
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == text.npos) {
            end = text.size();
        }
        const auto line = without_cr(text.substr(start, end - start));
        if (!trim(line).empty()) {
            lines.push_back(line);
        }
        start = end + 1;
    }
    return lines;
}

// Works in two passes over one file's chunks: the first takes the opening lines from the first
// chunk that has a non-blank line, the second gathers distinct headings in chunk order until there
// are 12.
std::string outline_of(const std::vector<const Chunk*>& chunks) {
    std::string outline;
    for (const auto* chunk : chunks) {
        const auto lines = filled_lines(chunk->text);
        if (lines.empty()) {
            continue;
        }
        for (std::size_t i = 0; i < std::min(lines.size(), kOutlineLines); ++i) {
            if (i > 0) {
                outline += '\n';
            }
            outline += lines[i];
        }
        // The limit is in characters but resize takes bytes, so the offset is converted first; a
        // plain resize to 400 could cut a Chinese character in half.
        outline.resize(byte_offset_of_char(outline, kOutlineChars));
        break;
    }
    std::vector<std::string_view> sections;
    for (const auto* chunk : chunks) {
        if (sections.size() == kMaxSections) {
            break;
        }
        if (!chunk->heading.empty() &&
            std::ranges::find(sections, chunk->heading) == sections.end()) {
            sections.push_back(chunk->heading);
        }
    }
    if (!sections.empty()) {
        outline += "\nsections: ";
        for (std::size_t i = 0; i < sections.size(); ++i) {
            if (i > 0) {
                outline += " | ";
            }
            outline += sections[i];
        }
    }
    return outline;
}

// An estimate from the file size, so the transcript need not be read: 9000 bytes are shown as 4500
// characters. Every failure gives 0, which catalog_text prints as no transcript.
std::uint64_t transcript_chars(const Project& project, std::string_view name) {
    const auto path = kb::transcript_path(project.dir, name);
    if (!path) {
        return 0;
    }
    const auto real = contained_path(project.dir, *path);
    if (!real) {
        return 0;
    }
    std::error_code ec;
    const auto bytes = fs::file_size(*real, ec);
    return ec ? 0 : bytes / 2;
}

} // namespace

std::vector<CatalogEntry> KnowledgeBaseLibrary::catalog() const {
    const auto active = kb_->active_projects();
    auto entries = kb_->with_project_map([&](const std::map<std::string, Project>& projects) {
        std::vector<CatalogEntry> out;
        for (const auto& name : active) {
            const auto it = projects.find(name);
            if (it == projects.end()) {
                continue;
            }
            const auto& project = it->second;
            // Groups the chunks once instead of scanning them all for each file. Keys and pointers
            // refer to the project's index, so they must not leave this callback. Each list keeps
            // the index order, on which outline_of's choice of the first chunk depends.
            std::map<std::string_view, std::vector<const Chunk*>> chunks;
            for (const auto& chunk : project.index.chunks) {
                chunks[chunk.file].push_back(&chunk);
            }
            for (const auto& [file, meta] : project.index.files) {
                if (file == kVocabularyFile) {
                    continue;
                }
                const auto found = chunks.find(file);
                // A file without chunks is still listed, with an empty outline, so the model can
                // ask to read it.
                out.push_back(
                    {.project = name,
                     .name = file,
                     .outline = found == chunks.end() ? std::string() : outline_of(found->second),
                     .chars = meta.size,
                     .transcript_chars = transcript_chars(project, file)});
            }
        }
        return out;
    });
    // The sort is stable so that files of the same name in two projects keep the order of the
    // active projects. The first of them is then the one from the project that read tries first.
    std::ranges::stable_sort(entries, std::ranges::greater{}, &CatalogEntry::name);
    return entries;
}

std::optional<LibraryText> KnowledgeBaseLibrary::read(const std::string& name,
                                                      bool transcript) const {
    const auto active = kb_->active_projects();
    return kb_->with_project_map(
        [&](const std::map<std::string, Project>& projects) -> std::optional<LibraryText> {
            for (const auto& projectName : active) {
                const auto it = projects.find(projectName);
                // The name must match the index exactly. The first project that has it decides:
                // when its file cannot be read, the result is none and later projects are not
                // tried.
                if (it == projects.end() || !it->second.index.files.contains(name)) {
                    continue;
                }
                const auto& project = it->second;
                std::optional<fs::path> path;
                if (transcript) {
                    path = kb::transcript_path(project.dir, name);
                } else if (kb::is_safe_relative_name(name)) {
                    // Joining an absolute name would replace project.dir altogether, so the name
                    // is checked before this. Links do not show in a name; contained_path resolves
                    // them below.
                    path = project.dir / name;
                }
                const auto real = path ? contained_path(project.dir, *path) : std::nullopt;
                if (!real) {
                    return std::nullopt;
                }
                auto text = kb::read_text_file(*real);
                if (!text) {
                    return std::nullopt;
                }
                return LibraryText{.project = projectName,
                                   .text =
                                       transcript ? std::move(*text) : kb::strip_qa_block(*text)};
            }
            return std::nullopt;
        });
}

std::string KnowledgeBaseLibrary::live_text() const {
    std::string out;
    for (const auto& chunk : kb_->live_chunk_list()) {
        // Tests the text so far rather than the position, so empty chunks at the start add no line
        // breaks.
        if (!out.empty()) {
            out += '\n';
        }
        out += chunk.text;
    }
    return out;
}

} // namespace pelnor::agent
