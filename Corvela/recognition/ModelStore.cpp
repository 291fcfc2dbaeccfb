/*
 * Tells which recognition, speaker, voice and search models are on disk and keeps that state as
 * flags with change signals. The static functions build paths below one models folder and probe
 * the file system on each call, except for the voice model, whose answer is cached. The
 * constructor takes the first snapshot; the refresh and publish methods then compare a new value
 * with the stored one and emit a signal only when they differ. The methods that remove a model
 * delete its folder first and probe again afterwards, so the flags follow the disk and not the
 * intention.
 */
#include "recognition/ModelStore.h"

#include "hub/http/ModelRegistry.h"
#include "hub/models/ModelNames.h"
#include "runtime/UserFolders.h"
#include "settings/AppLog.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace corvela {

namespace fs = std::filesystem;
namespace names = pelnor::speech::ModelNames;

namespace {

// The built-in code host and SenseVoice publisher: deployment settings, as the hub's base
// address is.
constexpr const char* kCodeHost = "https://code.pelnor.invalid";
constexpr const char* kSenseVoicePublisher = "k2-fsa";

const ModelStore::PreciseModel kSmall{"0.6B", "ggml-org/Qwen3-ASR-0.6B-GGUF",
                                      "Qwen3-ASR-0.6B-Q8_0.gguf", "mmproj-Qwen3-ASR-0.6B-Q8_0.gguf",
                                      970};
const ModelStore::PreciseModel kLarge{"1.7B", "ggml-org/Qwen3-ASR-1.7B-GGUF",
                                      "Qwen3-ASR-1.7B-Q8_0.gguf", "mmproj-Qwen3-ASR-1.7B-Q8_0.gguf",
                                      2400};

constexpr const char* kNemotronModel = "monolithic/v2/Nemotron3Diarizer_low.onnx";

fs::path pathOf(const QString& path) {
    return fs::path(path.toStdString());
}

QString join(const QString& folder, const QString& name) {
    return folder + "/" + name;
}

// The error_code overload does not throw; a path that cannot be examined counts as absent.
bool exists(const QString& path) {
    std::error_code error;
    return fs::exists(pathOf(path), error);
}

// Errors are dropped here, and a missing folder is not one. Callers that keep a flag for the model
// probe the disk again to learn what is left.
void removeFolder(const QString& folder) {
    std::error_code error;
    fs::remove_all(pathOf(folder), error);
}

// The voice model's presence as last read; none until read. Main thread only.
std::optional<bool>& voiceModelCache() {
    static std::optional<bool> cache;
    return cache;
}

} // namespace

ModelStore::Sources ModelStore::Sources::standard() {
    return {QString::fromStdString(pelnor::speech::ModelRegistry::baseURL()), kCodeHost,
            kSenseVoicePublisher};
}

// Anything but the large size, an empty or unknown string included, gives the small model.
ModelStore::PreciseModel ModelStore::preciseModel(const QString& size) {
    return size == kLarge.size ? kLarge : kSmall;
}

QStringList ModelStore::sizes() {
    return {kSmall.size, kLarge.size};
}

QString ModelStore::modelsFolder() {
    return QString::fromStdString((pelnor::UserFolders::dataHome() / "Pelnor/models").string());
}

QString ModelStore::modelsSubfolder(const QString& name) {
    return join(modelsFolder(), name);
}

// The folder is named after the last part of the repository: "ggml-org/Qwen3-ASR-0.6B-GGUF" gives
// "Qwen3-ASR-0.6B-GGUF".
QString ModelStore::modelFolder(const QString& size) {
    const QStringList parts = preciseModel(size).repo.split('/', Qt::SkipEmptyParts);
    return modelsSubfolder(parts.isEmpty() ? QString() : parts.last());
}

// Both files are needed; one alone does not count as installed. Only their existence is tested,
// not their size.
bool ModelStore::isInstalled(const QString& size) {
    const PreciseModel s = preciseModel(size);
    const QString folder = modelFolder(size);
    return exists(join(folder, s.model)) && exists(join(folder, s.mmproj));
}

std::array<QString, 3> ModelStore::basicModelFiles() {
    const QString folder = modelsSubfolder("sense-voice");
    return {join(folder, "model.int8.onnx"), join(folder, "tokens.txt"),
            join(folder, "silero_vad.onnx")};
}

bool ModelStore::basicModelPresent() {
    for (const QString& file : basicModelFiles()) {
        if (!exists(file)) {
            return false;
        }
    }
    return true;
}

QString ModelStore::sortformerPath() {
    return join(modelsSubfolder("sortformer"), QString::fromStdString(names::Sortformer::fileName(
                                                   names::Sortformer::Variant::fastV2_1,
                                                   names::Sortformer::ModelPrecision::palettized)));
}

QString ModelStore::sortformerEfficientPath() {
    return join(modelsSubfolder("sortformer"), QString::fromStdString(names::Sortformer::fileName(
                                                   names::Sortformer::Variant::efficientV2_1,
                                                   names::Sortformer::ModelPrecision::palettized)));
}

// Stricter than exists(): a folder or an empty file of that name counts as absent.
bool ModelStore::modelFilePresent(const QString& modelFile) {
    std::error_code error;
    const fs::path file = pathOf(modelFile);
    if (!fs::is_regular_file(file, error)) {
        return false;
    }
    const auto size = fs::file_size(file, error);
    // The error has to be tested too, because file_size returns the largest possible value on
    // failure, which would pass as a size above 0.
    return !error && size > 0;
}

bool ModelStore::speakerModelInstalled() {
    return modelFilePresent(sortformerPath());
}

bool ModelStore::efficientSpeakerModelInstalled() {
    return modelFilePresent(sortformerEfficientPath());
}

QString ModelStore::nemotronFolder() {
    return modelsSubfolder("nemotron3");
}

bool ModelStore::nemotronInstalled() {
    const QString folder = nemotronFolder();
    return modelFilePresent(join(folder, kNemotronModel)) &&
           exists(join(folder, QString::fromUtf8(names::Nemotron3::silenceEmbeddingFile)));
}

// The order of choice is Nemotron where the device allows it, then one of the two Sortformer
// files, then nothing. Each step looks at the disk anew, so the answer can change between calls.
std::optional<pelnor::speech::SpeakerDiarizerModel>
ModelStore::preferredDiarizerModel(const Device& device) {
    if (device.preciseAllowed && nemotronInstalled()) {
        return pelnor::speech::SpeakerDiarizerModel::nemotron(pathOf(nemotronFolder()));
    }
    const bool standard = speakerModelInstalled();
    // With both Sortformer files present, only a device below the hardware line gets the efficient
    // one. With the efficient file alone, any device that reaches this point gets it.
    if (efficientSpeakerModelInstalled() && (device.belowHardwareLine || !standard)) {
        return pelnor::speech::SpeakerDiarizerModel::sortformerLong(
            pathOf(sortformerEfficientPath()));
    }
    if (standard) {
        return pelnor::speech::SpeakerDiarizerModel::sortformer(pathOf(sortformerPath()));
    }
    return std::nullopt;
}

// Offers the standard Sortformer only when the preferred model is of another kind, so the fallback
// never repeats the first choice. Without the standard file there is no fallback, even if Nemotron
// and the efficient file are both installed.
std::optional<pelnor::speech::SpeakerDiarizerModel>
ModelStore::fallbackDiarizerModel(const Device& device) {
    const auto preferred = preferredDiarizerModel(device);
    if (preferred && preferred->kind != pelnor::speech::SpeakerDiarizerModel::Kind::sortformer &&
        speakerModelInstalled()) {
        return pelnor::speech::SpeakerDiarizerModel::sortformer(pathOf(sortformerPath()));
    }
    return std::nullopt;
}

QString ModelStore::voiceModelFolder() {
    return modelsSubfolder("voice");
}

// Reads the disk once and then keeps the answer, "absent" included. Code that adds or removes the
// file must call resetVoiceModelCache() before asking again, or it gets the old answer.
bool ModelStore::voiceModelInstalled() {
    auto& cache = voiceModelCache();
    if (!cache) {
        cache = modelFilePresent(
            join(voiceModelFolder(), QString::fromUtf8(names::Diarizer::embeddingFile)));
    }
    return *cache;
}

void ModelStore::resetVoiceModelCache() {
    voiceModelCache().reset();
}

QString ModelStore::searchModelPath() {
    return join(modelsSubfolder("search"), "bge-m3-Q4_K_M.gguf");
}

bool ModelStore::searchModelPresent() {
    return searchModelPresent(searchModelPath());
}

bool ModelStore::searchModelPresent(const QString& file) {
    std::error_code error;
    const auto size = fs::file_size(pathOf(file), error);
    // Only the exact byte count passes, so a file cut short counts as absent.
    return !error && size == static_cast<std::uintmax_t>(kSearchModelBytes);
}

void ModelStore::removeRetiredSpeakerModels() {
    for (const QString& name : {QStringLiteral("campplus-coreml"), QStringLiteral("ls-eend")}) {
        const QString folder = modelsSubfolder(name);
        std::error_code error;
        // Examines the entry itself without following a link, so a link whose target is gone is
        // still found and removed; fs::exists on the plain path would report it as missing.
        if (!fs::exists(fs::symlink_status(pathOf(folder), error))) {
            continue;
        }
        removeFolder(folder);
        appLog("I", "[models] removed the retired speaker model " + name);
    }
}

// The returned function answers true for a path to skip. For "v2/low/m.onnx" it lets "v2",
// "v2/low" and the file itself through, since the parent folders must be entered to reach it. The
// added slash makes it skip "v2/lo", which is a mere prefix and not a parent.
std::function<bool(const std::string&)> ModelStore::skipAllButFile(std::string path) {
    return [path = std::move(path)](const std::string& candidate) {
        const bool leadsToFile = path.starts_with(candidate + "/");
        return candidate != path && !leadsToFile;
    };
}

ModelStore::ModelStore(Device device, Sources sources, std::shared_ptr<pelnor::Clock> clock,
                       QObject* parent)
    : QObject(parent), device_(device), sources_(std::move(sources)), clock_(std::move(clock)),
      basicInstalled_(basicModelPresent()), voiceInstalled_(voiceModelInstalled()),
      searchInstalled_(searchModelPresent()) {
    // These two conditions are repeated in refreshSpeakerFlags() and must stay the same there, or
    // the first refresh would change the flags with nothing changed on disk. Nemotron counts only
    // where the device may use it.
    speakerInstalled_ = speakerModelInstalled() || efficientSpeakerModelInstalled() ||
                        (device_.preciseAllowed && nemotronInstalled());
    // An upgrade is offered only next to the standard Sortformer; the efficient file alone does
    // not bring one.
    speakerUpgradeAvailable_ =
        device_.preciseAllowed && speakerModelInstalled() && !nemotronInstalled();
    refreshInstalledSizes();
}

ModelStore::~ModelStore() = default;

// An invalid QVariant means that there is no progress to show, which is different from a progress
// of 0.
QVariant ModelStore::progressValue() const {
    return progress_ ? QVariant(*progress_) : QVariant();
}

QStringList ModelStore::installedSizeList() const {
    QStringList list;
    // Goes through sizes() and not the set, because a QSet has no fixed order; the result runs
    // from small to large.
    for (const QString& size : sizes()) {
        if (installedSizes_.contains(size)) {
            list << size;
        }
    }
    return list;
}

void ModelStore::refreshInstalledSizes() {
    QSet<QString> installed;
    for (const QString& size : sizes()) {
        if (isInstalled(size)) {
            installed.insert(size);
        }
    }
    // Compares the whole sets, so one signal covers several sizes changing at once.
    if (installed != installedSizes_) {
        installedSizes_ = installed;
        emit installedSizesChanged();
    }
}

void ModelStore::refreshSpeakerFlags() {
    const bool standard = speakerModelInstalled();
    const bool installed = standard || efficientSpeakerModelInstalled() ||
                           (device_.preciseAllowed && nemotronInstalled());
    if (installed != speakerInstalled_) {
        speakerInstalled_ = installed;
        emit speakerInstalledChanged();
    }
    const bool upgrade = device_.preciseAllowed && standard && !nemotronInstalled();
    if (upgrade != speakerUpgradeAvailable_) {
        speakerUpgradeAvailable_ = upgrade;
        emit speakerUpgradeAvailableChanged();
    }
}

// The size should be one of sizes(): an unknown one resolves to the small model, whose folder
// would then be deleted.
void ModelStore::removePreciseModel(const QString& size) {
    removeFolder(modelFolder(size));
    refreshInstalledSizes();
}

void ModelStore::removeSpeakerModels() {
    // This folder holds the standard and the efficient file, so both go together. The flags are
    // refreshed once after both deletions, which avoids signals for a state in between.
    removeFolder(modelsSubfolder("sortformer"));
    removeFolder(nemotronFolder());
    refreshSpeakerFlags();
}

void ModelStore::removeVoiceModel() {
    removeFolder(voiceModelFolder());
    // The reset must come before the probe; otherwise a cached "present" would be published for a
    // folder that is already gone.
    resetVoiceModelCache();
    publishVoiceInstalled(voiceModelInstalled());
}

void ModelStore::removeSearchModel() {
    removeFolder(modelsSubfolder("search"));
    publishSearchInstalled(searchModelPresent());
}

void ModelStore::setProgress(double fraction) {
    // A report that arrives when no download is running is dropped, so it cannot bring a progress
    // value back.
    if (!downloading_) {
        return;
    }
    // The small allowance keeps a fraction such as 0.29, which is 28.999... hundredths in
    // binary, at its own percent.
    const double rounded = fraction >= 0 ? std::floor(std::min(fraction, 1.0) * 100 + 1e-9) / 100
                                         : 0.0; // also not-a-number
    // Cut down to whole percents, 0.4567 becomes 0.45, and a following 0.4599 changes nothing and
    // emits no signal. Values above 1 are held at 1.
    if (!progress_ || *progress_ != rounded) {
        publishProgress(rounded);
    }
}

// Like the other publish methods, stores the value before emitting, so a directly connected slot
// that reads the property sees the new one. An empty value clears the progress.
void ModelStore::publishProgress(std::optional<double> value) {
    if (progress_ != value) {
        progress_ = value;
        emit progressChanged();
    }
}

void ModelStore::publishDownloading(std::optional<QString> value) {
    if (downloading_ != value) {
        downloading_ = std::move(value);
        emit downloadingChanged();
    }
}

void ModelStore::publishLastError(std::optional<QString> value) {
    if (lastError_ != value) {
        lastError_ = std::move(value);
        emit lastErrorChanged();
    }
}

void ModelStore::publishBasicInstalled(bool value) {
    if (basicInstalled_ != value) {
        basicInstalled_ = value;
        emit basicInstalledChanged();
    }
}

void ModelStore::publishVoiceInstalled(bool value) {
    if (voiceInstalled_ != value) {
        voiceInstalled_ = value;
        emit voiceInstalledChanged();
    }
}

void ModelStore::publishSearchInstalled(bool value) {
    if (searchInstalled_ != value) {
        searchInstalled_ = value;
        emit searchInstalledChanged();
    }
}

} // namespace corvela
