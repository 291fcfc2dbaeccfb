/*
 * Turns the state of the model store and the engine into the texts, states and size rows the page
 * reads, and passes its clicks back to them. attached() has to run first: it takes the store, ties
 * its signals to stateChanged and loads the chosen size. modelSize_ is a copy of the stored
 * setting: setModelSize() only hands the new size on, and the copy follows in settingChanged().
 * Getters that need the store answer with a neutral value while there is none. A download runs as
 * a task, and what is installed when it ends decides whether recognition switches.
 */
#include "settings/screens/SpeechSection.h"

#include "languages/L10n.h"
#include "languages/LanguageCatalog.h"
#include "platform/classicspeech/ClassicSpeechEngine.h"
#include "platform/classicspeech/ClassicSpeechRecognizer.h"
#include "recognition/ModelStore.h"
#include "session/Engine.h"
#include "settings/Settings.h"
#include "settings/screens/SpeakerSection.h"

#include <QLocale>

#include <algorithm>

namespace corvela {

namespace {
// Read in three places, each with the fallback "0.6B"; the three have to agree, or the row shown
// and the model switched to after a download could differ.
const QString kSize = QStringLiteral("qwenModelSize");
} // namespace

SpeechSection::SpeechSection(QObject* parent) : SettingsSection(parent) {}

SpeechSection::~SpeechSection() = default;

QString SpeechSection::title() const {
    return L10n::text(QStringLiteral("语音识别 / Speech recognition"));
}

QString SpeechSection::recognizerTitle() const {
    return L10n::text(QStringLiteral("本机语音识别 / On-device speech recognition"));
}

QString SpeechSection::recognizerText() const {
    if (!LanguageCatalog::shared().classicSpeechOnly()) {
        return L10n::text(QStringLiteral("新版识别模型，离线、无时长限制 / Current recognition "
                                         "models, on-device, no time limit"));
    }
    // An engine without a language, or no engine yet, falls back to the system's locale name, such
    // as "en_US".
    QString locale = engine() ? engine()->language() : QString();
    if (locale.isEmpty()) {
        locale = QLocale::system().name();
    }
    const std::shared_ptr<ClassicSpeechEngine> classic =
        engine() ? engine()->services().classicSpeech : nullptr;
    // Made only to be asked about this locale and released on return, so each read of the property
    // asks anew.
    const std::shared_ptr<ClassicSpeechRecognizer> recognizer =
        classic ? classic->makeRecognizer(locale) : nullptr;
    if (recognizer && recognizer->supportsOnDeviceRecognition()) {
        return L10n::text(QStringLiteral(
            "经典识别器（此设备无新版模型），离线 / Classic recognizer (no current models on this "
            "device), on-device"));
    }
    // Also the answer when there is no engine, no classic engine or no recognizer for the locale.
    return L10n::text(QStringLiteral(
        "经典识别器（此设备无新版模型），这门语言没有本机模型；装上它的 PocketSphinx "
        "模型后可离线识别 / "
        "Classic recognizer (no current models on this device), with no on-device model for this "
        "language; install its PocketSphinx model to recognise it on-device"));
}

bool SpeechSection::preciseAllowed() const {
    return engine() && engine()->services().device.preciseAllowed;
}

// Sizes that have no row are refused, so showSizes() must have filled sizes_ before a pick can
// succeed.
void SpeechSection::setModelSize(const QString& size) {
    if (!settings() || size == modelSize_ || sizes_.indexOf(size) < 0) {
        return;
    }
    // Stored; a running precise recognizer restarts with the new size.
    engine()->recognizer().setPreciseModelSize(size, false);
}

// Speaks of the chosen size alone. While another size downloads, this stays "missing" and
// canDownload() is false, so the row offers a download that cannot start yet.
QString SpeechSection::sizeState() const {
    if (!models_) {
        return QStringLiteral("missing");
    }
    if (models_->installedSizes().contains(modelSize_)) {
        return QStringLiteral("installed");
    }
    if (models_->progress() && models_->downloading() == modelSize_) {
        return QStringLiteral("downloading");
    }
    return QStringLiteral("missing");
}

// The fraction of whatever the store is downloading, which need not be the chosen size;
// sizeState() tells whether it belongs to this row. Zero when nothing runs.
double SpeechSection::progress() const {
    return models_ ? models_->progress().value_or(0.0) : 0.0;
}

// Shares the speaker row's rounding, which cuts toward zero: 0.999 shows as 99 percent, so 100
// appears only at the full fraction.
QString SpeechSection::percentText() const {
    return SpeakerSection::percentOf(progress());
}

bool SpeechSection::canDownload() const {
    return models_ && !models_->downloading();
}

QString SpeechSection::lastError() const {
    // The store also downloads the voiceprint, speaker and search models: their failures
    // belong to their own places, not under the precise model.
    if (!models_ || !ModelStore::sizes().contains(models_->failedDownload().value_or(QString()))) {
        return {};
    }
    return L10n::text(models_->lastErrorValue());
}

QStringList SpeechSection::installedSizes() const {
    if (!models_) {
        return {};
    }
    QStringList sizes = models_->installedSizeList();
    // Sorted as text, not by number: "0.6B" comes before any name that starts with 1.
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

QString SpeechSection::preciseExplanation() const {
    return L10n::text(QStringLiteral(
        "完全离线、识别明显更准的精细模型，支持自动识别语言；首次使用下载一次。 / Fully offline, "
        "noticeably more accurate recognition with language detection; downloaded once on first "
        "use."));
}

QString SpeechSection::sizeLabel() const {
    return L10n::text(QStringLiteral("模型大小 / Model size"));
}

QString SpeechSection::installedText() const {
    return L10n::text(QStringLiteral("已下载 / installed"));
}

QString SpeechSection::missingText() const {
    return L10n::text(QStringLiteral("未下载 / not downloaded"));
}

QString SpeechSection::downloadTitle() const {
    return L10n::text(QStringLiteral("下载 / Download"));
}

QString SpeechSection::removeTitle() const {
    return L10n::text(QStringLiteral("删除 / Remove"));
}

QString SpeechSection::wholeUtterance() const {
    const QString folder = ModelStore::modelsFolder();
    return L10n::pair(QStringLiteral("整段识别：说完一句停顿后出字，无逐字 partial；模型存放在 %@"),
                      QStringLiteral("Whole-utterance recognition (text appears after a pause); "
                                     "models live in %@"),
                      {folder});
}

QString SpeechSection::tooSlow() const {
    return L10n::text(QStringLiteral(
        "这台电脑的算力不够实时运行精细模型。 / This computer cannot run the precise model in real "
        "time."));
}

QString SpeechSection::downloadedText(const QString& size) const {
    return L10n::pair(QStringLiteral("已下载的模型 %@"), QStringLiteral("Downloaded model %@"),
                      {size});
}

void SpeechSection::download() {
    if (!canDownload() || !preciseAllowed()) {
        return;
    }
    // The size goes in by value: picking another one during the download does not change which
    // model is fetched.
    download_ = MainTask::start([&](auto) { return runDownload(models_, engine(), modelSize_); });
}

// Static, with its arguments held by value, so nothing after the wait reads the section. The
// engine may have gone by then and is checked again.
QCoro::Task<> SpeechSection::runDownload(QPointer<ModelStore> models, QPointer<Engine> controller,
                                         QString size) {
    co_await models->downloadPreciseModel(size);
    if (!controller) {
        co_return;
    }
    // The size chosen by now, which may be another than the one downloaded.
    const QString chosen = controller->services().settings->string(kSize, QStringLiteral("0.6B"));
    // The outcome of the download is not consulted, only whether the chosen size is on disk. If
    // the user moved to a size not yet installed, nothing switches. The true passed here, unlike
    // the false in setModelSize(), moves recognition to the precise recognizer.
    if (ModelStore::isInstalled(chosen)) {
        controller->recognizer().setPreciseModelSize(chosen, true);
    }
}

void SpeechSection::cancelDownload() {
    if (models_) {
        models_->cancelDownload();
    }
}

void SpeechSection::remove(const QString& size) {
    if (models_) {
        // A failed deletion is ignored; the store reads the installed sizes again either way.
        models_->removePreciseModel(size);
    }
}

void SpeechSection::attached() {
    models_ = engine()->services().modelStore.get();
    if (models_) {
        // The list compiles because these signals share one signature; a signal with other
        // parameters needs its own connect.
        for (auto signal : {&ModelStore::progressChanged, &ModelStore::downloadingChanged,
                            &ModelStore::installedSizesChanged, &ModelStore::lastErrorChanged}) {
            connect(models_, signal, this, &SpeechSection::stateChanged);
        }
        connect(models_, &ModelStore::installedSizesChanged, this, &SpeechSection::showSizes);
    }
    // recognizerText() depends on the catalog and on the engine's language, so a change of either
    // has to refresh it.
    connect(&LanguageCatalog::shared(), &LanguageCatalog::published, this,
            &SpeechSection::stateChanged);
    connect(engine(), &Engine::languageChanged, this, &SpeechSection::stateChanged);
    modelSize_ = settings()->string(kSize, QStringLiteral("0.6B"));
    showSizes();
    // Read before the engine was given: every value reads anew.
    emit stateChanged();
}

// Follows the setting whoever wrote it, including the write that setModelSize() causes.
void SpeechSection::settingChanged(const QString& key) {
    if (key == kSize) {
        modelSize_ = settings()->string(kSize, QStringLiteral("0.6B"));
        emit stateChanged();
    }
}

// recognizerText and lastError are translated but notify through stateChanged, so they need this
// signal to be read again in the new language. The size rows hold no words to translate and stay.
void SpeechSection::retranslate() {
    emit stateChanged();
}

void SpeechSection::showSizes() {
    std::vector<Choice> sizes;
    for (const QString& size : ModelStore::sizes()) {
        // With an approxMB of 700, an installed "0.6B" reads "0.6B  (~700 MB) ✓". The marks are
        // part of the text, hence the rebuild at each installedSizesChanged.
        QString text = size + QStringLiteral("  (~") +
                       QString::number(ModelStore::preciseModel(size).approxMB) +
                       QStringLiteral(" MB)");
        if (models_ && models_->installedSizes().contains(size)) {
            text += QStringLiteral(" ✓");
        }
        sizes.push_back({size, text, true});
    }
    sizes_.setChoices(std::move(sizes));
}

} // namespace corvela
