#pragma once

#include "hub/common/SpeechError.h"
#include "hub/download/DownloadConfig.h"
#include "hub/download/DownloadProgress.h"
#include "hub/download/RemoteFile.h"
#include "hub/download/RepoPathFilters.h"
#include "hub/http/HubSession.h"
#include "hub/models/Repo.h"
#include "runtime/CancellationToken.h"
#include "runtime/Future.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace pelnor::speech {

namespace DownloadUtils {

// Downloads every file of one folder of a repository (at its effective revision) into
// `to` / `subdirectory`, where a file of repository path P lands at `to` / P. The folder is
// first adopted or repaired (an unmarked folder of a pinned revision is checked file by file
// against the listing; a folder of another revision is emptied); then up to
// maxConcurrentFiles files are fetched at once, each resuming from its partial file and
// retried up to 4 times. A file already at its place counts as done. A listed file whose
// LFS or blob digest is given must match it. Paths that would leave the folder are not
// fetched. `shouldSkip` leaves files out and keeps folders from being entered. Without a
// `session` the shared one is used. Blocks the calling thread; the current cancellation
// stops it.
//
// Throws DownloadError::networkDisabled ("download(<folder>/<subdirectory>)") when offline,
// before anything else; otherwise the first error of the listing, the cache steps or a file,
// as it came. Finished files stay in place and unfinished ones as ".partial" files.
void downloadRepo(Repo repo, const std::string& subdirectory, const std::filesystem::path& to,
                  const DownloadConfig& config, const ProgressHandler& progressHandler,
                  const SkipTest& shouldSkip, const std::shared_ptr<HubSession>& session = nullptr);

// Downloads the files a complete copy of the repository needs
// (ModelNames::requiredModels(repo, variant) and `additionalModelNames`) into
// `to` / repo.folderName(). Errors as for downloadRepo; offline it throws networkDisabled
// ("download(<folder>)").
void downloadRequiredModels(Repo repo, const std::filesystem::path& to,
                            const std::optional<std::string>& variant,
                            const std::set<std::string>& additionalModelNames,
                            const DownloadConfig& config, const ProgressHandler& progressHandler,
                            const std::shared_ptr<HubSession>& session = nullptr);

} // namespace DownloadUtils

namespace ModelHub {

// downloadRepo on the blocking pool, with the shared session.
Future<void, SpeechError> download(Repo repo, std::string subdirectory, std::filesystem::path to,
                                   DownloadConfig config = DownloadConfig::defaultConfig,
                                   ProgressHandler progressHandler = {}, SkipTest shouldSkip = {},
                                   std::shared_ptr<CancellationToken> cancellation = {});

// downloadRequiredModels on the blocking pool, with the shared session.
Future<void, SpeechError> download(Repo repo, std::filesystem::path to,
                                   std::optional<std::string> variant,
                                   std::set<std::string> additionalModelNames,
                                   DownloadConfig config = DownloadConfig::defaultConfig,
                                   ProgressHandler progressHandler = {},
                                   std::shared_ptr<CancellationToken> cancellation = {});

} // namespace ModelHub

} // namespace pelnor::speech
