#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pelnor::speech {

// Pure decisions on repository paths ("/"-separated, no leading "/"): which listed entries a
// listing keeps or enters, and which paths name model files. No state, no input or output.

// A listing's include test: (path, isDirectory) -> keep the file or enter the folder.
using IncludeTest = std::function<bool(const std::string& path, bool isDirectory)>;
// A caller's skip test on a repository path.
using SkipTest = std::function<bool(const std::string& path)>;

// True without a skip test, else the negation of its answer.
bool isIncludedBySkipFilter(const std::string& path, const SkipTest& skip);

// Keeps what a local cache already holds: `required` holds model files (an empty path keeps
// everything), `extra` plain files, both relative to `under`.
bool isWantedRepoPath(const std::string& path, bool isDirectory,
                      const std::optional<std::string>& under,
                      const std::set<std::string>& required, const std::set<std::string>& extra);

// Selects model files, an optional variant folder and metadata files.
bool isRequiredModelPath(const std::string& path, bool isDirectory,
                         const std::optional<std::string>& variant,
                         const std::vector<std::string>& modelNames, bool includeMetadata);

// The paths that name no model file and whose last component is not in `names`.
std::set<std::string> nonModelFiles(const std::set<std::string>& paths,
                                    const std::set<std::string>& names);

// The paths without a "/".
std::set<std::string> filesWithoutFolder(const std::set<std::string>& paths);

namespace DownloadUtils {

// True when `path` names a model file (it ends in the model file extension).
bool isModelFilePath(std::string_view path);

// A listed path that may be joined to a local folder: not empty, no leading "/", no ".."
// component and no NUL. Anything else could write or delete outside the folder.
bool isSafeRepositoryPath(std::string_view path);

// The path equals a required name or lies inside one; with `includeAncestors` (for folders)
// also a folder that leads to a required name.
bool matchesRequiredName(const std::string& path, const std::vector<std::string>& required,
                         bool includeAncestors);

// False for a model file; otherwise true when the last path component is not in `required`.
bool isUnrequestedPlainFile(const std::string& path, const std::set<std::string>& required);

// The inventory test of the repository download: keeps the local model files and plain files
// (both relative to `subdirectory`) and enters the folders that lead to them.
IncludeTest inventoryFilter(std::optional<std::string> subdirectory,
                            std::set<std::string> modelFiles, std::set<std::string> plainFiles);

} // namespace DownloadUtils

} // namespace pelnor::speech
