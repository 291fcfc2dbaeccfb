#pragma once

#include "runtime/CoreError.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Names of the knowledge base: documents, projects and the folders it knows by name.
// Pure functions, callable from any thread.
namespace pelnor::kb {

inline constexpr std::string_view kDefaultProject = "默认";
inline constexpr std::string_view kLiveProject = "本次会议";
inline constexpr std::string_view kLiveFile = "本次会议（实时）";
inline constexpr std::string_view kTranscriptsFolder = "transcripts";
inline constexpr std::string_view kIndexFile = "index.json";
inline constexpr std::string_view kStateFile = "kb.json";
inline constexpr unsigned kMaxNameParts = 13;

// The per-folder index document that the application writes into linked folders.
[[nodiscard]] std::string folder_index_file();

// Whether the lower-cased name ends in ".md", ".markdown", ".txt" or ".text".
[[nodiscard]] bool is_document_name(std::string_view name);

// A hidden file or folder: its name begins with ".".
[[nodiscard]] inline bool is_hidden_name(std::string_view name) {
    return !name.empty() && name.front() == '.';
}

// The trimmed project name, or Unavailable "invalid name / 名称无效: {}" for a name that is
// blank, begins with ".", holds "/" or "\", or is the live meeting's project.
[[nodiscard]] CoreResult<std::string> valid_project_name(std::string_view name);

// The cleaned document name (trimmed, without "/" at either end), or Unavailable
// "invalid file name / 文件名无效: {}".
[[nodiscard]] CoreResult<std::string> valid_file_name(std::string_view name);

// The name that add_document stores text under: trimmed, line breaks, "/", ":" and "\"
// turned to spaces, ".md" appended when it is not a document name.
[[nodiscard]] std::string clean_document_name(std::string_view name);

// Whether a stored document name can be joined to its project folder without leaving it:
// relative, parts separated by single "/", no part "." or "..", no NUL. Names read from a
// synced "index.json" are held to this before they ever become paths.
[[nodiscard]] bool is_safe_relative_name(std::string_view name);

// The transcript of a record: "<folder>/transcripts/<record without .md or .txt> 转写.md".
// Nothing for a record name that would leave the transcripts folder (a "/" or NUL in it).
[[nodiscard]] std::optional<std::filesystem::path>
transcript_path(const std::filesystem::path& folder, std::string_view recordName);

// Two paths that are the same component by component (a trailing or doubled separator makes
// no difference).
[[nodiscard]] bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace pelnor::kb
