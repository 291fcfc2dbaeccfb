#pragma once

#include "kb/Index.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

// The knowledge base's file work on one project folder and on its index files. Takes no
// lock: callers put the results in place under theirs. Callable from any thread.
namespace pelnor::kb {

// The project's "index.json" if it exists and parses (any version), with every entry whose
// document name is not a safe relative name left out, and every chunk's project set to
// `project`.
[[nodiscard]] std::optional<Index> read_index_file(const std::filesystem::path& indexDir,
                                                   std::string_view project);

// The index of one project from its stored "index.json" (version 3 only, else empty) and
// its folder: documents gone from the folder are dropped, new ones read and chunked, and
// ones whose size or time changed read again (vectors carried over by unchanged text).
// Writes nothing and reports nothing; unreadable or non-UTF-8 documents are left out.
[[nodiscard]] Index load_project(std::string_view name, const std::filesystem::path& dir,
                                 const std::filesystem::path& indexDir);

// Tidies the documents root and lists its project folders as (name, path) in listing
// order: loose documents move into "默认" (never over a file already there), an "index.json"
// of the earlier single-index layout is deleted, hidden folders are left out. An unlistable
// root gives no folder.
[[nodiscard]] std::vector<std::pair<std::string, std::filesystem::path>>
project_folders(const std::filesystem::path& root);

// Writes `text` whole: to a hidden temporary file in the same folder, then renamed over
// `path`, so that a crash or a full disk never leaves a cut-off file. On failure `path` is
// as it was and the error is returned.
std::error_code write_file(const std::filesystem::path& path, std::string_view text);

// The name of the file that one of write_file's temporary files was for: "<name>" for
// ".<name>.<pid>.<n>.tmp", nothing for any other name.
[[nodiscard]] std::optional<std::string> temporary_file_target(std::string_view name);

// Writes `text` as write_file does, unless the file already holds exactly these bytes: then
// nothing is written or synced to disk. Opening a knowledge base whose files are current thus
// costs no disk writes.
std::error_code write_file_if_changed(const std::filesystem::path& path, std::string_view text);

// Writes, as write_file does, the text that `produce` hands to the sink it is given, a block
// at a time, so that a large file is never held whole in memory.
using TextSink = std::function<void(std::string_view)>;
std::error_code write_file_from(const std::filesystem::path& path,
                                const std::function<void(const TextSink&)>& produce);

// The whole file as valid UTF-8 text, or the reason it is not.
[[nodiscard]] std::expected<std::string, std::string>
read_text_file(const std::filesystem::path& path);

// The text of the document `file` listed in the project folder `dir`, for its index. Ill-formed
// UTF-8 (a file saved in another encoding, or cut off inside a character) reads as U+FFFD with
// a warning, so that the document stays listed and searchable; nothing when the file cannot be
// read.
[[nodiscard]] std::optional<std::string> read_listed_text(const std::filesystem::path& dir,
                                                          const std::string& file);

// The whole file's bytes, or nothing when it cannot be read.
[[nodiscard]] std::optional<std::string> read_file_bytes(const std::filesystem::path& path);

// Creates a folder with its missing parents, ignoring failures.
void create_folders(const std::filesystem::path& path);

} // namespace pelnor::kb
