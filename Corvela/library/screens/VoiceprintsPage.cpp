/*
 * Backs the voiceprints page: the offer setting, the state and download of the voice model, the
 * list of voices, and the dialogs for renaming one and forgetting all. Before setEngine() the
 * getters give neutral answers and the actions do nothing. Afterwards the engine's parts hold the
 * state, and their signals are turned into the page's own so that its bindings read again.
 * Renaming and forgetting all take two steps: a begin call records what is pending, and the commit
 * acts only if something is.
 */
#include "library/screens/VoiceprintsPage.h"

#include "async/MainTask.h"
#include "languages/L10n.h"
#include "session/Engine.h" // and the parts it owns
#include "settings/Settings.h"

namespace corvela {

namespace {

// Reading, writing and the filter on Settings::changed share this key; they must agree, or the
// page would miss changes to its own setting.
const QString kOffer = QStringLiteral("voiceprints");

// Takes the pointer by value, so the coroutine's frame keeps the store alive until the download
// ends.
QCoro::Task<> runDownload(std::shared_ptr<ModelStore> store) {
    // Its progress and its failure are the store's published state.
    co_await store->downloadVoiceModel();
}

} // namespace

VoiceprintsPage::VoiceprintsPage(QObject* parent) : QObject(parent) {}

VoiceprintsPage::~VoiceprintsPage() = default;

void VoiceprintsPage::setEngine(Engine* engine) {
    // The engine is taken once: a null or a second one is ignored, so the signals below are not
    // connected twice.
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    voices_ = std::make_unique<VoiceListModel>(engine->voices());
    connect(&engine->voices(), &VoiceControl::voiceprintTotalChanged, this,
            &VoiceprintsPage::countChanged);
    connect(engine->services().settings.get(), &Settings::changed, this,
            [this](const QString& key) {
                if (key == kOffer) {
                    emit offerVoicesChanged();
                }
            });
    // There may be no model store. The model then counts as missing and canDownload() stays false.
    if (ModelStore* store = engine->services().modelStore.get()) {
        connect(store, &ModelStore::voiceInstalledChanged, this, &VoiceprintsPage::modelChanged);
        connect(store, &ModelStore::progressChanged, this, &VoiceprintsPage::modelChanged);
        connect(store, &ModelStore::downloadingChanged, this, &VoiceprintsPage::modelChanged);
    }
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, [this] {
        // The summaries are the same in every language and only their wording changes, so a diff
        // would find nothing to update; the reset makes the view read all rows again. The two
        // signals after it do the same for the count and the model's texts.
        voices_->reset(engine_->voices().voiceSummaries());
        emit countChanged();
        emit modelChanged();
    });
    emit engineChanged();
    // The bindings read before the controller came in read again.
    emit offerVoicesChanged();
    emit modelChanged();
    emit countChanged();
}

bool VoiceprintsPage::offerVoices() const {
    return engine_ && engine_->services().settings->value(kOffer).toBool();
}

void VoiceprintsPage::setOfferVoices(bool on) {
    // An unchanged value is neither written nor announced.
    if (engine_ && on != offerVoices()) {
        engine_->services().settings->setValue(kOffer, on);
        emit offerVoicesChanged();
    }
}

QString VoiceprintsPage::modelState() const {
    const ModelStore* store = engine_ ? engine_->services().modelStore.get() : nullptr;
    if (!store) {
        return QStringLiteral("missing");
    }
    // Checked first, so an installed model stays "installed" whatever the store is downloading. A
    // download under a name other than "voice" does not count as this model's.
    if (store->voiceInstalled()) {
        return QStringLiteral("installed");
    }
    if (store->progress() && store->downloading() == QStringLiteral("voice")) {
        return QStringLiteral("downloading");
    }
    return QStringLiteral("missing");
}

double VoiceprintsPage::progress() const {
    const ModelStore* store = engine_ ? engine_->services().modelStore.get() : nullptr;
    // Zero without an engine or a store, and also while the store has no progress to report.
    return store ? store->progress().value_or(0.0) : 0.0;
}

QString VoiceprintsPage::percentText() const {
    return percent(progress());
}

QString VoiceprintsPage::percent(double share) {
    // Cut, not rounded: 0.999 gives 99%, so 100% appears only when the share reaches 1.
    return QString::number(static_cast<long long>(share * 100)) + u'%';
}

bool VoiceprintsPage::canDownload() const {
    const ModelStore* store = engine_ ? engine_->services().modelStore.get() : nullptr;
    // A download of any model blocks this one, not only the voice model's.
    return store && !store->downloading();
}

QString VoiceprintsPage::missingText() const {
    return L10n::pair(QStringLiteral("声纹模型未下载（约 %@ MB，一次性；第一次记住时会自动下载）"),
                      QStringLiteral("Voiceprint model not downloaded (~%@ MB, once; fetched the "
                                     "first time you remember a voice)"),
                      {QStringLiteral("28")});
}

QString VoiceprintsPage::text(const QString& bilingual, const QString& uiLang) const {
    // Unused here, but a QML binding that passes the language in is evaluated again when it
    // changes; L10n finds the language by itself.
    Q_UNUSED(uiLang)
    return L10n::text(bilingual);
}

QString VoiceprintsPage::countText() const {
    const int total = engine_ ? engine_->voiceprintTotal() : 0;
    return L10n::pair(QStringLiteral("已记住 %@ 个声音，所有项目通用"),
                      total == 1 ? QStringLiteral("%@ voice remembered, for every project")
                                 : QStringLiteral("%@ voice(s) remembered, for every project"),
                      {QString::number(total)});
}

bool VoiceprintsPage::canForgetAll() const {
    return engine_ && engine_->voiceprintTotal() > 0;
}

void VoiceprintsPage::setRenameVoiceText(const QString& text) {
    if (text != renameVoiceText_) {
        renameVoiceText_ = text;
        emit dialogsChanged();
    }
}

void VoiceprintsPage::downloadModel() {
    // Also guarantees that the engine and its store exist, which the code below relies on. The
    // task captures the store and not the page, so it does not depend on the page staying alive.
    if (!canDownload()) {
        return;
    }
    (void)MainTask::start(
        [store = engine_->services().modelStore](auto) { return runDownload(store); });
}

void VoiceprintsPage::removeModel() {
    if (ModelStore* store = engine_ ? engine_->services().modelStore.get() : nullptr) {
        store->removeVoiceModel();
    }
}

void VoiceprintsPage::beginRename(int row) {
    if (!voices_ || row < 0 || row >= voices_->count()) {
        return;
    }
    const QString name = voices_->rows()[static_cast<std::size_t>(row)].name;
    renameVoiceText_ = name;
    // The voice is remembered by name, not by row, so the rename still means the same voice if the
    // list changes while the dialog is open.
    renamingVoice_ = name;
    emit dialogsChanged();
}

void VoiceprintsPage::commitRename() {
    if (!renamingVoice_) {
        return;
    }
    // Copied first, because cancelRename() clears the optional it comes from. The typed text is
    // left alone there and can still be read afterwards.
    const QString old = *renamingVoice_;
    cancelRename();
    // The controller trims the name and leaves an empty or unchanged one alone.
    engine_->renameVoice(old, renameVoiceText_);
}

void VoiceprintsPage::cancelRename() {
    if (renamingVoice_) {
        renamingVoice_.reset();
        emit dialogsChanged();
    }
}

void VoiceprintsPage::forget(int row) {
    // voices_ is made only after engine_ is set, so this test covers both.
    if (voices_ && row >= 0 && row < voices_->count()) {
        engine_->forgetVoice(voices_->rows()[static_cast<std::size_t>(row)].name);
    }
}

void VoiceprintsPage::beginForgetAll() {
    if (canForgetAll()) {
        confirmForgetAll_ = true;
        emit dialogsChanged();
    }
}

void VoiceprintsPage::forgetAll() {
    // Does nothing unless beginForgetAll() came first. The flag is cleared before the voices are
    // forgotten, so a second call has no effect until the user is asked again.
    if (!confirmForgetAll_) {
        return;
    }
    cancelForgetAll();
    engine_->voices().forgetAllVoices();
}

void VoiceprintsPage::cancelForgetAll() {
    if (confirmForgetAll_) {
        confirmForgetAll_ = false;
        emit dialogsChanged();
    }
}

} // namespace corvela
