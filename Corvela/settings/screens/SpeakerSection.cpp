/*
 * Runs the speaker identification switch and the download, upgrade and removal of its model. The
 * switch writes only the stored setting; the change comes back through settingChanged, which
 * updates the cached stored_ and has the engine apply it. The model's state is not cached but read
 * from the model store on each call, and the store's signals are forwarded as stateChanged.
 * Downloads run as a coroutine held in download_, which applies the speaker settings when it ends.
 */
#include "settings/screens/SpeakerSection.h"

#include "languages/L10n.h"
#include "recognition/ModelStore.h"
#include "session/Engine.h"
#include "settings/Settings.h"

#include <cmath>

namespace corvela {

namespace {
const QString kKey = QStringLiteral("speakerId");
} // namespace

SpeakerSection::SpeakerSection(QObject* parent) : SettingsSection(parent) {}

SpeakerSection::~SpeakerSection() = default;

bool SpeakerSection::speakerId() const {
    // The stored choice may be true with no model installed; the switch then reads off, and the
    // choice is kept for when a model arrives.
    return stored_ && toggleEnabled();
}

void SpeakerSection::setSpeakerId(bool on) {
    if (settings() && toggleEnabled() && on != stored_) {
        settings()->setValue(kKey, on);
    }
}

bool SpeakerSection::toggleEnabled() const {
    return models_ && models_->speakerInstalled();
}

QString SpeakerSection::modelState() const {
    if (!models_) {
        return QStringLiteral("missing");
    }
    // Checked before upgrade and installed, since the old model can still be present while its
    // successor downloads. Progress of a different model does not count as this row's download.
    if (models_->progress() && models_->downloading() == QStringLiteral("speaker")) {
        return QStringLiteral("downloading");
    }
    if (models_->speakerUpgradeAvailable()) {
        return QStringLiteral("upgrade");
    }
    return models_->speakerInstalled() ? QStringLiteral("installed") : QStringLiteral("missing");
}

double SpeakerSection::progress() const {
    return models_ ? models_->progress().value_or(0.0) : 0.0;
}

QString SpeakerSection::percentText() const {
    return percentOf(progress());
}

QString SpeakerSection::percentOf(double fraction) {
    // Truncated, so 0.999 reads 99% and 100% appears only once the fraction reaches 1.
    return QString::number(static_cast<int>(std::trunc(fraction * 100))) + u'%';
}

bool SpeakerSection::canDownload() const {
    // A download of any model in the store blocks this one, not just the speaker model's.
    return models_ && !models_->downloading();
}

int SpeakerSection::sizeMB() const {
    return engine() && engine()->services().device.preciseAllowed ? 190 : 106;
}

QString SpeakerSection::modelText() const {
    const QString state = modelState();
    const QString size = QString::number(sizeMB());
    if (state == QStringLiteral("upgrade")) {
        return L10n::pair(QStringLiteral("现在的模型最多分 4 人。新模型最多分 8 人（约 %@ MB）"),
                          QStringLiteral("The installed model tells 4 people apart. The new one "
                                         "tells 8 apart (~%@ MB)"),
                          {size});
    }
    if (state == QStringLiteral("installed")) {
        return L10n::text(QStringLiteral("说话人模型已下载 / Speaker model installed"));
    }
    if (state == QStringLiteral("missing")) {
        return L10n::pair(QStringLiteral("说话人模型未下载（约 %@ MB，一次性）"),
                          QStringLiteral("Speaker model not downloaded (~%@ MB, once)"), {size});
    }
    // While downloading there is no sentence; percentText carries the progress.
    return {};
}

QString SpeakerSection::title() const {
    return L10n::text(QStringLiteral("说话人识别 / Speaker identification"));
}

QString SpeakerSection::toggleLabel() const {
    return L10n::text(QStringLiteral(
        "识别说话人（设备端模型，标为 S1、S2…） / Identify speakers (on-device model, tagged S1, "
        "S2…)"));
}

QString SpeakerSection::downloadTitle() const {
    return L10n::text(QStringLiteral("下载 / Download"));
}

QString SpeakerSection::removeTitle() const {
    return L10n::text(QStringLiteral("删除 / Remove"));
}

QString SpeakerSection::explanation() const {
    return L10n::text(QStringLiteral(
        "设备上的说话人分割模型持续判断谁在说话，点字幕前的标签可以给说话人起名；笔记会写明是谁说"
        "的。 / An on-device diarization model keeps track of who is speaking; tap the tag before "
        "a caption to name the speaker, and the notes say who said what."));
}

void SpeakerSection::download() {
    startDownload(true);
}

void SpeakerSection::upgrade() {
    // An upgrade passes false, so a user who switched identification off keeps it off.
    startDownload(false);
}

void SpeakerSection::startDownload(bool turnOn) {
    // The store may be idle while the previous coroutine has yet to finish, so both are checked
    // before download_ is replaced.
    if (!canDownload() || download_.running()) {
        return;
    }
    download_ =
        MainTask::start([&](auto) { return runDownload(models_, engine(), settings(), turnOn); });
}

QCoro::Task<> SpeakerSection::runDownload(QPointer<ModelStore> models, QPointer<Engine> controller,
                                          QPointer<Settings> stored, bool turnOn) {
    // The section, store, settings or engine may be gone when this resumes, so the code below uses
    // only the guarded pointers it was passed and tests each one again.
    co_await models->downloadSpeakerModel();
    // A failure leaves the row at Download; the store logged it and keeps its error.
    if (turnOn && models && stored && models->speakerInstalled()) {
        stored->setValue(kKey, true);
    }
    // Needed even after the setValue above: if the choice was already true, settingChanged returns
    // early and would not apply the newly installed model.
    if (controller) {
        controller->applySpeakerSettings();
    }
}

void SpeakerSection::cancelDownload() {
    if (models_) {
        models_->cancelDownload();
    }
}

void SpeakerSection::remove() {
    if (!models_) {
        return;
    }
    // Both speaker models go: the one of four people and the one of eight.
    models_->removeSpeakerModels();
    engine()->applySpeakerSettings();
}

void SpeakerSection::attached() {
    models_ = engine()->services().modelStore.get();
    if (models_) {
        for (auto signal :
             {&ModelStore::progressChanged, &ModelStore::downloadingChanged,
              &ModelStore::speakerInstalledChanged, &ModelStore::speakerUpgradeAvailableChanged}) {
            connect(models_, signal, this, &SpeakerSection::stateChanged);
        }
    }
    // Shown first: the speaker part already follows the stored choice.
    stored_ = settings()->boolean(kKey, true);
    // Read before the engine was given: every value reads anew.
    emit stateChanged();
}

void SpeakerSection::settingChanged(const QString& key) {
    if (key != kKey) {
        return;
    }
    const bool on = settings()->boolean(kKey, true);
    // Stops a repeated value from applying the speaker settings again.
    if (on == stored_) {
        return;
    }
    // Updated before the signal, so that bindings reading speakerId in response get the new value.
    stored_ = on;
    emit stateChanged();
    // From the switch, from a download, or from another window: the speaker part follows.
    engine()->applySpeakerSettings();
}

void SpeakerSection::retranslate() {
    // modelText is translated as well, so the state is announced in addition to the textsChanged
    // that the base class emits next.
    emit stateChanged();
}

} // namespace corvela
