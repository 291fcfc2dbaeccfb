#pragma once

#include "hub/common/SpeechError.h"
#include "hub/download/DownloadConfig.h"
#include "hub/download/DownloadProgress.h"
#include "hub/models/ModelPlacement.h"
#include "hub/models/OnnxModel.h"
#include "hub/models/Repo.h"
#include "runtime/CancellationToken.h"
#include "runtime/Future.h"

#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelnor::speech {

namespace DownloadUtils {

// Makes sure the repository's folder under `directory` holds `requiredFiles` at the effective
// revision, downloading what a complete copy needs (ModelNames::requiredModels and
// `requiredFiles`) when something is missing; a folder marked for another revision counts as
// missing everything. Returns the names that were missing (empty when the cache was complete).
// Offline with something missing, throws DownloadError::modelMissing; download errors come as
// they are.
std::vector<std::string> ensureModelsAvailable(Repo repo, const std::filesystem::path& directory,
                                               const std::set<std::string>& requiredFiles,
                                               const std::optional<std::string>& variant,
                                               const DownloadConfig& config,
                                               const ProgressHandler& progressHandler);

// Ensures the models and the repository's required files are cached, checks each model file
// and loads it into ONNX Runtime, reporting phase compiling per model. Returns the models by
// name; any error is thrown.
std::map<std::string, std::shared_ptr<OnnxModel>>
loadModels(Repo repo, const std::vector<std::string>& modelNames,
           const std::filesystem::path& directory, ModelPlacement placement,
           const std::optional<std::string>& variant, const DownloadConfig& config,
           const ProgressHandler& progressHandler);

// After a second failed load: lists the required files on the hub and logs whether the cache
// holds files smaller than published (a truncated cache) or whether everything matches (so a
// new download cannot help). Never throws; does nothing offline.
void diagnoseLoadFailure(Repo repo, const std::filesystem::path& directory,
                         const std::set<std::string>& requiredNames);

// The decision after a first failed load, logged with the error's description: false keeps
// the cache (offline, cancelled, transient, or an error that preserves the cache when
// `honourPreservingErrors`), true means delete and download again.
bool shouldRepairAfterLoadFailure(const std::exception_ptr& error, bool honourPreservingErrors);

// Logs "Host environment: …" once per process.
void logHostEnvironmentOnce();

// The repair of a load with recovery: logs "Deleting cache and re-downloading…" and removes
// the repository's whole folder.
void deleteRepositoryFolderForRepair(Repo repo, const std::filesystem::path& directory);

// After a second failed load: runs the diagnosis unless the error is a cancellation.
void diagnoseUnlessCancelled(const std::exception_ptr& error, Repo repo,
                             const std::filesystem::path& directory,
                             const std::set<std::string>& requiredNames);

} // namespace DownloadUtils

namespace ModelHub {

// Ensures the files, then calls `load` (on this thread). A failed load that the cache may
// have caused deletes the repository's folder, downloads it again and calls `load` once more;
// after a second failure the diagnosis runs and that error is thrown. Errors of the ensure
// step are thrown at once.
template <class F>
auto loadWithRecovery(Repo repo, const std::filesystem::path& directory,
                      const std::set<std::string>& requiredFiles,
                      const std::optional<std::string>& variant, const DownloadConfig& config,
                      const ProgressHandler& progressHandler, F&& load) -> decltype(load());

// Loads models through DownloadUtils::loadModels with one repair: a repairable first failure
// deletes the named models (with their partial files) and loads again; a second failure runs
// the diagnosis and is thrown.
std::map<std::string, std::shared_ptr<OnnxModel>>
loadModelsNow(Repo repo, const std::vector<std::string>& modelNames,
              const std::filesystem::path& directory, ModelPlacement placement,
              const std::optional<std::string>& variant, const DownloadConfig& config,
              const ProgressHandler& progressHandler);

// loadModelsNow on the blocking pool.
Future<std::map<std::string, std::shared_ptr<OnnxModel>>, SpeechError>
loadModels(Repo repo, std::vector<std::string> modelNames, std::filesystem::path directory,
           ModelPlacement placement, std::optional<std::string> variant = std::nullopt,
           DownloadConfig config = DownloadConfig::defaultConfig,
           ProgressHandler progressHandler = {},
           std::shared_ptr<CancellationToken> cancellation = {});

// Removes the repository's folder under `directory`; throws any failure, a missing folder
// included.
void clearCache(Repo repo, const std::filesystem::path& directory);

// Removes the models folder and the legacy folder "~/.cache/sonvera", ignoring failures, and
// logs "All model caches cleared".
void clearAllCaches();

} // namespace ModelHub

template <class F>
auto ModelHub::loadWithRecovery(Repo repo, const std::filesystem::path& directory,
                                const std::set<std::string>& requiredFiles,
                                const std::optional<std::string>& variant,
                                const DownloadConfig& config,
                                const ProgressHandler& progressHandler, F&& load)
    -> decltype(load()) {
    DownloadUtils::logHostEnvironmentOnce();
    DownloadUtils::ensureModelsAvailable(repo, directory, requiredFiles, variant, config,
                                         progressHandler);
    std::exception_ptr first;
    try {
        return load();
    } catch (...) {
        first = std::current_exception();
    }
    if (!DownloadUtils::shouldRepairAfterLoadFailure(first, true)) {
        std::rethrow_exception(first);
    }
    DownloadUtils::deleteRepositoryFolderForRepair(repo, directory);
    DownloadUtils::ensureModelsAvailable(repo, directory, requiredFiles, variant, config,
                                         progressHandler);
    try {
        return load();
    } catch (...) {
        DownloadUtils::diagnoseUnlessCancelled(std::current_exception(), repo, directory,
                                               requiredFiles);
        throw;
    }
}

} // namespace pelnor::speech
