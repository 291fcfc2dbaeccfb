/*
 * Decides by string comparison which repository paths a listing keeps and which folders it enters.
 * Most tests append "/" before comparing prefixes, so that a name matches whole path components,
 * and they treat folders more generously than files, because a folder must be entered before the
 * files below it can be seen. Paths are first made relative where the names they are compared with
 * are relative to a subfolder.
 */
#include "hub/download/RepoPathFilters.h"

#include "hub/models/ModelNames.h"

namespace pelnor::speech {

namespace {

// With prefix "a", "a/b" becomes "b", while "ab/c" and the folder "a" itself come back unchanged.
std::string relativeTo(const std::string& path, const std::optional<std::string>& prefix) {
    if (prefix && path.starts_with(*prefix + "/")) {
        return path.substr(prefix->size() + 1);
    }
    return path;
}

std::string_view lastComponent(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

bool isIncludedBySkipFilter(const std::string& path, const SkipTest& skip) {
    return !skip || !skip(path);
}

bool isWantedRepoPath(const std::string& path, bool isDirectory,
                      const std::optional<std::string>& under,
                      const std::set<std::string>& required, const std::set<std::string>& extra) {
    std::string rel = relativeTo(path, under);
    for (const auto& r : required) {
        // For r = "x/m" this keeps "x/m" and "x/m/w" but not "x/m2"; the folder "x" passes only
        // through the last test, since it leads to r.
        if (r.empty() || rel == r || rel.starts_with(r + "/") ||
            (isDirectory && r.starts_with(rel + "/"))) {
            return true;
        }
    }
    if (extra.contains(rel)) {
        return true;
    }
    if (isDirectory) {
        for (const auto& e : extra) {
            if (e.starts_with(rel + "/")) {
                return true;
            }
        }
    }
    return false;
}

bool isRequiredModelPath(const std::string& path, bool isDirectory,
                         const std::optional<std::string>& variant,
                         const std::vector<std::string>& modelNames, bool includeMetadata) {
    const bool inBundle = DownloadUtils::isModelFilePath(path);
    const bool underVariant = variant && path.starts_with(*variant + "/");
    bool named = false;
    bool leadsToName = false;
    bool equalsWithSlash = false;
    for (const auto& n : modelNames) {
        // A bare prefix test without an added slash: the name "enc" covers "enc/w" and also
        // "encoder".
        named = named || path.starts_with(n);
        leadsToName = leadsToName || n.starts_with(path + "/");
        // Covers a name written with a trailing slash: path "m" does not start with "m/", so the
        // prefix test above misses it.
        equalsWithSlash = equalsWithSlash || n == path + "/";
    }
    const bool noNames = modelNames.empty();
    if (!isDirectory) {
        if (!variant) {
            if (noNames || named || equalsWithSlash) {
                return true;
            }
            return includeMetadata && (path.ends_with(".json") || path.ends_with(".txt"));
        }
        // The path itself ends in the model extension here, so when names are given one of them
        // must match; the metadata endings below do not count for it.
        if (inBundle) {
            return underVariant && (noNames || named);
        }
        return underVariant && (noNames || named || path.ends_with(".json") ||
                                path.ends_with(".model") || path.ends_with(".bin"));
    }
    if (!variant) {
        return noNames || named || leadsToName;
    }
    if (inBundle && !noNames) {
        for (const auto& n : modelNames) {
            // The added slash lets the folder "m" match a name given as "m/". This branch ignores
            // the variant, so a matching model folder outside it is entered too.
            if ((path + "/").starts_with(n)) {
                return true;
            }
        }
        return leadsToName;
    }
    if (path == *variant || underVariant) {
        return true;
    }
    if (noNames) {
        return false;
    }
    return named || leadsToName;
}

std::set<std::string> nonModelFiles(const std::set<std::string>& paths,
                                    const std::set<std::string>& names) {
    std::set<std::string> kept;
    for (const auto& path : paths) {
        // Names are compared with the last component only: "a/b.json" is dropped when the names
        // contain "b.json".
        if (!DownloadUtils::isModelFilePath(path) &&
            !names.contains(std::string(lastComponent(path)))) {
            kept.insert(path);
        }
    }
    return kept;
}

std::set<std::string> filesWithoutFolder(const std::set<std::string>& paths) {
    std::set<std::string> kept;
    for (const auto& path : paths) {
        if (path.find('/') == std::string::npos) {
            kept.insert(path);
        }
    }
    return kept;
}

namespace DownloadUtils {

bool isModelFilePath(std::string_view path) {
    return path.ends_with(ModelNames::modelFileExtension);
}

bool isSafeRepositoryPath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos) {
        return false;
    }
    std::size_t start = 0;
    // The bound is inclusive because start may equal the size after a trailing slash; the last
    // component is then empty and harmless. Whole components are compared, so "a/../b" is refused
    // and "a..b" passes.
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (path.substr(start, end - start) == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool matchesRequiredName(const std::string& path, const std::vector<std::string>& required,
                         bool includeAncestors) {
    for (const auto& name : required) {
        if (path == name || path.starts_with(name + "/") ||
            (includeAncestors && name.starts_with(path + "/"))) {
            return true;
        }
    }
    return false;
}

bool isUnrequestedPlainFile(const std::string& path, const std::set<std::string>& required) {
    if (isModelFilePath(path)) {
        return false;
    }
    return !required.contains(std::string(lastComponent(path)));
}

IncludeTest inventoryFilter(std::optional<std::string> subdirectory,
                            std::set<std::string> modelFiles, std::set<std::string> plainFiles) {
    // The test owns its sets, so it stays valid after the caller's arguments are gone.
    return [subdirectory = std::move(subdirectory), modelFiles = std::move(modelFiles),
            plainFiles = std::move(plainFiles)](const std::string& path, bool isDirectory) {
        std::string rel = relativeTo(path, subdirectory);
        for (const auto& model : modelFiles) {
            // An empty model path stands for the whole subdirectory and keeps everything.
            if (model.empty() || rel == model || rel.starts_with(model + "/")) {
                return true;
            }
            if (isDirectory && model.starts_with(rel + "/")) {
                return true;
            }
        }
        // Plain files must match exactly, unlike model names, which also cover everything below
        // them.
        if (!isDirectory) {
            return plainFiles.contains(rel);
        }
        for (const auto& file : plainFiles) {
            if (file.starts_with(rel + "/")) {
                return true;
            }
        }
        return false;
    };
}

} // namespace DownloadUtils

} // namespace pelnor::speech
