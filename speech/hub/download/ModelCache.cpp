/*
 * Judges whether a cached model folder belongs to the wanted revision and clears out what does
 * not. The verdict starts from the marker file: ensureRevisionMarker empties a folder whose marker
 * differs, while reconcileUnmarkedCache compares an unmarked folder with the listing by size and
 * digest and adopts what matches. Because ensureRevisionMarker also empties an unmarked folder
 * when a revision other than "main" is wanted, files there survive only if the reconciling runs
 * first. The other functions test, remove or make room for entries by path. State lives on disk,
 * not in memory, so the order of deletions and marker writes matters.
 */
#include "hub/download/ModelCache.h"

#include "hub/download/DownloadLogger.h"
#include "hub/download/ModelFileError.h"
#include "hub/download/RepoPathFilters.h"
#include "hub/download/StreamDigest.h"

#include <unicode/ustring.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <system_error>

namespace pelnor::speech::DownloadUtils {

namespace fs = std::filesystem;

namespace {

bool isWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string trim(const std::string& text) {
    std::size_t start = 0, end = text.size();
    while (start < end && isWhite(text[start])) {
        ++start;
    }
    while (end > start && isWhite(text[end - 1])) {
        --end;
    }
    return text.substr(start, end - start);
}

bool isValidUtf8(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // With no destination buffer ICU only measures the text, so valid input normally ends in
    // U_BUFFER_OVERFLOW_ERROR, which counts as success below. Malformed bytes give a different
    // error code.
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    return status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING ||
           U_SUCCESS(status);
}

[[noreturn]] void throwErrno(const char* what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// An empty file yields an empty string, not none. For the marker this matters: none stands for
// "main", whereas an empty marker matches no named revision.
std::optional<std::string> readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return text.str();
}

// Writes `text` to `file` through a fresh temporary file in the same folder and a rename.
void writeAtomically(const fs::path& file, const std::string& text) {
    // The random suffix keeps leftovers of an interrupted write from colliding with this one. The
    // file must share the target's folder because rename replaces atomically only within one file
    // system.
    std::random_device random;
    fs::path temporary =
        file.parent_path() / (file.filename().native() + ".tmp-" + std::to_string(random()));
    // O_EXCL makes an existing name an error instead of overwriting it, and O_NOFOLLOW refuses a
    // link at that name.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        throwErrno("cannot create", temporary);
    }
    std::size_t written = 0;
    while (written < text.size()) {
        // write may take fewer bytes than offered, so the loop goes on from `written`; an
        // interrupted call wrote nothing and is simply repeated.
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // close and unlink may change errno, so the cause is saved here and restored for
            // throwErrno, which reads it.
            int saved = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            errno = saved;
            throwErrno("cannot write", temporary);
        }
        written += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so the rename must wait until close
    // has succeeded.
    if (::close(fd) != 0) {
        int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        throwErrno("cannot write", temporary);
    }
    std::error_code error;
    fs::rename(temporary, file, error);
    if (error) {
        fs::remove(temporary);
        throw fs::filesystem_error("cannot write", file, error);
    }
}

std::optional<std::string> readMarker(const fs::path& folder) {
    return readText(folder / revisionMarkerName);
}

bool isPartialName(const std::string& path) {
    return path.ends_with(".partial") || path.ends_with(".partial.etag");
}

// The leading part of `rel` up to and including its first model-file component.
std::optional<std::string> expectedModelFile(const std::string& rel) {
    // Tests one path component at a time and returns the path up to the first hit: for "a/b/c", if
    // "b" is the first component to qualify, the result is "a/b". Files inside a model folder thus
    // share one key, the folder itself.
    std::size_t start = 0;
    while (start <= rel.size()) {
        auto slash = rel.find('/', start);
        std::size_t end = slash == std::string::npos ? rel.size() : slash;
        if (isModelFilePath(std::string_view(rel).substr(start, end - start))) {
            return rel.substr(0, end);
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return std::nullopt;
}

// Removes `path` (a file, a link or a folder tree, never what a link points to); missing is
// fine, anything else is thrown.
void removeEntry(const fs::path& path) {
    std::error_code error;
    fs::remove_all(path, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        throw fs::filesystem_error("cannot remove", path, error);
    }
}

} // namespace

// Rethrows the error to regain its type, then searches nested causes recursively; a null pointer
// ends the search with false. The filesystem_error handler must precede the system_error one, its
// base class, and both must precede std::exception.
bool isFileNotFound(const std::exception_ptr& error) {
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const fs::filesystem_error& e) {
        if (e.code() == std::errc::no_such_file_or_directory) {
            return true;
        }
        if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e)) {
            return isFileNotFound(nested->nested_ptr());
        }
    } catch (const ModelFileError& e) {
        if (e.code() == ModelFileError::Code::noSuchFile) {
            return true;
        }
        if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e)) {
            return isFileNotFound(nested->nested_ptr());
        }
    } catch (const std::system_error& e) {
        if (e.code() == std::errc::no_such_file_or_directory) {
            return true;
        }
        if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e)) {
            return isFileNotFound(nested->nested_ptr());
        }
    } catch (const std::exception& e) {
        if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e)) {
            return isFileNotFound(nested->nested_ptr());
        }
    } catch (...) {
    }
    return false;
}

std::optional<FileAttributes> fileAttributes(const fs::path& file) {
    std::error_code error;
    // symlink_status describes a link itself, so a link never has the type regular here and keeps
    // size 0. A missing file can show up as an error code or as the type not_found, hence the two
    // checks.
    auto status = fs::symlink_status(file, error);
    if (error) {
        if (error == std::errc::no_such_file_or_directory) {
            return std::nullopt;
        }
        throw fs::filesystem_error("cannot read attributes", file, error);
    }
    if (status.type() == fs::file_type::not_found) {
        return std::nullopt;
    }
    FileAttributes attributes{status.type(), 0};
    if (status.type() == fs::file_type::regular) {
        attributes.size = fs::file_size(file, error);
        if (error) {
            throw fs::filesystem_error("cannot read attributes", file, error);
        }
    }
    return attributes;
}

std::string sha256Hex(const fs::path& file) {
    StreamDigest digest = StreamDigest::sha256();
    digest.updateFromFile(file);
    return digest.hex();
}

std::string gitBlobSHA1Hex(const fs::path& file) {
    // A git blob's header holds the content length ahead of the content, so the size has to be
    // known before the first byte is hashed.
    StreamDigest digest = StreamDigest::gitBlobSha1(fs::file_size(file));
    digest.updateFromFile(file);
    return digest.hex();
}

bool isCachedFileValid(std::int64_t expectedSize,
                       const std::optional<RemoteFile::ContentID>& contentID,
                       const fs::path& file) {
    // Without a digest nothing can be proved, so even a file of the right size is rejected.
    if (!contentID) {
        return false;
    }
    auto attributes = fileAttributes(file);
    if (!attributes || attributes->type != fs::file_type::regular) {
        return false;
    }
    // A negative size means unknown and skips this test. Comparing sizes first spares hashing a
    // large file that cannot match.
    if (expectedSize >= 0 && static_cast<std::uintmax_t>(expectedSize) != attributes->size) {
        return false;
    }
    // The computed digests are lowercase hex, so the listed one is lowered before comparing. It
    // must then have exactly 40 digits for SHA-1 or 64 for SHA-256; otherwise the file counts as
    // not valid, without being read.
    std::string expected = contentID->value;
    std::ranges::transform(expected, expected.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    const bool sha1 = contentID->kind == RemoteFile::ContentID::Kind::gitBlobSHA1;
    if (expected.size() != (sha1 ? 40u : 64u) || !std::ranges::all_of(expected, [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        })) {
        return false;
    }
    try {
        return (sha1 ? gitBlobSHA1Hex(file) : sha256Hex(file)) == expected;
    } catch (...) {
        // The file may vanish between the attribute check and the hashing, which is the same as a
        // missing file. Other read errors go to the caller, so an unreadable file is not mistaken
        // for a stale one.
        if (isFileNotFound(std::current_exception())) {
            return false;
        }
        throw;
    }
}

bool isMarkedFor(const fs::path& folder, const std::string& revision) {
    auto marker = readMarker(folder);
    // Trimming drops the line feed that ends a written marker. A marker that is not valid UTF-8
    // matches no revision, not even "main".
    return marker ? isValidUtf8(*marker) && trim(*marker) == revision : revision == "main";
}

void ensureRevisionMarker(const fs::path& folder, const std::string& revision) {
    if (isMarkedFor(folder, revision)) {
        // A missing folder counts as marked for "main", so it may still have to be created here.
        fs::create_directories(folder);
        return;
    }
    // The old contents go before the new marker is written; in the reverse order an interruption
    // could leave files of another revision under the new name.
    removeEntry(folder);
    fs::create_directories(folder);
    if (revision != "main") {
        writeAtomically(folder / revisionMarkerName, revision + "\n");
    }
}

std::optional<CacheInventory> unmarkedCacheInventory(const fs::path& folder,
                                                     const std::string& revision) {
    std::error_code error;
    // The marker is tested with symlink_status, so even a dangling link at its place counts as a
    // marker and the folder is not taken for unmarked.
    if (revision == "main" || fs::exists(fs::symlink_status(folder / revisionMarkerName, error)) ||
        !fs::is_directory(folder, error)) {
        return std::nullopt;
    }
    fs::path root = fs::canonical(folder, error);
    if (error) {
        return std::nullopt;
    }
    CacheInventory inventory;
    fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied,
                                          error);
    // A folder that cannot be walked gives an empty inventory, not none, so reconcileUnmarkedCache
    // still checks the listed files and writes the marker.
    if (error) {
        return inventory;
    }
    for (auto end = fs::recursive_directory_iterator(); walk != end; walk.increment(error)) {
        if (error) {
            break;
        }
        const fs::path& path = walk->path();
        std::string rel = path.lexically_relative(root).generic_string();
        std::error_code statusError;
        auto status = fs::symlink_status(path, statusError);
        // Unfinished downloads stay out of both sets; otherwise reconcileUnmarkedCache would
        // delete them as unlisted files and they could not be resumed.
        if (statusError || isPartialName(rel)) {
            continue;
        }
        if (status.type() != fs::file_type::regular) {
            continue;
        }
        if (isModelFilePath(rel)) {
            inventory.modelFiles.insert(rel);
        } else {
            inventory.plainFiles.insert(rel);
        }
    }
    return inventory;
}

std::optional<fs::path> localPath(const fs::path& folder, const std::string& listedPath,
                                  const std::optional<std::string>& subdirectory) {
    std::string rel = listedPath;
    // The slash is part of the prefix, so with the subdirectory "int8" the path "int8/a.bin"
    // becomes "a.bin" while "int8x/a.bin" stays whole.
    if (subdirectory && !subdirectory->empty() && rel.starts_with(*subdirectory + "/")) {
        rel = rel.substr(subdirectory->size() + 1);
    }
    // The check follows the stripping because it has to judge the very path that is joined to the
    // folder.
    if (!isSafeRepositoryPath(rel)) {
        return std::nullopt;
    }
    return folder / rel;
}

void reconcileUnmarkedCache(const fs::path& folder, const std::string& revision,
                            const std::vector<RemoteFile>& files,
                            const std::optional<std::string>& subdirectory) {
    auto inventory = unmarkedCacheInventory(folder, revision);
    if (!inventory) {
        return;
    }
    std::set<std::string> expectedFiles, expectedModels, modelsToDelete, filesToDelete;
    std::vector<std::pair<std::string, std::optional<std::string>>> validFiles;
    for (const auto& file : files) {
        auto local = localPath(folder, file.path, subdirectory);
        if (!local) {
            continue;
        }
        // Relative to the folder, the path has the same form as the inventory's entries, so the
        // sets can be compared directly.
        std::string rel = local->lexically_relative(folder).generic_string();
        auto model = expectedModelFile(rel);
        expectedFiles.insert(rel);
        if (model) {
            expectedModels.insert(*model);
        }
        if (isCachedFileValid(file.size, file.contentID, *local)) {
            validFiles.emplace_back(rel, model);
        } else if (!fs::exists(fs::symlink_status(*local))) {
            // Not downloaded yet: nothing stale to delete, and its ".partial" file resumes.
        } else if (model) {
            // One bad file condemns the whole model: if "m/a" fails and "m/b" is valid, both with
            // the model key "m", then "m" is deleted and "m/b" goes with it.
            modelsToDelete.insert(*model);
        } else {
            filesToDelete.insert(rel);
        }
    }
    // What the listing does not name belongs to some other revision, or to none, and is deleted
    // too.
    for (const auto& model : inventory->modelFiles) {
        if (!expectedModels.contains(model)) {
            modelsToDelete.insert(model);
        }
    }
    for (const auto& plain : inventory->plainFiles) {
        if (!expectedFiles.contains(plain)) {
            filesToDelete.insert(plain);
        }
    }
    std::vector<fs::path> deletions;
    for (const auto& model : modelsToDelete) {
        deletions.push_back(folder / model);
    }
    for (const auto& plain : filesToDelete) {
        deletions.push_back(folder / plain);
    }
    for (const auto& plain : filesToDelete) {
        deletions.push_back(folder / (plain + ".partial"));
        deletions.push_back(folder / (plain + ".partial.etag"));
    }
    // A valid file no longer needs its partial download, so those leftovers go as well. Files of a
    // condemned model are passed over here, as the model's own removal is already queued.
    for (const auto& [rel, model] : validFiles) {
        if (!model || !modelsToDelete.contains(*model)) {
            deletions.push_back(folder / (rel + ".partial"));
            deletions.push_back(folder / (rel + ".partial.etag"));
        }
    }
    // The marker comes last: if a removal throws, the folder stays unmarked and the next call
    // reconciles it again. Marking first would vouch for files that were still to be deleted.
    for (const auto& path : deletions) {
        removeEntry(path);
    }
    fs::create_directories(folder);
    writeAtomically(folder / revisionMarkerName, revision + "\n");
}

bool isMissingOrIncomplete(const std::string& name, const fs::path& folder) {
    // A model file must pass validateModelFile, while for a plain file being there is enough. Only
    // ModelFileError means incomplete; other exceptions reach the caller.
    if (isModelFilePath(name)) {
        try {
            validateModelFile(folder / name, name);
            return false;
        } catch (const ModelFileError&) {
            return true;
        }
    }
    std::error_code error;
    return !fs::exists(fs::symlink_status(folder / name, error));
}

std::vector<std::string> missingOrIncompleteModels(const std::set<std::string>& names,
                                                   const fs::path& folder) {
    std::vector<std::string> missing;
    for (const auto& name : names) {
        if (isMissingOrIncomplete(name, folder)) {
            missing.push_back(name);
        }
    }
    return missing;
}

std::vector<std::string> missingFiles(const std::set<std::string>& names, const fs::path& folder) {
    std::vector<std::string> missing;
    for (const auto& name : names) {
        std::error_code error;
        if (!fs::exists(fs::symlink_status(folder / name, error))) {
            missing.push_back(name);
        }
    }
    return missing;
}

void validateModelFile(const fs::path& file, const std::string& name) {
    std::error_code error;
    auto status = fs::status(file, error);
    if (!fs::exists(status)) {
        throw ModelFileError(ModelFileError::Code::noSuchFile, file,
                             "Model file not found: " + name);
    }
    if (!fs::is_regular_file(status)) {
        throw ModelFileError(ModelFileError::Code::corruptFile, file,
                             "Model path is not a file: " + name);
    }
    // On failure file_size returns the largest value, not 0, so the error code needs its own test.
    // It is read after the call that sets it.
    if (fs::file_size(file, error) == 0 || error) {
        logger().error("Missing model data in " + name);
        throw ModelFileError(ModelFileError::Code::corruptFile, file,
                             "Missing model data in model: " + name);
    }
}

void deleteCorruptedEntries(const std::vector<std::string>& names, const fs::path& folder) {
    for (const auto& name : names) {
        // Names are joined to the folder and removed recursively, so one that could lead outside
        // it must be skipped.
        if (!isSafeRepositoryPath(name)) {
            continue;
        }
        for (const fs::path& path :
             {folder / name, folder / (name + ".partial"), folder / (name + ".partial.etag")}) {
            std::error_code error;
            auto removed = fs::remove_all(path, error);
            // The error is tested first because a failed remove_all returns the largest count,
            // which would pass as a success below. A count of 0 means nothing was there and logs
            // nothing.
            if (error && error != std::errc::no_such_file_or_directory) {
                logger().warning("Failed to delete " + path.string() + ": " + error.message());
            } else if (removed > 0) {
                logger().info("Deleted corrupted cache entry at " + path.string());
            }
        }
    }
}

void deleteCorruptedCache(const fs::path& folder) {
    std::error_code error;
    auto removed = fs::remove_all(folder, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        logger().warning("Failed to delete cache: " + error.message());
        logger().info("Will attempt to overwrite during re-download");
    } else if (removed > 0) {
        logger().info("Successfully deleted corrupted cache at " + folder.string());
    }
}

void removeFilesBlockingDirectory(const fs::path& folder, const fs::path& root) {
    std::error_code error;
    if (fs::is_directory(fs::status(folder, error))) {
        return;
    }
    fs::path normalRoot = root.lexically_normal();
    // Both paths are normalized so that ".." parts cannot hide an escape: for the root "/m",
    // "/m/a/../b" gives "b", but "/m/../n" gives "../n" and throws.
    fs::path rel = folder.lexically_normal().lexically_relative(normalRoot);
    if (rel.empty() || *rel.begin() == "..") {
        throw fs::filesystem_error("folder is not inside the models folder", folder,
                                   std::make_error_code(std::errc::invalid_argument));
    }
    fs::create_directories(normalRoot);
    fs::path prefix = normalRoot;
    for (const auto& component : rel) {
        if (component == ".") {
            continue;
        }
        prefix /= component;
        auto status = fs::symlink_status(prefix, error);
        // Nothing exists from here down, so nothing further can be in the way and the rest is
        // created in one call.
        if (!fs::exists(status)) {
            fs::create_directories(folder);
            return;
        }
        // status follows links, so a link to a directory may stay, while a plain file or a
        // dangling link is replaced. The walk runs from the top down, since a deeper component can
        // exist only below a directory.
        if (!fs::is_directory(fs::status(prefix, error))) {
            logger().warning("Removing file blocking directory creation: " + prefix.string());
            fs::remove(prefix);
            fs::create_directory(prefix);
        }
    }
}

std::vector<std::string> truncatedFiles(const std::vector<RemoteFile>& files,
                                        const std::optional<std::string>& subdirectory,
                                        const fs::path& folder) {
    std::vector<std::string> entries;
    for (const auto& file : files) {
        // An unknown or zero listed size leaves nothing to fall short of.
        if (file.size <= 0) {
            continue;
        }
        auto local = localPath(folder, file.path, subdirectory);
        if (!local) {
            continue;
        }
        std::int64_t size = 0;
        try {
            if (auto attributes = fileAttributes(*local)) {
                size = static_cast<std::int64_t>(attributes->size);
            }
        } catch (const fs::filesystem_error&) {
            // An unreadable file is reported as having 0 bytes, like a missing one. With 400 of
            // 1000 bytes present, "a.bin" gives "a.bin (400/1000 bytes)"; a local file larger than
            // listed is not reported.
            size = 0;
        }
        if (size < file.size) {
            entries.push_back(local->lexically_relative(folder).generic_string() + " (" +
                              std::to_string(size) + "/" + std::to_string(file.size) + " bytes)");
        }
    }
    std::ranges::sort(entries);
    return entries;
}

} // namespace pelnor::speech::DownloadUtils
