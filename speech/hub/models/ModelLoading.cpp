/*
 * Gets a repository's model files into the local cache, loads them into ONNX Runtime and repairs
 * the cache once when a load fails. The usual path runs from ModelHub::loadModels on the blocking
 * pool to loadModelsNow, then to DownloadUtils::loadModels, which calls ensureModelsAvailable
 * before it opens a file. After a first failure shouldRepairAfterLoadFailure decides whether
 * entries are deleted and the load repeated; a second failure is only diagnosed and thrown. The
 * state shared between these steps is the repository's folder on disk, so deletion has to come
 * before the second ensure step.
 */
#include "hub/models/ModelLoading.h"

#include "hub/common/HubTask.h"
#include "hub/common/SystemInfo.h"
#include "hub/download/DownloadError.h"
#include "hub/download/DownloadLogger.h"
#include "hub/download/HubTreeLister.h"
#include "hub/download/ModelCache.h"
#include "hub/download/RepoPathFilters.h"
#include "hub/download/RepositoryDownload.h"
#include "hub/http/ModelHub.h"
#include "hub/http/ModelRegistry.h"
#include "hub/http/RetryPolicy.h"
#include "hub/models/ModelCachePreservingError.h"
#include "hub/models/ModelNames.h"
#include "hub/models/ModelsFolder.h"
#include "runtime/UserFolders.h"

#include <chrono>
#include <format>

namespace pelnor::speech {

namespace fs = std::filesystem;

namespace {

// ["a", "b"]
std::string listText(const std::vector<std::string>& names) {
    std::string text = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i ? ", \"" : "\"") + names[i] + "\"";
    }
    return text + "]";
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

void report(const ProgressHandler& handler, double fraction, DownloadPhase phase) {
    // An empty handler is allowed and means that nobody wants progress.
    if (handler) {
        handler({fraction, std::move(phase)});
    }
}

} // namespace

void DownloadUtils::logHostEnvironmentOnce() {
    SystemInfo::logOnce(logger());
}

std::vector<std::string> DownloadUtils::ensureModelsAvailable(
    Repo repo, const fs::path& directory, const std::set<std::string>& requiredFiles,
    const std::optional<std::string>& variant, const DownloadConfig& config,
    const ProgressHandler& progressHandler) {
    logHostEnvironmentOnce();
    // The folder name comes from the repository alone, so all variants of a repository share one
    // folder.
    const fs::path folder = directory / repo.folderName();
    const std::string revision =
        ModelRegistry::effectiveRevision(repo.remotePath(), repo.revision());
    // Two sets are in play: the cache check looks only at requiredFiles, while a download fetches
    // the union with the repository's own list, so that a download leaves a complete copy.
    std::set<std::string> downloadSet = ModelNames::requiredModels(repo, variant);
    downloadSet.insert(requiredFiles.begin(), requiredFiles.end());
    // Files left from another revision can't be told apart by name, so without a matching mark
    // every required file is listed as missing and the files on disk are not examined.
    std::vector<std::string> missing =
        isMarkedFor(folder, revision)
            ? missingOrIncompleteModels(requiredFiles, folder)
            : std::vector<std::string>(requiredFiles.begin(), requiredFiles.end());
    if (missing.empty()) {
        logger().info("Found " + repo.folderName() + " locally, no download needed");
        return missing;
    }
    // This check comes after the cache check, so offline use works as long as the cache is
    // complete.
    if (ModelHub::offlineMode()) {
        logger().error("Offline mode: required models missing or incomplete at " + folder.string() +
                       ": " + listText(missing));
        throw DownloadError::modelMissing(repo.folderName(), missing);
    }
    logger().info("Models missing or incomplete in cache at " + folder.string() + ": " +
                  listText(missing));
    // The list returned below was computed before this download. A non-empty result therefore
    // tells the caller that a download ran, not that files are still absent.
    downloadRequiredModels(repo, directory, variant, downloadSet, config, progressHandler);
    return missing;
}

std::map<std::string, std::shared_ptr<OnnxModel>>
DownloadUtils::loadModels(Repo repo, const std::vector<std::string>& modelNames,
                          const fs::path& directory, ModelPlacement placement,
                          const std::optional<std::string>& variant, const DownloadConfig& config,
                          const ProgressHandler& progressHandler) {
    logHostEnvironmentOnce();
    fs::create_directories(directory);
    // The union is what has to be cached, but only modelNames are checked and loaded below. The
    // repository's other required files are just kept on disk.
    std::set<std::string> names = ModelNames::requiredModels(repo, variant);
    names.insert(modelNames.begin(), modelNames.end());
    auto missing = ensureModelsAvailable(repo, directory, names, variant, config, progressHandler);
    // The loading half of the progress starts at 0.5. When no download ran to bring the progress
    // there, this report does it.
    if (missing.empty()) {
        report(progressHandler, 0.5, DownloadPhase::downloading(0, 0));
    }
    const fs::path folder = directory / repo.folderName();
    std::map<std::string, std::shared_ptr<OnnxModel>> models;
    for (std::size_t i = 0; i < modelNames.size(); ++i) {
        const std::string& name = modelNames[i];
        // The file is checked before ONNX Runtime sees it, and a failure leaves the loop at once;
        // models loaded so far are released with the map.
        validateModelFile(folder / name, name);
        // Reported before each load: with four models the fractions are 0.5, 0.625, 0.75 and
        // 0.875, and 1.0 follows after the loop. An empty modelNames skips the loop, so there is
        // no division by zero.
        report(progressHandler,
               0.5 + 0.5 * static_cast<double>(i) / static_cast<double>(modelNames.size()),
               DownloadPhase::compiling(name));
        auto start = std::chrono::steady_clock::now();
        models[name] = OnnxModel::load(folder / name, placement);
        double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        logger().info(
            std::format("Loaded model {} in {:.2f} ms :: {}", name, ms, SystemInfo::summary()));
    }
    report(progressHandler, 1.0, DownloadPhase::compiling(""));
    return models;
}

void DownloadUtils::diagnoseLoadFailure(Repo repo, const fs::path& directory,
                                        const std::set<std::string>& requiredNames) {
    // The published sizes come from the hub, so there is nothing to compare with offline.
    if (ModelHub::offlineMode()) {
        return;
    }
    try {
        const std::string revision =
            ModelRegistry::effectiveRevision(repo.remotePath(), repo.revision());
        std::vector<std::string> required(requiredNames.begin(), requiredNames.end());
        // The filter limits the listing to required names, so the count logged below covers those
        // files and not the whole repository.
        auto files = HubTreeLister::listTree(
            repo.remotePath(), revision, repo.subPath().value_or(""), *ModelHub::session(),
            [&](const std::string& path, bool isDirectory) {
                return matchesRequiredName(path, required, isDirectory);
            });
        auto truncated = truncatedFiles(files, repo.subPath(), directory / repo.folderName());
        if (!truncated.empty()) {
            logger().error("Load still failing and " + std::to_string(truncated.size()) +
                           " files are smaller than their published sizes: the cache is "
                           "truncated; clear it with ModelHub::clearCache and download again: " +
                           joined(truncated));
        } else {
            logger().error("Load still failing but all " + std::to_string(files.size()) +
                           " required files match their published sizes; downloading again "
                           "cannot help, and the model may not be able to run on this hardware "
                           "or system");
        }
    } catch (...) {
        logger().warning("Load-failure size diagnosis unavailable: " +
                         localizedDescription(std::current_exception()));
    }
}

bool DownloadUtils::shouldRepairAfterLoadFailure(const std::exception_ptr& error,
                                                 bool honourPreservingErrors) {
    const std::string description = localizedDescription(error);
    // The checks run from the broadest reason to the narrowest. Offline comes first because a
    // deleted cache couldn't be fetched again, whatever the error was.
    if (ModelHub::offlineMode()) {
        logger().warning("Offline mode: load failed and re-download blocked. " + description);
        return false;
    }
    // This test follows nested errors, so a cancellation wrapped in another error also keeps the
    // cache. The transient test below doesn't follow the nested chain.
    if (isCancellationError(error)) {
        logger().info("Load cancelled; preserving model cache. " + description);
        return false;
    }
    if (isTransientDownloadError(error)) {
        logger().warning(
            "Load failed with transient network error; preserving model cache for resume. " +
            description);
        return false;
    }
    if (honourPreservingErrors) {
        try {
            // The mixin is unrelated to std::exception, so rethrowing and catching by its type
            // finds it in any error class that publicly derives from it. Other errors fall into
            // the empty handler and go on to the repair.
            std::rethrow_exception(error);
        } catch (const ModelCachePreservingError& preserving) {
            if (preserving.preservesModelCache()) {
                logger().warning(
                    "Load failed for a reason outside the model cache; preserving it. " +
                    description);
                return false;
            }
        } catch (...) {
        }
    }
    logger().warning("First load failed: " + description);
    return true;
}

void DownloadUtils::deleteRepositoryFolderForRepair(Repo repo, const fs::path& directory) {
    logger().info("Deleting cache and re-downloading…");
    // The whole folder goes, including files of other variants, so the next ensure step starts
    // from nothing.
    deleteCorruptedCache(directory / repo.folderName());
}

void DownloadUtils::diagnoseUnlessCancelled(const std::exception_ptr& error, Repo repo,
                                            const fs::path& directory,
                                            const std::set<std::string>& requiredNames) {
    if (!isCancellationError(error)) {
        diagnoseLoadFailure(repo, directory, requiredNames);
    }
}

std::map<std::string, std::shared_ptr<OnnxModel>>
ModelHub::loadModelsNow(Repo repo, const std::vector<std::string>& modelNames,
                        const fs::path& directory, ModelPlacement placement,
                        const std::optional<std::string>& variant, const DownloadConfig& config,
                        const ProgressHandler& progressHandler) {
    DownloadUtils::logHostEnvironmentOnce();
    std::exception_ptr first;
    // The error is stored and the handler left before the repair starts, so the second attempt
    // doesn't run inside a catch block.
    try {
        return DownloadUtils::loadModels(repo, modelNames, directory, placement, variant, config,
                                         progressHandler);
    } catch (...) {
        first = std::current_exception();
    }
    // With false, an error that asks to preserve the model cache is still repaired here;
    // loadWithRecovery passes true. The cost is smaller on this path, since only the named models
    // are deleted and not the folder.
    if (!DownloadUtils::shouldRepairAfterLoadFailure(first, false)) {
        std::rethrow_exception(first);
    }
    DownloadUtils::logger().info("Deleting " + joined(modelNames) + " and re-downloading…");
    // This must precede the second load, whose ensure step downloads only what it finds missing.
    DownloadUtils::deleteCorruptedEntries(modelNames, directory / repo.folderName());
    try {
        return DownloadUtils::loadModels(repo, modelNames, directory, placement, variant, config,
                                         progressHandler);
    } catch (...) {
        // The same union as in DownloadUtils::loadModels, so the diagnosis covers every file that
        // the load needed cached.
        std::set<std::string> names = ModelNames::requiredModels(repo, variant);
        names.insert(modelNames.begin(), modelNames.end());
        DownloadUtils::diagnoseUnlessCancelled(std::current_exception(), repo, directory, names);
        // The diagnosis handles its own exceptions, so this still throws the second load's error
        // with its original type. The first error has only been logged.
        throw;
    }
}

Future<std::map<std::string, std::shared_ptr<OnnxModel>>, SpeechError>
ModelHub::loadModels(Repo repo, std::vector<std::string> modelNames, fs::path directory,
                     ModelPlacement placement, std::optional<std::string> variant,
                     DownloadConfig config, ProgressHandler progressHandler,
                     std::shared_ptr<CancellationToken> cancellation) {
    // The lambda copies every argument it uses, because it may run after the caller has returned,
    // and loadModelsNow takes most of them by reference.
    return runBlocking(std::move(cancellation), [=] {
        return loadModelsNow(repo, modelNames, directory, placement, variant, config,
                             progressHandler);
    });
}

void ModelHub::clearCache(Repo repo, const fs::path& directory) {
    const fs::path folder = directory / repo.folderName();
    // remove_all treats a missing path as success, so absence is tested here to make it an error.
    // symlink_status doesn't follow links, so a dangling link counts as present and is removed.
    if (!fs::exists(fs::symlink_status(folder))) {
        throw fs::filesystem_error("cannot remove", folder,
                                   std::make_error_code(std::errc::no_such_file_or_directory));
    }
    fs::remove_all(folder);
}

void ModelHub::clearAllCaches() {
    // The error_code overloads don't throw for file system errors, so a failure in the first
    // folder doesn't keep the second from being tried.
    std::error_code ignored;
    fs::remove_all(ModelsFolder::defaultModelsDirectory(), ignored);
    fs::remove_all(UserFolders::home() / ".cache/sonvera", ignored);
    DownloadUtils::logger().info("All model caches cleared");
}

} // namespace pelnor::speech
