/*
 * Joins the pre-start checklist to the state it depends on. One function gathers engine, language,
 * translation, AI and settings values into a snapshot, and the change signals of their sources
 * lead to a comparison with the last snapshot, so listeners hear of real differences and not of
 * repeated signals. A check hands a fresh snapshot to the checklist. A fix runs in the checklist
 * first and then, depending on its kind, touches the speaker settings, the recognizer or the
 * translation pack. These follow-ups are static coroutines that hold a QPointer and test it after
 * a suspension before using the object again.
 */
#include "session/readiness/ReadinessControl.h"

#include "languages/TranslationBackend.h"
#include "platform/translation/OnDeviceTranslation.h"
#include "recognition/ModelStore.h"
#include "session/Services.h"
#include "session/ai/AiConcern.h"
#include "session/live/RecognizerControl.h"
#include "session/speakers/SpeakerControl.h"
#include "session/translation/TranslationControl.h"
#include "settings/Settings.h"

#include <tuple>

namespace corvela {

ReadinessControl::ReadinessControl(Services& services, Parts parts, QObject* parent)
    : QObject(parent), services_(services), parts_(parts),
      readiness_(Readiness::Platform{.models = services.modelStore,
                                     .sound = services.soundServer,
                                     .speech = services.speechAnalyzer,
                                     .classic = services.classicSpeech,
                                     .translation = services.onDeviceTranslation,
                                     .onDeviceModel = services.onDeviceModel,
                                     .onDeviceModelPath = services.onDeviceModelPath,
                                     .preciseAllowed = services.device.preciseAllowed,
                                     .demo = services.demoLanguage.has_value(),
                                     .localeCode = services.localeCode,
                                     .afterFirstWindow = services.afterFirstWindow}) {
    connect(&parts_.recognizer, &RecognizerControl::engineChanged, this,
            &ReadinessControl::compareInputs);
    connect(&parts_.recognizer, &RecognizerControl::languageChanged, this,
            &ReadinessControl::compareInputs);
    connect(&parts_.translation, &TranslationControl::translateEnabledChanged, this,
            &ReadinessControl::compareInputs);
    connect(&parts_.ai, &AiConcern::changed, this, &ReadinessControl::compareInputs);
    // The signal is not filtered by setting here; a change to one that inputs() does not read is
    // dropped by the comparison.
    connect(services_.settings.get(), &Settings::changed, this, &ReadinessControl::compareInputs);
    // The baseline for the first comparison. An empty optional is unequal to a value, so without
    // this line the first signal would be announced even if nothing differed.
    lastInputs_ = inputs();
}

void ReadinessControl::compareInputs() {
    Readiness::Inputs now = inputs();
    if (now != lastInputs_) {
        // Stored before the signal goes out, so a slot that leads back here compares with the new
        // inputs and does not announce them a second time.
        lastInputs_ = std::move(now);
        emit inputsChanged();
    }
}

Readiness::Inputs ReadinessControl::inputs() const {
    const Settings& settings = *services_.settings;
    // Read once and used twice, as an input of its own and in aiWanted. With notes and questions
    // off, the languageModel backend makes aiWanted true while translation is on and false while
    // it is off.
    const bool translateEnabled = parts_.translation.translateEnabled();
    const TranslationBackend backend =
        translationBackend(settings.string(QStringLiteral("translationBackend")));
    return {
        .engine = parts_.recognizer.engine(),
        .language = parts_.recognizer.language(),
        .translateEnabled = translateEnabled,
        .translationBackend = backend,
        .targetLanguage = settings.string(QStringLiteral("targetLanguage")),
        .aiWanted = settings.boolean(QStringLiteral("notesEnabled")) ||
                    settings.boolean(QStringLiteral("qaEnabled")) ||
                    (translateEnabled && backend == TranslationBackend::languageModel),
        .apiProvider = settings.string(QStringLiteral("apiProvider")),
        .aiAvailable = parts_.ai.aiAvailable(),
        .aiStatus = parts_.ai.aiStatus(),
        .speakerId = settings.boolean(QStringLiteral("speakerId")),
        .qwenModelSize = settings.string(QStringLiteral("qwenModelSize")),
        .microphoneNeeded = settings.string(QStringLiteral("audioSource")) != u"system",
    };
}

QCoro::Task<> ReadinessControl::refresh() {
    return readiness_.refresh(inputs());
}

QCoro::Task<> ReadinessControl::apply(Readiness::Fix fix) {
    return runApply(QPointer(this), fix);
}

QCoro::Task<> ReadinessControl::runApply(QPointer<ReadinessControl> self, Readiness::Fix fix) {
    using Fix = Readiness::Fix;
    co_await self->readiness_.apply(fix);
    if (!self) {
        co_return;
    }
    // The checklist's own inputs, not a fresh inputs(), so the size tested and selected below is
    // the one the checklist works with.
    const auto& inputs = self->readiness_.inputs();
    switch (fix) {
    case Fix::downloadSpeaker:
        self->parts_.speakers.applySpeakerSettings();
        break;
    case Fix::downloadLocalModel:
    case Fix::downloadPreciseAndSwitch:
        // The awaited fix hands back no result, so what is installed decides: after a failed
        // download the recognizer stays as it was.
        if (inputs && ModelStore::isInstalled(inputs->qwenModelSize)) {
            self->parts_.recognizer.setPreciseModelSize(inputs->qwenModelSize, true);
            self->parts_.recognizer.selectRecognizer(RecognizerEngine::precise);
        }
        break;
    case Fix::downloadBasic:
    case Fix::downloadBasicAndSwitch:
        if (ModelStore::basicModelPresent()) {
            self->parts_.recognizer.selectRecognizer(RecognizerEngine::classic);
        }
        break;
    case Fix::downloadTranslation:
        co_await fetchTranslationPack(self);
        break;
    default:
        break;
    }
}

QCoro::Task<> ReadinessControl::fetchTranslationPack(QPointer<ReadinessControl> self) {
    const auto pair = self->readiness_.translationDownload();
    // A shared copy, so the translation object stays alive while prepare() is suspended even if
    // this control is destroyed.
    const std::shared_ptr<OnDeviceTranslation> translation = self->services_.onDeviceTranslation;
    if (pair && translation) {
        // Whether or not the pair could be prepared, the next check says where it stands.
        const auto session = translation->makeSession(pair->source, pair->target);
        std::ignore = co_await session->prepare();
        if (!self) {
            co_return;
        }
    }
    // Also reached without a pair or a translation object, so a request that cannot be served does
    // not stay pending.
    self->readiness_.clearTranslationDownload();
    if (const auto inputs = self->readiness_.inputs()) {
        co_await self->readiness_.refresh(*inputs);
    }
}

} // namespace corvela
