/*
 * Downloads a folder of a repository, or the files a model needs, into a local folder. Both entry
 * points refuse to run offline, fix the revision, list the remote tree, bring an existing cache in
 * line with that listing, mark the folder with the revision and then hand the safe paths to a
 * shared parallel fetch. Each file is written beside its destination and renamed into place when
 * complete, which is why a file found at its destination can be counted as done.
 */
#include "hub/download/RepositoryDownload.h"

#include "hub/common/HubTask.h"
#include "hub/common/TaskGroup.h"
#include "hub/download/ConcurrentProgress.h"
#include "hub/download/DownloadError.h"
#include "hub/download/DownloadLogger.h"
#include "hub/download/HubTreeLister.h"
#include "hub/download/ModelCache.h"
#include "hub/download/ResumableDownload.h"
#include "hub/http/HubHttp.h"
#include "hub/http/ModelHub.h"
#include "hub/http/ModelRegistry.h"
#include "hub/http/RetryPolicy.h"
#include "hub/http/Url.h"
#include "hub/models/ModelNames.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace pelnor::speech::DownloadUtils {

namespace fs = std::filesystem;

namespace {

// Pairs a listing entry with its destination, which safeJobs() has already resolved inside the
// base folder.
struct FileJob {
    RemoteFile file;
    fs::path local;
};

// The listing's files that may be joined to a local folder; the others are reported once.
std::vector<FileJob> safeJobs(const std::vector<RemoteFile>& files, const fs::path& base,
                              const std::optional<std::string>& strip) {
    std::vector<FileJob> jobs;
    for (const auto& file : files) {
        if (auto local = localPath(base, file.path, strip)) {
            jobs.push_back({file, *local});
        } else {
            logger().warning("Not fetching " + file.path + ": the path leaves the model folder");
        }
    }
    return jobs;
}

void createEmptyFile(const fs::path& file) {
    // O_NOFOLLOW makes the call fail on a symbolic link at this path instead of emptying the file
    // it points to.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        throw fs::filesystem_error("cannot create", file,
                                   std::error_code(errno, std::generic_category()));
    }
    ::close(fd);
}

// Fetches one listed file into place, through the retry rule.
void fetchRepositoryFile(const FileJob& job, const std::string& repository,
                         const std::string& revision, const DownloadConfig& config,
                         const HubSession& session, const ByteProgress& onProgress) {
    std::string address = ModelRegistry::baseURL() + "/" + ModelRegistry::mappedRepo(repository) +
                          "/resolve/" + revision + "/" + percentEncodePath(job.file.path);
    auto url = Url::parse(address);
    if (!url) {
        throw ModelRegistry::Error(address);
    }
    HubRequest request = authorizedRequest(*url, config.timeout);
    // The suffix is appended to the full name, so "a.json" and "a.bin" get separate partial files.
    // Being in the same folder as the destination, the partial file can be moved there by a plain
    // rename.
    fs::path partial = fs::path(job.local.native() + ".partial");
    fs::path validator = validatorFile(partial);
    // The same partial and validator paths serve every attempt, so a later attempt can continue
    // from the bytes an earlier one left.
    fs::path done = withRetries(job.file.path, 4, 1.0, logger(), [&](int attempt) {
        return checkedDownload(attempt, job.file, request, partial, validator, config.minStallBytes,
                               config.stallWindow, session, onProgress);
    });
    std::error_code error;
    // Removing a missing file is no error. A non-empty folder in the way fails here, and the
    // finished partial file then stays beside it.
    fs::remove(job.local, error);
    if (error) {
        throw fs::filesystem_error("cannot replace", job.local, error);
    }
    fs::rename(done, job.local);
}

// Fetches the jobs, at most maxConcurrentFiles at once, with progress over all of them.
void fetchAll(const std::vector<FileJob>& jobs, const std::string& repository,
              const std::string& revision, const DownloadConfig& config, const HubSession& session,
              const ProgressHandler& progressHandler, const std::string& subdirectory,
              bool logEveryFifth, const std::optional<fs::path>& repairRoot) {
    std::int64_t totalBytes = 0;
    for (const auto& job : jobs) {
        // A size of -1 means the listing gave none; it adds nothing to the total instead of
        // lowering it.
        totalBytes += std::max<std::int64_t>(job.file.size, 0);
    }
    const int totalFiles = static_cast<int>(jobs.size());
    ConcurrentProgress progress(ProgressReporter{progressHandler, 1.0}, totalBytes, totalFiles);
    auto finished = [&](std::size_t index) {
        int completed = progress.fileFinished(static_cast<int>(index), jobs[index].file.size);
        // With 12 files this logs after 5, 10 and 12.
        if (logEveryFifth && (completed % 5 == 0 || completed == totalFiles)) {
            logger().info("Downloaded " + std::to_string(completed) + "/" +
                          std::to_string(totalFiles) + " " + subdirectory + " files");
        }
    };
    std::size_t width =
        config.maxConcurrentFiles >= 1 ? static_cast<std::size_t>(config.maxConcurrentFiles) : 1;
    // The tasks refer to progress, finished and jobs by reference, so all of them must have ended
    // before this function returns.
    runTaskGroup(jobs.size(), width, [&](std::size_t index) {
        const FileJob& job = jobs[index];
        // symlink_status() does not follow links, so even a dangling link counts as present. Such
        // a file still advances the progress, or the job would never reach its full count, but it
        // writes no log line.
        if (fs::exists(fs::symlink_status(job.local))) {
            progress.fileFinished(static_cast<int>(index), job.file.size);
            return;
        }
        // With a repair root, files standing where a parent folder is needed are dealt with first;
        // without one, create_directories() fails on such a file.
        if (repairRoot) {
            removeFilesBlockingDirectory(job.local.parent_path(), *repairRoot);
        } else {
            fs::create_directories(job.local.parent_path());
        }
        // An empty file needs no request. An unknown size (-1) does not take this path and is
        // fetched normally.
        if (job.file.size == 0) {
            createEmptyFile(job.local);
            finished(index);
            return;
        }
        ByteProgress onBytes;
        // Without a known size the bytes have no share in the total, so such a file only counts
        // once it is finished.
        if (job.file.size > 0 && progressHandler) {
            onBytes = [&progress, index](std::int64_t written, std::int64_t) {
                progress.fileProgress(static_cast<int>(index), written);
            };
        }
        fetchRepositoryFile(job, repository, revision, config, session, onBytes);
        finished(index);
    });
}

void report(const ProgressHandler& handler, double fraction, DownloadPhase phase) {
    if (handler) {
        handler({fraction, std::move(phase)});
    }
}

std::string relativeTo(const std::string& path, const std::optional<std::string>& prefix) {
    if (prefix && !prefix->empty() && path.starts_with(*prefix + "/")) {
        return path.substr(prefix->size() + 1);
    }
    return path;
}

} // namespace

void downloadRepo(Repo repo, const std::string& subdirectory, const fs::path& to,
                  const DownloadConfig& config, const ProgressHandler& progressHandler,
                  const SkipTest& shouldSkip, const std::shared_ptr<HubSession>& session) {
    const std::string description = "download(" + repo.folderName() + "/" + subdirectory + ")";
    // Tested before the session, the progress handler or the disk is touched, so an offline call
    // leaves nothing changed.
    if (ModelHub::offlineMode()) {
        throw DownloadError::networkDisabled(description);
    }
    std::shared_ptr<HubSession> chosen = session ? session : ModelHub::session();
    report(progressHandler, 0.0, DownloadPhase::listing());
    // Resolved once and used for the listings, the marker and the file addresses, so that they all
    // speak of the same revision.
    const std::string revision =
        ModelRegistry::effectiveRevision(repo.remotePath(), repo.revision());
    auto first = HubTreeLister::listTree(
        repo.remotePath(), revision, subdirectory, *chosen,
        [&](const std::string& path, bool) { return isIncludedBySkipFilter(path, shouldSkip); });
    const fs::path folder = subdirectory.empty() ? to : to / subdirectory;
    // Repository paths start with the subdirectory, but the cache inventory is relative to the
    // folder itself, so this prefix is stripped before the two are compared.
    const std::optional<std::string> strip =
        subdirectory.empty() ? std::nullopt : std::optional<std::string>(subdirectory);
    // A cached file that shouldSkip leaves out is missing from the first listing, yet its entry is
    // needed to check it. A second listing, made only for an unmarked cache, adds such entries:
    // {a, b} and {b, c} give {a, b, c}.
    std::vector<RemoteFile> forReconcile = first;
    if (auto inventory = unmarkedCacheInventory(folder, revision)) {
        auto second = HubTreeLister::listTree(repo.remotePath(), revision, subdirectory, *chosen,
                                              [&](const std::string& path, bool isDirectory) {
                                                  return isWantedRepoPath(path, isDirectory, strip,
                                                                          inventory->modelFiles,
                                                                          inventory->plainFiles);
                                              });
        std::set<std::string> listed;
        for (const auto& file : first) {
            listed.insert(file.path);
        }
        for (const auto& file : second) {
            if (!listed.contains(file.path)) {
                forReconcile.push_back(file);
            }
        }
    }
    // The check runs before the marker is written, because it applies to unmarked folders. An
    // exception here leaves the marker unwritten, so the next call can check again.
    reconcileUnmarkedCache(folder, revision, forReconcile, strip);
    ensureRevisionMarker(folder, revision);

    // Built from the first listing only: entries added for the cache check are not fetched.
    // Nothing is stripped, as the base is `to` and the repository path already contains the
    // subdirectory.
    auto jobs = safeJobs(first, to, std::nullopt);
    logger().info("Found " + std::to_string(jobs.size()) + " files in " + subdirectory);
    // With no jobs no file will ever report, so the full fraction is sent at once.
    report(progressHandler, jobs.empty() ? 1.0 : 0.0,
           DownloadPhase::downloading(0, static_cast<int>(jobs.size())));
    fetchAll(jobs, repo.remotePath(), revision, config, *chosen, progressHandler, subdirectory,
             true, std::nullopt);
    logger().info("Downloaded " + subdirectory + " from " + repo.folderName());
}

void downloadRequiredModels(Repo repo, const fs::path& to,
                            const std::optional<std::string>& variant,
                            const std::set<std::string>& additionalModelNames,
                            const DownloadConfig& config, const ProgressHandler& progressHandler,
                            const std::shared_ptr<HubSession>& session) {
    const std::string folderName = repo.folderName();
    if (ModelHub::offlineMode()) {
        throw DownloadError::networkDisabled("download(" + folderName + ")");
    }
    logger().info("Downloading " + folderName + " from the model hub");
    std::shared_ptr<HubSession> chosen = session ? session : ModelHub::session();
    const std::string revision =
        ModelRegistry::effectiveRevision(repo.remotePath(), repo.revision());
    const std::optional<std::string> subPath = repo.subPath();
    const std::string listPath = subPath.value_or("");

    std::set<std::string> required = ModelNames::requiredModels(repo, variant);
    required.insert(additionalModelNames.begin(), additionalModelNames.end());
    std::set<std::string> modelFiles, plainFiles;
    // The split matters for matching: a model name also covers everything below it, a plain file
    // name only itself.
    for (const auto& name : required) {
        (isModelFilePath(name) ? modelFiles : plainFiles).insert(name);
    }
    auto files = HubTreeLister::listTree(repo.remotePath(), revision, listPath, *chosen,
                                         inventoryFilter(subPath, modelFiles, plainFiles));
    // Required plain files not found at their path are looked up by file name in the folder.
    std::set<std::string> found;
    for (const auto& file : files) {
        found.insert(relativeTo(file.path, subPath));
    }
    // If "cfg/vocab.json" is required but was not listed, "vocab.json" is searched for by name. A
    // match is stored under its own repository path, not under the required one.
    std::set<std::string> lookUp;
    for (const auto& name : plainFiles) {
        if (!found.contains(name)) {
            lookUp.insert(std::string(fs::path(name).filename()));
        }
    }
    if (!lookUp.empty()) {
        auto byName = HubTreeLister::listTree(
            repo.remotePath(), revision, listPath, *chosen,
            [&](const std::string& path, bool isDirectory) {
                // Refusing folders keeps the search on the top level of the listed folder. Files
                // already found are left out, so none gets two jobs writing the same partial file.
                return !isDirectory && lookUp.contains(std::string(fs::path(path).filename())) &&
                       !found.contains(relativeTo(path, subPath));
            });
        files.insert(files.end(), byName.begin(), byName.end());
    }

    const fs::path folder = to / folderName;
    // The cache steps below work inside this folder, so a plain file in its way has to be handled
    // before them.
    removeFilesBlockingDirectory(folder, to);
    if (auto inventory = unmarkedCacheInventory(folder, revision)) {
        // This listing follows what is on disk rather than what is required, and serves the check
        // only; the files to fetch stay as chosen above.
        auto again = HubTreeLister::listTree(
            repo.remotePath(), revision, listPath, *chosen,
            inventoryFilter(subPath, inventory->modelFiles, inventory->plainFiles));
        reconcileUnmarkedCache(folder, revision, again, subPath);
    }
    ensureRevisionMarker(folder, revision);

    // Here the base is the model's own folder, so the sub path is stripped: with sub path "v2",
    // "v2/a.json" lands at "a.json" in that folder.
    auto jobs = safeJobs(files, folder, subPath);
    logger().info("Found " + std::to_string(jobs.size()) + " files to download");
    fetchAll(jobs, repo.remotePath(), revision, config, *chosen, progressHandler, folderName, false,
             to);
    logger().info("Downloaded all required models for " + folderName);
}

} // namespace pelnor::speech::DownloadUtils

namespace pelnor::speech {

Future<void, SpeechError> ModelHub::download(Repo repo, std::string subdirectory,
                                             std::filesystem::path to, DownloadConfig config,
                                             ProgressHandler progressHandler, SkipTest shouldSkip,
                                             std::shared_ptr<CancellationToken> cancellation) {
    // The arguments are captured by value because the work runs after this function has returned.
    return runBlocking(std::move(cancellation), [=] {
        DownloadUtils::downloadRepo(repo, subdirectory, to, config, progressHandler, shouldSkip);
    });
}

Future<void, SpeechError> ModelHub::download(Repo repo, std::filesystem::path to,
                                             std::optional<std::string> variant,
                                             std::set<std::string> additionalModelNames,
                                             DownloadConfig config, ProgressHandler progressHandler,
                                             std::shared_ptr<CancellationToken> cancellation) {
    return runBlocking(std::move(cancellation), [=] {
        DownloadUtils::downloadRequiredModels(repo, to, variant, additionalModelNames, config,
                                              progressHandler);
    });
}

} // namespace pelnor::speech
