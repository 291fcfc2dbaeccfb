/*
 * Fetches a model file from the hub into its folder, or checks that the hub lists it, as blocking
 * work whose outcome reaches the caller through a future. Both requests give runBlocking a copy of
 * the model and pass its future through answered(), which turns a SpeechError into text. install()
 * works under one process-wide lock and returns early when the file is already there.
 */
#include "platform/speechanalyzer/WhisperAssetRequest.h"

#include "platform/speechanalyzer/HubListingProcess.h"

#include "hub/common/HubTask.h"
#include "hub/download/DownloadConfig.h"
#include "hub/download/DownloadError.h"
#include "hub/download/DownloadLogger.h"
#include "hub/download/HubTreeLister.h"
#include "hub/download/ModelCache.h"
#include "hub/download/ResumableDownload.h"
#include "hub/http/HubHttp.h"
#include "hub/http/ModelHub.h"
#include "hub/http/ModelRegistry.h"
#include "hub/http/RetryPolicy.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <tuple>

namespace corvela {
namespace {

namespace fs = std::filesystem;
using namespace pelnor::speech;

// The continuation holds a copy of the promise, so the answer can still be set after this function
// has returned.
pelnor::Future<void, QString> answered(const pelnor::Future<void, SpeechError>& work) {
    pelnor::Promise<void, QString> answer;
    work.then([answer](const std::expected<void, SpeechError>& result) {
        if (result) {
            answer.set({});
        } else {
            answer.set(std::unexpected(QString::fromStdString(result.error().description())));
        }
    });
    return answer.future();
}

void install(const WhisperModelFile& model) {
    // Two requests for the model (a live session and a media import, say) would write the
    // same partial file: the second waits for the first and finds the model in place.
    static std::mutex installing;
    std::lock_guard lock(installing);
    if (model.present()) {
        return;
    }
    const auto session = ModelHub::session();
    const std::string revision = ModelRegistry::effectiveRevision(model.repository, model.revision);
    const RemoteFile file =
        HubTreeLister::rootFile(model.repository, revision, model.fileName, *session);
    // The listing takes the repository's own name, the address the mapped one. With the default
    // model, no mapping and revision "main", it ends in
    // "/ggerganov/whisper.cpp/resolve/main/ggml-base.bin".
    const std::string address = ModelRegistry::baseURL() + "/" +
                                ModelRegistry::mappedRepo(model.repository) + "/resolve/" +
                                revision + "/" + percentEncodePath(file.path);
    const auto url = Url::parse(address);
    if (!url) {
        throw ModelRegistry::Error(address);
    }
    const DownloadConfig& config = DownloadConfig::defaultConfig;
    const HubRequest request = DownloadUtils::authorizedRequest(*url, config.timeout);
    fs::create_directories(model.folder);
    // In the model's own folder, so that the rename below needs no copy between file systems;
    // under another name, so that present() does not count a half-written file.
    const fs::path partial = fs::path(model.path().native() + ".partial");
    const fs::path validator = DownloadUtils::validatorFile(partial);
    const fs::path done =
        DownloadUtils::withRetries(file.path, 4, 1.0, DownloadUtils::logger(), [&](int attempt) {
            return DownloadUtils::checkedDownload(attempt, file, request, partial, validator,
                                                  config.minStallBytes, config.stallWindow,
                                                  *session, {});
        });
    fs::rename(done, model.path());
    // The model is in place by now, so a validator that cannot be removed must not fail the
    // install.
    std::error_code ignored;
    fs::remove(validator, ignored);
}

} // namespace

pelnor::Future<void, QString> WhisperAssetRequest::downloadAndInstall() {
    // The copy keeps the job independent of this request's lifetime.
    return answered(runBlocking({}, [model = model_] { install(model); }));
}

pelnor::Future<void, QString> WhisperAssetRequest::reachable() {
    return answered(runBlocking({}, [model = model_] { HubListingProcess::check(model); }));
}

} // namespace corvela
