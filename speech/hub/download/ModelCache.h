#pragma once

#include "hub/download/RemoteFile.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelnor::speech::DownloadUtils {

// When the contents of a model folder can be trusted, and the repair or removal of what
// cannot. A folder is tied to a repository revision by its marker ".sonvera-revision" (the
// revision and a line feed; none for "main"). Unfinished downloads are "<file>.partial" with
// their validator in "<file>.partial.etag"; inventories skip both, and a file deleted as
// corrupt takes both with it. Symbolic links are never followed: a link is judged, and
// deleted, as the link itself.
//
// The operations are synchronous, keep no state and may be called from any thread, but never
// two at once on the same folder. File-system failures other than a missing file are thrown
// as std::filesystem::filesystem_error.

inline constexpr const char* revisionMarkerName = ".sonvera-revision";

// True for a missing-file error: a file-system error ENOENT, ModelFileError::noSuchFile, or
// such an error nested inside another.
bool isFileNotFound(const std::exception_ptr& error);

// The type and size of a file, or none when nothing is at the path.
struct FileAttributes {
    std::filesystem::file_type type;
    std::uintmax_t size = 0;
};
std::optional<FileAttributes> fileAttributes(const std::filesystem::path& file);

// Lowercase hex digests, reading the file in 1 MiB chunks.
std::string sha256Hex(const std::filesystem::path& file);
// SHA-1 of the git blob: "blob " + size + "\0" + content.
std::string gitBlobSHA1Hex(const std::filesystem::path& file);

// True when the local file is a regular file of the listed size (when known) whose digest
// matches the listed one; false without a content id, for a missing file or a malformed id.
bool isCachedFileValid(std::int64_t expectedSize,
                       const std::optional<RemoteFile::ContentID>& contentID,
                       const std::filesystem::path& file);

// True when the folder's marker equals `revision`, or it has none and the revision is "main".
bool isMarkedFor(const std::filesystem::path& folder, const std::string& revision);

// Keeps the folder when its marker equals `revision` (or it has none and the revision is
// "main"); otherwise empties it and writes the marker for a pinned revision.
void ensureRevisionMarker(const std::filesystem::path& folder, const std::string& revision);

// The model files and plain files (relative paths) of a folder that has content but no marker
// while a pinned revision is wanted; none otherwise.
struct CacheInventory {
    std::set<std::string> modelFiles;
    std::set<std::string> plainFiles;
};
std::optional<CacheInventory> unmarkedCacheInventory(const std::filesystem::path& folder,
                                                     const std::string& revision);

// Adopts an unmarked folder: every local file that the listing names with a matching size
// and digest stays, everything else is deleted, and the folder is marked with `revision`.
// A listed file not there yet is no reason to delete anything: its unfinished download stays
// to be resumed.
// Nothing happens to a folder that is not unmarked.
void reconcileUnmarkedCache(const std::filesystem::path& folder, const std::string& revision,
                            const std::vector<RemoteFile>& files,
                            const std::optional<std::string>& subdirectory);

// The names, sorted, whose model file fails validateModelFile or whose plain file is not
// there.
std::vector<std::string> missingOrIncompleteModels(const std::set<std::string>& names,
                                                   const std::filesystem::path& folder);
bool isMissingOrIncomplete(const std::string& name, const std::filesystem::path& folder);
// The names, sorted, with nothing at their path.
std::vector<std::string> missingFiles(const std::set<std::string>& names,
                                      const std::filesystem::path& folder);

// Throws ModelFileError when the model file at `file` is missing ("Model file not found: "),
// not a regular file ("Model path is not a file: ") or empty ("Missing model data in model: ").
void validateModelFile(const std::filesystem::path& file, const std::string& name);

// Removes each name with its partial and validator files, logging each deletion; never throws.
void deleteCorruptedEntries(const std::vector<std::string>& names,
                            const std::filesystem::path& folder);
// Removes the folder with everything in it, logging the outcome; never throws.
void deleteCorruptedCache(const std::filesystem::path& folder);

// Makes `folder` a directory: a plain file standing at it or at one of its ancestors below
// `root` is removed (with a warning) and replaced by a directory. Throws when `folder` is not
// inside `root`, or when something at or above `root` is in the way.
void removeFilesBlockingDirectory(const std::filesystem::path& folder,
                                  const std::filesystem::path& root);

// "<path> (<local>/<listed> bytes)" for each listed file of positive size whose local copy is
// smaller, sorted.
std::vector<std::string> truncatedFiles(const std::vector<RemoteFile>& files,
                                        const std::optional<std::string>& subdirectory,
                                        const std::filesystem::path& folder);

// The local path of a listed path inside `folder`, without the subdirectory prefix; none for
// a path that could leave the folder.
std::optional<std::filesystem::path> localPath(const std::filesystem::path& folder,
                                               const std::string& listedPath,
                                               const std::optional<std::string>& subdirectory);

} // namespace pelnor::speech::DownloadUtils
