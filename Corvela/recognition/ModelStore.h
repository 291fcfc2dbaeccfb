#pragma once

#include "diarization/SpeakerDiarizerModel.h"
#include "platform/network/NetworkPath.h"
#include "recognition/ModelStoreError.h"
#include "runtime/CancellationToken.h"
#include "runtime/Clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvela {

// The catalog of the models that run on this machine and the observable state of their
// downloads. Every model is downloaded on demand into one folder tree, the models folder
// $XDG_DATA_HOME/Pelnor/models:
//   - the precise recognizer of a size: "Qwen3-ASR-<size>-GGUF/" with its model and
//     projector GGUF files;
//   - the basic recognizer: "sense-voice/" with "model.int8.onnx", "tokens.txt" and
//     "silero_vad.onnx";
//   - the diarizers, ONNX models of the speech package's model hub at their repository
//     paths: "sortformer/v3/palettized/Sortformer_v2.1.onnx" (standard),
//     "sortformer/v3/palettized/SortformerEfficient_v2.1.onnx" (two-second steps), and
//     "nemotron3/" with "monolithic/v2/Nemotron3Diarizer_low.onnx" and
//     "learnable_sil_emb.bin";
//   - the voiceprint model: "voice/wespeaker_v2.onnx";
//   - the search model: "search/bge-m3-Q4_K_M.gguf", exactly 437,778,496 bytes.
// Other parts of the program keep their models in folders of their own under the models
// folder (modelsSubfolder).
//
// The static members read the file system synchronously and may be called from any thread,
// except voiceModelInstalled and the downloads, which belong to the main thread. An instance
// lives on the main thread; all its members are called there. Instances share no published
// state, but one download of a model runs at a time in the whole process: a download whose
// model is already downloading, in this store or another, returns at once and changes
// nothing.
//
// A download never leaves a file in place that failed: a file arrives as "<name>.part" and
// replaces the installed file only after the whole transfer, the announced length and, where
// the digest is known, the SHA-256 check passed. A failed step keeps the earlier file.
class ModelStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant progress READ progressValue NOTIFY progressChanged)
    Q_PROPERTY(QString downloading READ downloadingValue NOTIFY downloadingChanged)
    Q_PROPERTY(QString lastError READ lastErrorValue NOTIFY lastErrorChanged)
    Q_PROPERTY(QStringList installedSizes READ installedSizeList NOTIFY installedSizesChanged)
    Q_PROPERTY(bool basicInstalled READ basicInstalled NOTIFY basicInstalledChanged)
    Q_PROPERTY(bool speakerInstalled READ speakerInstalled NOTIFY speakerInstalledChanged)
    Q_PROPERTY(bool speakerUpgradeAvailable READ speakerUpgradeAvailable NOTIFY
                   speakerUpgradeAvailableChanged)
    Q_PROPERTY(bool voiceInstalled READ voiceInstalled NOTIFY voiceInstalledChanged)
    Q_PROPERTY(bool searchInstalled READ searchInstalled NOTIFY searchInstalledChanged)

public:
    // One size of the precise recognizer.
    struct PreciseModel {
        QString size;   // "0.6B" or "1.7B"; the key in installedSizes and downloading
        QString repo;   // organisation "/" name on the model-hosting server
        QString model;  // the GGUF model file
        QString mmproj; // the GGUF audio projector file
        int approxMB = 0;

        bool operator==(const PreciseModel&) const = default;
    };

    // What the device allows: the precise model's hardware line is met or overridden by the
    // user (preciseAllowed), and the line is not met whatever the override (belowHardwareLine).
    struct Device {
        bool preciseAllowed = false;
        bool belowHardwareLine = false;
    };

    // Where the store's own file downloads come from: the model-hosting server, the
    // code-hosting server of the voice-activity model, and the publisher account of the
    // SenseVoice repository. Base addresses without a trailing "/".
    struct Sources {
        QString modelHost;
        QString codeHost;
        QString senseVoicePublisher;

        // The model hub's base address (the speech package's registry), the built-in code
        // host, and the built-in publisher.
        static Sources standard();
    };

    // Receives a download's fraction (0 to 1), on the downloading thread.
    using FractionReport = std::function<void(double fraction)>;
    // Cancelled (from any thread) to stop a running file download.
    using CancelFlag = std::shared_ptr<const pelnor::CancellationToken>;

    static constexpr std::int64_t kSearchModelBytes = 437'778'496;
    static constexpr const char* kSearchModelSha256 =
        "6d39681b26c61279ac1f82db35a04a05009e94c415b51c858ff571489a82fc06";
    static constexpr const char* kUserAgent = "Pelnor/2.0";

    // --- Catalog, any thread ---

    // The precise model of "0.6B" or "1.7B"; any other text (another case, empty) gives 0.6B.
    static PreciseModel preciseModel(const QString& size);
    // "0.6B", then "1.7B".
    static QStringList sizes();

    // $XDG_DATA_HOME/Pelnor/models (~/.local/share when the variable is unset).
    static QString modelsFolder();
    // The models folder joined with `name`.
    static QString modelsSubfolder(const QString& name);
    // The folder of a precise size: the last non-empty part of its repo.
    static QString modelFolder(const QString& size);
    // The model file exists in the size's folder, and then the projector does too.
    static bool isInstalled(const QString& size);

    // Model, tokens and voice-activity files of the basic recognizer, in that order.
    static std::array<QString, 3> basicModelFiles();
    static bool basicModelPresent();

    // The standard and the efficient Sortformer model files.
    static QString sortformerPath();
    static QString sortformerEfficientPath();
    // An ONNX model counts when its file is a regular file that is not empty.
    static bool modelFilePresent(const QString& modelFile);
    static bool speakerModelInstalled();
    static bool efficientSpeakerModelInstalled();
    // The Nemotron-3 model and its silence embedding both exist.
    static bool nemotronInstalled();
    static QString nemotronFolder();

    // The diarizer to run, and the second choice when it fails to load.
    static std::optional<pelnor::speech::SpeakerDiarizerModel>
    preferredDiarizerModel(const Device& device);
    static std::optional<pelnor::speech::SpeakerDiarizerModel>
    fallbackDiarizerModel(const Device& device);

    static QString voiceModelFolder();
    // Main thread only: the first answer is kept until resetVoiceModelCache().
    static bool voiceModelInstalled();
    static void resetVoiceModelCache();

    static QString searchModelPath();
    // The file's size can be read and is exactly kSearchModelBytes.
    static bool searchModelPresent();
    // The same check of another file.
    static bool searchModelPresent(const QString& file);

    // Deletes "campplus-coreml" and "ls-eend" where they exist, logging each.
    static void removeRetiredSpeakerModels();

    // --- Downloads without an instance, main thread ---

    // Streams `source` to `destination` (any earlier file there is replaced only at the
    // end), with the header "User-Agent: Pelnor/2.0" and a 60 s idle timeout; no resume,
    // no retries. `report` gets at most one fraction per 0.25 s of `clock`, each after a
    // whole MiB was written, and only when the length is known; never 1.0. With
    // `expectedSha256` (64 lower-case hex digits) the file must have that digest, computed
    // as the bytes arrive.
    // Errors: httpError (10) for a status outside 200 to 299, before anything is written;
    // checkFailed (11) for a digest mismatch; network for a transport failure or a transfer
    // shorter or longer than announced; file for a file that cannot be written or renamed.
    // Once `cancel` is cancelled the transfer stops at its next piece of data with the error
    // cancelled (12).
    // After a failed check or a cancel nothing of the new file remains; after other failures
    // "<destination>.part" stays for the next attempt to overwrite.
    static QCoro::Task<std::expected<void, ModelStoreError>>
    downloadFile(QString source, QString destination, FractionReport report,
                 std::shared_ptr<pelnor::Clock> clock = pelnor::system_clock(),
                 std::optional<QString> expectedSha256 = std::nullopt, CancelFlag cancel = {});

    // The SHA-256 of a file as 64 lower-case hex digits, read in pieces of 4 MiB. Blocks;
    // any thread. Error: file, when the file cannot be opened or read.
    static std::expected<QString, ModelStoreError> sha256Hex(const QString& file);

    // A skip test for the model hub that keeps only the repository path `path` (and the
    // folders that lead to it).
    static std::function<bool(const std::string&)> skipAllButFile(std::string path);

    // Whether the network path, as `monitor` first reports it, is satisfied, not expensive
    // and not constrained. Starts the monitor, takes its first update only and cancels it.
    static QCoro::Task<bool> onUnmeteredNetwork(std::shared_ptr<NetworkPath> monitor);

    // On a device below the hardware line with the standard Sortformer present and the
    // efficient one absent, fetches the efficient Sortformer from the model hub, but only on
    // an unmetered network. Returns whether the efficient model is present afterwards (false
    // without a try).
    static QCoro::Task<bool> ensureEfficientSpeakerModel(Device device,
                                                         std::shared_ptr<NetworkPath> monitor);

    // --- An instance, main thread ---

    explicit ModelStore(Device device, Sources sources = Sources::standard(),
                        std::shared_ptr<pelnor::Clock> clock = pelnor::system_clock(),
                        QObject* parent = nullptr);
    ~ModelStore() override;

    // The running download's progress, 0 to 1 in steps of 0.01; none while idle.
    std::optional<double> progress() const { return progress_; }
    // The running download's key: a precise size, "basic", "speaker", "voice" or "search".
    std::optional<QString> downloading() const { return downloading_; }
    // Stops the running download, of the store's own files or of the model hub's: what it
    // had of its unfinished files is removed, the files it completed before stay, and it ends
    // with no error. Nothing happens while none runs.
    Q_INVOKABLE void cancelDownload();
    // The description of the last failed download; cleared when a download starts.
    std::optional<QString> lastError() const { return lastError_; }
    // The key of the download that error belongs to, as downloading() gave it: one store
    // serves every model, and each place shows only its own model's failure.
    std::optional<QString> failedDownload() const { return failedDownload_; }
    QSet<QString> installedSizes() const { return installedSizes_; }
    bool basicInstalled() const { return basicInstalled_; }
    bool speakerInstalled() const { return speakerInstalled_; }
    bool speakerUpgradeAvailable() const { return speakerUpgradeAvailable_; }
    bool voiceInstalled() const { return voiceInstalled_; }
    bool searchInstalled() const { return searchInstalled_; }

    // The same for QML: a null QVariant or a double; empty texts for none.
    QVariant progressValue() const;
    QString downloadingValue() const { return downloading_.value_or(QString()); }
    QString lastErrorValue() const { return lastError_.value_or(QString()); }
    QStringList installedSizeList() const;

    void refreshInstalledSizes();
    void refreshSpeakerFlags();

    // Each deletes its folders (a failure is ignored) and refreshes its flag.
    void removePreciseModel(const QString& size);
    void removeSpeakerModels();
    void removeVoiceModel();
    void removeSearchModel();

    // The downloads. Each ends with its outcome in the published properties; none fails to
    // its caller.
    QCoro::Task<> downloadPreciseModel(QString size);
    QCoro::Task<> downloadBasicModel();
    QCoro::Task<> downloadSearchModel();
    QCoro::Task<> downloadSpeakerModel();
    QCoro::Task<> downloadVoiceModel();

    // Publishes a running download's fraction, rounded down to whole percent (above 1 counts
    // as 1, below 0 and not-a-number as 0); nothing while idle or when unchanged.
    void setProgress(double fraction);

signals:
    void progressChanged();
    void downloadingChanged();
    void lastErrorChanged();
    void installedSizesChanged();
    void basicInstalledChanged();
    void speakerInstalledChanged();
    void speakerUpgradeAvailableChanged();
    void voiceInstalledChanged();
    void searchInstalledChanged();

private:
    struct Step {
        QString source;
        QString destination;
        double weight = 0;
    };

    // Publishes the start of a download: the key, no error, progress 0.
    void beginDownload(const QString& key);
    // Clears the key, then the progress, so that reports still queued are dropped.
    void endDownload();
    void fail(const ModelStoreError& error);
    // Runs the steps of a file plan in order; a step whose file exists is skipped.
    QCoro::Task<bool> runPlan(std::vector<Step> steps);
    // A report that publishes `map`(fraction) on the main thread while the store lives.
    FractionReport mainThreadReport(std::function<double(double)> map);

    void publishProgress(std::optional<double> value);
    void publishDownloading(std::optional<QString> value);
    void publishLastError(std::optional<QString> value);
    void publishBasicInstalled(bool value);
    void publishVoiceInstalled(bool value);
    void publishSearchInstalled(bool value);

    Device device_;
    Sources sources_;
    std::shared_ptr<pelnor::Clock> clock_;

    std::optional<double> progress_;
    std::optional<QString> downloading_;
    std::optional<QString> lastError_;
    std::optional<QString> failedDownload_;
    // The running download's cancel, made afresh for each.
    std::shared_ptr<pelnor::CancellationToken> cancel_;
    QSet<QString> installedSizes_;
    bool basicInstalled_ = false;
    bool speakerInstalled_ = false;
    bool speakerUpgradeAvailable_ = false;
    bool voiceInstalled_ = false;
    bool searchInstalled_ = false;
};

} // namespace corvela
