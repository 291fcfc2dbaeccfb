// The downloads of ModelStore: its own file downloader and the model hub's repositories.

#include "async/CoreAwait.h"
#include "hub/common/SpeechError.h"
#include "hub/download/ModelCache.h"
#include "hub/download/RepositoryDownload.h"
#include "hub/download/StreamDigest.h"
#include "hub/http/HubSession.h"
#include "hub/http/ModelHub.h"
#include "hub/http/Url.h"
#include "hub/models/ModelNames.h"
#include "recognition/ModelStore.h"
#include "runtime/Future.h"
#include "settings/AppLog.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QMetaObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

namespace corvela {

namespace fs = std::filesystem;
namespace speech = pelnor::speech;
namespace names = pelnor::speech::ModelNames;

namespace {

// Size of the write buffer, and so the step of progress too: transferFile reports only after a
// full buffer reached the disk, so a file below 1 MiB finishes without a single report.
constexpr std::size_t kWriteBytes = 1'048'576;
constexpr double kRequestTimeoutSeconds = 60;
// Compared with differences of the wall clock in transferFile; the gap must be longer than this,
// not equal to it.
constexpr auto kReportInterval = std::chrono::milliseconds(250);

// Joined after the model host and the publisher account in downloadBasicModel, so it carries no
// slashes of its own.
constexpr const char* kSenseVoiceRepo = "sherpa-onnx-sense-voice-zh-en-ja-ko-yue-2024-07-17";
// Starts with "/" because the base addresses in Sources end without one.
constexpr const char* kVadPath = "/k2-fsa/sherpa-onnx/releases/download/asr-models/silero_vad.onnx";
// Names a fixed revision where the other file downloads use "main". The size and digest constants
// in ModelStore.h describe exactly this file, so all three have to change together.
constexpr const char* kSearchPath = "/gpustack/bge-m3-GGUF/resolve/"
                                    "2d48f1737679ad900d5c26c5aad5410e9c70fdca/bge-m3-Q4_K_M.gguf";
// Folder that is listed in the repository; the model path below must lie inside it, or the skip
// test would find nothing to keep.
constexpr const char* kNemotronFolderInRepo = "monolithic/v2";
constexpr const char* kNemotronModel = "monolithic/v2/Nemotron3Diarizer_low.onnx";

using Failure = std::optional<ModelStoreError>;

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Only the last part of a path goes into error texts, so "/a/b/model.gguf.part" is shown as
// "model.gguf.part".
QString fileName(const std::string& path) {
    return QString::fromStdString(fs::path(path).filename().string());
}

// The models whose download runs somewhere in the process, by download key. Main thread.
std::set<QString>& runningKeys() {
    // Built on first use and shared by every store in the process. There is no lock, which is why
    // slots must be taken and released on the main thread.
    static std::set<QString> keys;
    return keys;
}

// The right to download one model, held for the length of the download.
class DownloadSlot {
public:
    // The insert is test and claim in one step: if two stores ask for "speaker", the second insert
    // finds the key present and gets nullopt, while the first keeps its claim.
    static std::optional<DownloadSlot> take(const QString& key) {
        if (!runningKeys().insert(key).second) {
            return std::nullopt;
        }
        return DownloadSlot(key);
    }
    // A moved-from optional still counts as holding a value, so it is emptied by hand. Otherwise
    // the destructors of both slots would call erase, though just one of them owns the key.
    DownloadSlot(DownloadSlot&& other) noexcept : key_(std::move(other.key_)) {
        other.key_.reset();
    }
    // A copy would release the key while the other slot still relies on it, so a slot can only be
    // handed on by move construction.
    DownloadSlot(const DownloadSlot&) = delete;
    DownloadSlot& operator=(const DownloadSlot&) = delete;
    DownloadSlot& operator=(DownloadSlot&&) = delete;
    // Runs when the coroutine that holds the slot ends, by whichever co_return, also the early
    // ones taken after the store was destroyed. No download has to free its key by hand.
    ~DownloadSlot() {
        if (key_) {
            runningKeys().erase(*key_);
        }
    }

private:
    // Private, so that a slot can't come into being for a key that take() did not claim.
    explicit DownloadSlot(QString key) : key_(std::move(key)) {}
    std::optional<QString> key_;
};

// Sole owner of one POSIX descriptor, with -1 for none. The destructor covers the early returns of
// transferFile; close() is for the one place where the result of closing matters.
class FileDescriptor {
public:
    FileDescriptor() = default;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }

    // Takes ownership of an already opened descriptor and closes the one held before.
    void open(int fd) {
        reset();
        fd_ = fd;
    }
    int get() const { return fd_; }
    // Closes the file; false (with errno) when the close failed.
    bool close() {
        // The member is cleared before the system call, so the destructor can't close the same
        // number again after a failure, when another thread may already have been given it. With
        // no file open the answer is true.
        int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    void reset() {
        // Ignores the result of the close: this path serves files that are being given up.
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    int fd_ = -1;
};

// Writes the whole view or fails with errno set for the caller. One write may take fewer bytes
// than asked: of 1,048,576 bytes it may accept 1,000,000, and the loop then offers the remaining
// 48,576.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            // A signal interrupted the call before anything was written, so the same bytes are
            // offered again.
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The blocking body of ModelStore::downloadFile.
std::expected<void, ModelStoreError> transferFile(const QString& source, const QString& destination,
                                                  const ModelStore::FractionReport& report,
                                                  const pelnor::Clock& clock,
                                                  const std::optional<QString>& expectedSha256,
                                                  const ModelStore::CancelFlag& cancel) {
    // Parsed before anything touches the disk, so an unusable address leaves an earlier ".part"
    // file as it was.
    auto url = speech::Url::parse(source.toStdString());
    if (!url) {
        return std::unexpected(ModelStoreError::network("unsupported URL: " + source));
    }
    speech::HubRequest request{*url, kRequestTimeoutSeconds, {}};
    request.setHeader("User-Agent", ModelStore::kUserAgent);

    // Placed beside the destination, which keeps both names in one folder so that the final rename
    // can swap the file in as a single step.
    const std::string partial = destination.toStdString() + ".part";
    FileDescriptor file;
    // Set by the two handlers below before they return false. It is examined ahead of the
    // transfer's own outcome, because it holds the real reason for the stop.
    Failure failure;
    std::string buffer;
    buffer.reserve(kWriteBytes);
    // Counts bytes handed to the file, not bytes received; what still sits in the buffer is added
    // after the transfer.
    std::int64_t written = 0;
    // Stays negative while the length is unknown, which turns off both the progress reports and
    // the length check.
    std::int64_t expected = -1;
    std::optional<std::chrono::system_clock::time_point> lastReport; // none: the distant past
    // Fed as the bytes arrive, so that the check costs no second pass over the file.
    std::optional<speech::StreamDigest> digest;
    if (expectedSha256) {
        digest = speech::StreamDigest::sha256();
    }

    // Takes the error number by value: errno is read at the call, before the string work here can
    // overwrite it.
    auto fileFailure = [&](const char* action, int error) {
        return ModelStoreError::file(
            QString("Cannot %1 %2: %3").arg(action, fileName(partial), systemText(error)));
    };

    // Polled when the head or a piece of data arrives, so a cancel takes effect at the next of
    // these and not in between. Without a token the transfer can't be cancelled.
    const auto cancelled = [&] {
        if (cancel && cancel->isCancelled()) {
            failure = ModelStoreError::cancelled();
            return true;
        }
        return false;
    };

    // Accepts or refuses the response before any data is taken. The status is tested ahead of the
    // file work, so a 404 neither removes an earlier ".part" file nor creates a new one.
    auto onHead = [&](const speech::HubResponse& response) {
        if (cancelled()) {
            return false;
        }
        if (response.statusCode < 200 || response.statusCode > 299) {
            failure = ModelStoreError::httpError(source);
            return false;
        }
        expected = response.expectedContentLength;
        // A fresh file each time: an earlier one, or a link planted in its place, goes.
        if (::unlink(partial.c_str()) != 0 && errno != ENOENT) {
            failure = fileFailure("replace", errno);
            return false;
        }
        // O_EXCL makes the call fail if the name was taken again after the unlink, instead of
        // writing into a file that something else made. O_CLOEXEC keeps the descriptor out of
        // programs the process starts.
        int fd =
            ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            failure = fileFailure("create", errno);
            return false;
        }
        file.open(fd);
        return true;
    };

    // Gathers pieces of whatever size into full buffers. With 0.75 MiB buffered and a piece of 1.5
    // MiB, the loop takes 0.25 MiB and writes, takes 1 MiB and writes, and keeps the last 0.25 MiB
    // for later.
    auto onData = [&](std::string_view chunk) {
        if (cancelled()) {
            return false;
        }
        // Has to see the piece before the loop below, which shortens the view until it is empty.
        if (digest) {
            digest->update(chunk);
        }
        while (!chunk.empty()) {
            const std::size_t take = std::min(kWriteBytes - buffer.size(), chunk.size());
            buffer.append(chunk.substr(0, take));
            chunk.remove_prefix(take);
            // A buffer that is not full means the piece is used up, so this ends the loop.
            if (buffer.size() < kWriteBytes) {
                continue;
            }
            if (!writeAll(file.get(), buffer)) {
                failure = fileFailure("write", errno);
                return false;
            }
            // Noted before the buffer is emptied; both the report and the running total need it.
            const auto bytes = static_cast<std::int64_t>(buffer.size());
            buffer.clear();
            const auto now = clock.wall();
            // The first full buffer is reported at once, as no report came before it. Requiring at
            // least 1 announced byte also guards the division.
            if (expected >= 1 && (!lastReport || now - *lastReport > kReportInterval) && report) {
                lastReport = now;
                // The total is raised only below, so this buffer is added here: with 10 MiB
                // announced, the third write reports (2 + 1) / 10 = 0.3.
                report(static_cast<double>(written + bytes) / static_cast<double>(expected));
            }
            written += bytes;
        }
        return true;
    };

    speech::HubTransfer transfer(*speech::ModelHub::session(), request);
    const auto outcome = transfer.run(onHead, onData);
    // Only a cancel removes the unfinished file here; after other failures it stays until the next
    // attempt unlinks it in onHead.
    if (failure && failure->isCancellation()) {
        file.close();
        ::unlink(partial.c_str());
    }
    if (failure) {
        return std::unexpected(*failure);
    }
    // Reached when no handler objected. Without a response or an open file there is nothing to
    // finish, even if the transport named no error, so a general text stands in.
    if (outcome.error || !outcome.response || file.get() < 0) {
        const QString description =
            outcome.error ? QString::fromStdString(speech::localizedDescription(outcome.error))
                          : QStringLiteral("The network connection was lost.");
        return std::unexpected(ModelStoreError::network(description));
    }
    // The tail that never filled a buffer, which for a small file is the whole of it. The buffer
    // is not emptied here because its size is counted next.
    if (!buffer.empty() && !writeAll(file.get(), buffer)) {
        return std::unexpected(fileFailure("write", errno));
    }
    written += static_cast<std::int64_t>(buffer.size());
    // A transfer that ends early (or runs long) without a transport error is no model file.
    if (expected >= 0 && written != expected) {
        return std::unexpected(
            ModelStoreError::network(QString("The download of %1 ended after %2 of %3 bytes")
                                         .arg(fileName(partial))
                                         .arg(written)
                                         .arg(expected)));
    }
    // On disk before it replaces anything, so that a crash cannot leave an empty model.
    if (::fsync(file.get()) != 0) {
        return std::unexpected(fileFailure("write", errno));
    }
    // Closing can still bring up a write error, so its result is checked before the file may
    // replace the installed one.
    if (!file.close()) {
        return std::unexpected(fileFailure("close", errno));
    }
    // A plain text comparison with the lower-case digest, so an expected value in upper case would
    // not match.
    if (digest && QString::fromStdString(digest->hex()) != *expectedSha256) {
        ::unlink(partial.c_str());
        return std::unexpected(ModelStoreError::checkFailed());
    }
    // Replaces an earlier file in one step: until this call succeeds, the destination still holds
    // what it held before.
    if (::rename(partial.c_str(), destination.toStdString().c_str()) != 0) {
        return std::unexpected(fileFailure("install", errno));
    }
    return {};
}

// Runs `apply` on the store on the main thread, later, unless the store is gone by then.
void postToStore(const QPointer<ModelStore>& store, std::function<void(ModelStore&)> apply) {
    // The application object is the receiver, so the call is queued even if the store dies first.
    // The pointer is tested on the main thread, where the store also lives, so it can't vanish
    // between the test and the call.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [store, apply = std::move(apply)] {
            if (store) {
                apply(*store);
            }
        },
        Qt::QueuedConnection);
}

// Removes the hub's unfinished files under `folder` and their validators; never throws.
void removeUnfinishedFiles(const fs::path& folder) {
    std::error_code error;
    // Collected first and removed afterwards, since deleting entries during the walk could disturb
    // the iterator.
    std::vector<fs::path> unfinished;
    // The error code keeps the iterator from throwing. A folder that does not exist sets it at
    // once and the loop does not run.
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.ends_with(".partial") || name.ends_with(".partial.etag")) {
            unfinished.push_back(entry->path());
        }
    }
    // A file that can't be removed is passed over, and the rest are still tried.
    for (const auto& file : unfinished) {
        fs::remove(file, error);
    }
}

// A cancel of `cancel` ends the download with the error cancelled and takes its unfinished
// files with it; other failures leave them for the next attempt to resume.
QCoro::Task<Failure> hubDownload(speech::Repo repo, std::string subdirectory, QString to,
                                 speech::ProgressHandler progress,
                                 std::function<bool(const std::string&)> skip,
                                 std::shared_ptr<pelnor::CancellationToken> cancel = {}) {
    const fs::path folder(to.toStdString());
    auto result = co_await awaitCore(speech::ModelHub::download(
        repo, std::move(subdirectory), folder, speech::DownloadConfig::defaultConfig,
        std::move(progress), std::move(skip), cancel));
    // Success is tested before the token: a cancel that comes after the last file was completed
    // leaves the download a success.
    if (result) {
        co_return std::nullopt;
    }
    // The token decides what counts as a cancel, not the hub's error, whose text would otherwise
    // be shown as a failure.
    if (cancel && cancel->isCancelled()) {
        removeUnfinishedFiles(folder);
        co_return ModelStoreError::cancelled();
    }
    co_return ModelStoreError::hub(QString::fromStdString(result.error().description()));
}

// Creates missing parents too; a folder that already exists is no error.
Failure makeFolder(const QString& folder) {
    std::error_code error;
    fs::create_directories(fs::path(folder.toStdString()), error);
    if (error) {
        return ModelStoreError::file(QString("Cannot create the folder %1: %2")
                                         .arg(folder, QString::fromStdString(error.message())));
    }
    return std::nullopt;
}

// A path that can't be examined counts as absent, so runPlan tries to download it. Only existence
// is tested, not size or content.
bool fileExists(const QString& path) {
    std::error_code error;
    return fs::exists(fs::path(path.toStdString()), error);
}

QString flag(bool value) {
    return value ? "true" : "false";
}

QString errorText(const std::optional<QString>& error) {
    return error.value_or("nil");
}

// The one Sortformer file of the palettized folder, with the folder to list.
struct SortformerFile {
    std::string folder;
    std::string path;
};

// The folder narrows what the hub lists, the path tells skipAllButFile which file to keep; both
// come from the same precision so that they fit together.
SortformerFile sortformerFile(names::Sortformer::Variant variant) {
    const auto precision = names::Sortformer::ModelPrecision::palettized;
    return {std::string(names::Sortformer::subdirectory(precision)),
            names::Sortformer::fileName(variant, precision)};
}

} // namespace

// Runs the blocking transfer on a pool thread. Everything is taken by value, so caller and store
// may go away during the transfer. The clock is dereferenced without a test and must not be null.
QCoro::Task<std::expected<void, ModelStoreError>>
ModelStore::downloadFile(QString source, QString destination, FractionReport report,
                         std::shared_ptr<pelnor::Clock> clock,
                         std::optional<QString> expectedSha256, CancelFlag cancel) {
    co_return co_await QtConcurrent::run(
        [source, destination, report, clock, expectedSha256, cancel] {
            return transferFile(source, destination, report, *clock, expectedSha256, cancel);
        });
}

// The digest helper signals an unreadable file by an exception, which is turned into the error
// value here.
std::expected<QString, ModelStoreError> ModelStore::sha256Hex(const QString& file) {
    const std::string path = file.toStdString();
    try {
        return QString::fromStdString(pelnor::speech::DownloadUtils::sha256Hex(path));
    } catch (const std::filesystem::filesystem_error& error) {
        return std::unexpected(ModelStoreError::file(
            QString("Cannot read %1: %2").arg(fileName(path), systemText(error.code().value()))));
    }
}

QCoro::Task<bool> ModelStore::onUnmeteredNetwork(std::shared_ptr<NetworkPath> monitor) {
    // Shared by the callback and the waiting coroutine. The flag lets just the first update
    // through, as setting the promise again for a later one would make no sense.
    struct Wait {
        std::mutex mutex;
        bool resumed = false;
        pelnor::Promise<bool> promise;
    };
    auto wait = std::make_shared<Wait>();
    // The callback is handed to the monitor itself; a strong pointer in it could keep the monitor
    // alive through its own callback. The coroutine's parameter holds the monitor during the wait.
    std::weak_ptr<NetworkPath> weak = monitor;
    monitor->start([wait, weak](const NetworkPathStatus& status) {
        {
            // Held only for the flag. Cancelling the monitor and setting the promise happen
            // outside the lock, so code they set off can enter the callback again without
            // blocking.
            std::lock_guard lock(wait->mutex);
            if (wait->resumed) {
                return;
            }
            wait->resumed = true;
        }
        if (auto path = weak.lock()) {
            path->cancel();
        }
        // All three conditions must hold: a working connection marked as expensive gives false.
        wait->promise.set(status.satisfied && !status.expensive && !status.constrained);
    });
    // A wait that ends without an answer counts as a metered network.
    auto answer = co_await awaitCore(wait->promise.future());
    co_return answer.value_or(false);
}

QCoro::Task<bool> ModelStore::ensureEfficientSpeakerModel(Device device,
                                                          std::shared_ptr<NetworkPath> monitor) {
    // Checked before the monitor starts, so a device that needs nothing does not watch the
    // network. An efficient model that is already present gives false here as well.
    if (!device.belowHardwareLine || !speakerModelInstalled() || efficientSpeakerModelInstalled()) {
        co_return false;
    }
    if (!co_await onUnmeteredNetwork(std::move(monitor))) {
        co_return false;
    }
    // A speaker download that already runs may be fetching the same file.
    auto slot = DownloadSlot::take("speaker");
    // Claimed only after the network wait, because a download from a store may have started in the
    // meantime.
    if (!slot) {
        co_return false;
    }
    appLog("I", "[models] this device needs the speaker model in two-second steps; downloading it");
    const auto file = sortformerFile(names::Sortformer::Variant::efficientV2_1);
    // Runs without progress handler and cancel token: it belongs to no store, so it changes no
    // published property and cancelDownload does not reach it.
    const auto failure =
        co_await hubDownload(speech::Repo::sortformer, file.folder, modelsSubfolder("sortformer"),
                             {}, skipAllButFile(file.path));
    // Only logged; the answer below comes from the file system, not from the outcome of the
    // download.
    if (failure) {
        appLog("I", "[models] speaker model in two-second steps not downloaded: " +
                        failure->localizedDescription);
    }
    co_return efficientSpeakerModelInstalled();
}

void ModelStore::beginDownload(const QString& key) {
    // A cancelled token stays cancelled, so reusing the last one would stop this download at its
    // first response.
    cancel_ = std::make_shared<pelnor::CancellationToken>();
    // The key comes before the progress, as setProgress ignores fractions while no download is
    // named.
    publishDownloading(key);
    failedDownload_.reset();
    publishLastError(std::nullopt);
    publishProgress(0.0);
}

void ModelStore::endDownload() {
    publishDownloading(std::nullopt);
    publishProgress(std::nullopt);
}

// Must run before endDownload, which clears the key that is logged and remembered here. A cancel
// leaves lastError empty.
void ModelStore::fail(const ModelStoreError& error) {
    if (error.isCancellation()) {
        appLog("I", "[models] download cancelled: " + downloading_.value_or(QString()));
        return;
    }
    // Set before the error text is published, so that a listener to lastErrorChanged already finds
    // the matching key.
    failedDownload_ = downloading_;
    publishLastError(error.localizedDescription);
}

// Only trips the token. The key and the progress stay published until the download's coroutine has
// noticed and ended.
void ModelStore::cancelDownload() {
    if (downloading_ && cancel_) {
        cancel_->cancel();
    }
}

// The returned function is called on the downloading thread but applies `map` later, on the main
// thread. That is why runPlan can share its running total with the map without a lock.
ModelStore::FractionReport ModelStore::mainThreadReport(std::function<double(double)> map) {
    QPointer<ModelStore> self(this);
    return [self, map = std::move(map)](double fraction) {
        postToStore(self, [map, fraction](ModelStore& store) { store.setProgress(map(fraction)); });
    };
}

// Expects weights that add up to 1. For a precise model, with the projector (0.2) done and the
// model (0.8) half through, the published value is 0.2 + 0.5 * 0.8 = 0.6.
QCoro::Task<bool> ModelStore::runPlan(std::vector<Step> steps) {
    QPointer<ModelStore> self(this);
    // The weights of the steps done so far; read by the progress reports on the main thread.
    auto done = std::make_shared<double>(0.0);
    for (const Step& step : steps) {
        // Lets a repeated download go on after the files that were completed before; their weight
        // is published at once.
        if (fileExists(step.destination)) {
            *done += step.weight;
            publishProgress(*done);
            continue;
        }
        // Copied because a queued report may still run after this coroutine and its steps are
        // gone.
        const double weight = step.weight;
        auto result = co_await downloadFile(
            step.source, step.destination,
            mainThreadReport([done, weight](double fraction) { return *done + fraction * weight; }),
            clock_, std::nullopt, cancel_);
        // The store may have been destroyed during the wait, so this test must come before any use
        // of a member, fail() included.
        if (!self) {
            co_return false;
        }
        if (!result) {
            fail(result.error());
            co_return false;
        }
        *done += step.weight;
    }
    co_return true;
}

QCoro::Task<> ModelStore::downloadPreciseModel(QString size) {
    const PreciseModel s = preciseModel(size);
    // Covers this store; the slot below covers the others in the process.
    if (downloading_) {
        co_return;
    }
    // Uses the size from the catalog, not the text passed in: an unknown size is downloaded, and
    // claimed, as "0.6B".
    auto slot = DownloadSlot::take(s.size);
    if (!slot) {
        co_return;
    }
    beginDownload(s.size);
    QPointer<ModelStore> self(this);
    appLog("I", QString("[models] downloading Qwen3-ASR %1 (~%2 MB)").arg(s.size).arg(s.approxMB));
    const QString folder = modelFolder(s.size);
    bool ok = false;
    if (auto failure = makeFolder(folder)) {
        fail(*failure);
    } else {
        const QString base = sources_.modelHost + "/" + s.repo + "/resolve/main/";
        // The projector comes first because isInstalled goes by the model file: once that one
        // appears, the projector is already in its place.
        ok = co_await runPlan({{base + s.mmproj, folder + "/" + s.mmproj, 0.2},
                               {base + s.model, folder + "/" + s.model, 0.8}});
        if (!self) {
            co_return;
        }
    }
    // Published before endDownload, so that observers see a full bar before the progress
    // disappears.
    if (ok) {
        publishProgress(1.0);
    }
    endDownload();
    // Read from the disk after success and failure alike, so the published set follows the files
    // and not the outcome.
    refreshInstalledSizes();
    appLog("I", "[models] download finished: installed=" + flag(isInstalled(s.size)) +
                    " error=" + errorText(lastError_));
}

QCoro::Task<> ModelStore::downloadBasicModel() {
    if (downloading_) {
        co_return;
    }
    auto slot = DownloadSlot::take("basic");
    if (!slot) {
        co_return;
    }
    beginDownload("basic");
    QPointer<ModelStore> self(this);
    appLog("I", "[models] downloading the basic recognition model (~240 MB)");
    const auto files = basicModelFiles();
    const QString folder = modelsSubfolder("sense-voice");
    bool ok = false;
    if (auto failure = makeFolder(folder)) {
        fail(*failure);
    } else {
        const QString repo = sources_.modelHost + "/" + sources_.senseVoicePublisher + "/" +
                             kSenseVoiceRepo + "/resolve/main/";
        // basicModelFiles gives model, tokens, voice activity, hence the indexes 1, 2, 0. The two
        // small files take 3% of the bar; the model at half gives 0.03 + 0.485 = 0.515, published
        // as 0.51.
        ok = co_await runPlan({{repo + "tokens.txt", files[1], 0.01},
                               {sources_.codeHost + kVadPath, files[2], 0.02},
                               {repo + "model.int8.onnx", files[0], 0.97}});
        if (!self) {
            co_return;
        }
    }
    if (ok) {
        publishProgress(1.0);
    }
    endDownload();
    publishBasicInstalled(basicModelPresent());
    appLog("I", "[models] basic model download finished: installed=" + flag(basicInstalled_) +
                    " error=" + errorText(lastError_));
}

QCoro::Task<> ModelStore::downloadSearchModel() {
    if (downloading_) {
        co_return;
    }
    auto slot = DownloadSlot::take("search");
    if (!slot) {
        co_return;
    }
    beginDownload("search");
    QPointer<ModelStore> self(this);
    appLog("I", "[models] downloading the search model (~440 MB)");
    // Goes to downloadFile directly: runPlan would skip a file that exists and passes no digest,
    // so a file of the wrong size would stay. At half of the transfer the bar shows 0.49.
    if (auto failure = makeFolder(modelsSubfolder("search"))) {
        fail(*failure);
    } else {
        // The last 2% stand for the digest check, which runs before the file is installed.
        auto result =
            co_await downloadFile(sources_.modelHost + kSearchPath, searchModelPath(),
                                  mainThreadReport([](double fraction) { return fraction * 0.98; }),
                                  clock_, QString(kSearchModelSha256), cancel_);
        if (!self) {
            co_return;
        }
        if (result) {
            publishProgress(1.0);
        } else {
            fail(result.error());
        }
    }
    endDownload();
    // Tests the exact size of the file on disk, so the flag can be true after a failed attempt if
    // an earlier good file was kept.
    publishSearchInstalled(searchModelPresent());
    appLog("I", "[models] search model: installed=" + flag(searchInstalled_) +
                    " error=" + errorText(lastError_));
}

QCoro::Task<> ModelStore::downloadSpeakerModel() {
    if (downloading_) {
        co_return;
    }
    auto slot = DownloadSlot::take("speaker");
    if (!slot) {
        co_return;
    }
    beginDownload("speaker");
    QPointer<ModelStore> self(this);
    // Holds a guarded pointer and no plain `this`, since the hub may report from another thread or
    // after the store is gone. The fraction is copied out because the report is only borrowed.
    speech::ProgressHandler progress = [target = self](const speech::DownloadProgress& report) {
        const double fraction = report.fractionCompleted;
        postToStore(target, [fraction](ModelStore& store) { store.setProgress(fraction); });
    };
    Failure failure;
    // A user's override counts here too: a device below the hardware line with preciseAllowed set
    // gets Nemotron-3, not the efficient Sortformer.
    if (device_.preciseAllowed) {
        appLog("I", "[models] downloading the speaker diarization model (Nemotron-3, ~190 MB)");
        const QString folder = nemotronFolder();
        failure = makeFolder(folder);
        if (!failure) {
            failure =
                co_await hubDownload(speech::Repo::nemotron3Diarization, kNemotronFolderInRepo,
                                     folder, progress, skipAllButFile(kNemotronModel), cancel_);
        }
        // The model also needs its silence embedding from the root of the repository. The store is
        // tested first because cancel_ is a member. No progress handler is passed, so the bar does
        // not start again from 0.
        if (!failure && self) {
            failure = co_await hubDownload(
                speech::Repo::nemotron3Diarization, "", folder, {},
                skipAllButFile(std::string(names::Nemotron3::silenceEmbeddingFile)), cancel_);
        }
    } else {
        appLog("I", "[models] downloading the speaker diarization model (Sortformer, ~106 MB)");
        const QString folder = modelsSubfolder("sortformer");
        failure = makeFolder(folder);
        if (!failure) {
            // The same variant that ensureEfficientSpeakerModel fetches, so a device below the
            // line gets it at once.
            const auto file =
                sortformerFile(device_.belowHardwareLine ? names::Sortformer::Variant::efficientV2_1
                                                         : names::Sortformer::Variant::fastV2_1);
            failure = co_await hubDownload(speech::Repo::sortformer, file.folder, folder, progress,
                                           skipAllButFile(file.path), cancel_);
        }
    }
    // One test serves both branches: nothing between their last wait and this line uses a member.
    if (!self) {
        co_return;
    }
    if (failure) {
        fail(*failure);
        // A cancel was already logged by fail().
        if (!failure->isCancellation()) {
            appLog("I", "[models] speaker model download failed: " + failure->localizedDescription);
        }
    } else {
        publishProgress(1.0);
    }
    endDownload();
    refreshSpeakerFlags();
}

QCoro::Task<> ModelStore::downloadVoiceModel() {
    if (downloading_) {
        co_return;
    }
    auto slot = DownloadSlot::take("voice");
    if (!slot) {
        co_return;
    }
    beginDownload("voice");
    QPointer<ModelStore> self(this);
    speech::ProgressHandler progress = [target = self](const speech::DownloadProgress& report) {
        const double fraction = report.fractionCompleted;
        postToStore(target, [fraction](ModelStore& store) { store.setProgress(fraction); });
    };
    appLog("I", "[models] downloading the voiceprint model (~28 MB)");
    const QString folder = voiceModelFolder();
    Failure failure = makeFolder(folder);
    if (!failure) {
        // The empty subdirectory stands for the root of the repository, and the skip test keeps
        // the single embedding file.
        failure = co_await hubDownload(speech::Repo::diarizer, "", folder, progress,
                                       skipAllButFile(std::string(names::Diarizer::embeddingFile)),
                                       cancel_);
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        fail(*failure);
        if (!failure->isCancellation()) {
            appLog("I",
                   "[models] voiceprint model download failed: " + failure->localizedDescription);
        }
    } else {
        publishProgress(1.0);
    }
    endDownload();
    // Must come before the question below: voiceModelInstalled keeps its first answer, so a
    // "false" from before the download would otherwise be published again.
    resetVoiceModelCache();
    publishVoiceInstalled(voiceModelInstalled());
}

} // namespace corvela
