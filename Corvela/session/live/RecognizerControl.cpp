/*
 * Starts, swaps and stops the speech recognizer that feeds the live captions, and keeps the stored
 * engine and language in step with what runs. A user's choice is stored first and then leads to
 * runStart, which builds a transcriber, attaches an event loop that passes its events to the
 * captions, loads it and installs it in the box. Starts and stops may overlap, because each
 * suspends while a model loads or drains; both bump switchGeneration_, and a start that finds the
 * number changed discards its transcriber. When the speech analyzer's model is unavailable, a
 * classic transcriber stands in while a background task looks for the model.
 */
#include "session/live/RecognizerControl.h"

#include "async/Bounded.h"
#include "async/CancellableSleep.h"
#include "async/CoreAwait.h"
#include "languages/L10n.h"
#include "languages/LanguageCatalog.h"
#include "languages/SpeechLanguage.h"
#include "platform/language/LanguageRecognizer.h"
#include "recognition/ModelStore.h"
#include "recognition/PreciseTranscriber.h"
#include "session/RecognizerFactory.h"
#include "session/Services.h"
#include "session/live/AudioControl.h"
#include "session/live/CaptionControl.h"
#include "settings/Settings.h"
#include "speakers/diarizer/SpeakerDiarizer.h"

#include <algorithm>
#include <thread>

namespace corvela {

// The engine is settled before the language, because the language default depends on it: a stored
// precise engine that is turned into whisper here, with no stored language, also receives
// defaultLanguage. Members are set directly, so construction emits no change signals.
RecognizerControl::RecognizerControl(Services& services, const QString& defaultLanguage,
                                     QObject* parent)
    : QObject(parent), services_(services), box_(kMaxBufferedSeconds, true) {
    Settings& settings = *services.settings;
    const QString storedLanguage = settings.string(QStringLiteral("language"));
    asrEnabled_ = settings.boolean(QStringLiteral("asrEnabled"), true);

    RecognizerEngine engine = recognizerEngine(settings.string(QStringLiteral("engine")));
    // Below its hardware line the precise recognizer stays only when the user allowed it.
    if (engine == RecognizerEngine::precise && services.device.belowHardwareLine &&
        !services.device.preciseAllowed) {
        services.logInfo(QStringLiteral("[asr] ") + services.device.modelIdentifier +
                         QStringLiteral(" is below the precise model's hardware line; using "
                                        "Whisper"));
        engine = RecognizerEngine::whisper;
        settings.setValue(QStringLiteral("engine"), storedName(engine));
    }
    if (engine == RecognizerEngine::classic) {
        engine = RecognizerEngine::whisper;
        settings.setValue(QStringLiteral("engine"), storedName(engine));
    }
    QString language = storedLanguage;
    if (engine == RecognizerEngine::whisper && language.isEmpty()) {
        language = defaultLanguage;
        settings.setValue(QStringLiteral("language"), language);
    }
    engine_ = engine;
    language_ = language;
    box_.setEnabled(asrEnabled_);
}

// Only the event loop and the model watcher are cancelled here. A start or stop still suspended
// holds a QPointer or its own copies, and runStart checks that pointer after each wait before it
// touches the controller again.
RecognizerControl::~RecognizerControl() {
    eventTask_.cancel();
    comeBack_.cancel();
}

bool RecognizerControl::storeAsrEnabled(bool on) {
    const bool was = asrEnabled_;
    asrEnabled_ = on;
    box_.setEnabled(on);
    services_.settings->setValue(QStringLiteral("asrEnabled"), on);
    // The setting is written and the box updated on every call, but listeners hear only of a real
    // change. The returned previous value lets the caller tell the two cases apart.
    if (was != on) {
        emit asrEnabledChanged();
    }
    return was;
}

void RecognizerControl::setLocalModelMissing(bool missing) {
    // The signal fires only on a change, so runStart can report the same state on each restart
    // without making bound views update.
    if (missing != localModelMissing_) {
        localModelMissing_ = missing;
        emit localModelMissingChanged();
    }
}

void RecognizerControl::status(const QString& message) {
    // A message goes to one place: the caption status lines while captions exist, otherwise the
    // log.
    if (wiring_.captions) {
        wiring_.captions->statusLine(message);
    } else {
        services_.logInfo(message);
    }
}

pelnor::LocalAsrConfig RecognizerControl::preciseConfig(const QString& size) const {
    const ModelStore::PreciseModel files = ModelStore::preciseModel(size);
    const QString folder = ModelStore::modelFolder(size);
    pelnor::LocalAsrConfig config;
    config.modelPath = (folder + u'/' + files.model).toStdString();
    config.mmprojPath = (folder + u'/' + files.mmproj).toStdString();
    // The language is set only when the catalog has a name for the code; otherwise the config
    // keeps its own default.
    if (const auto name = LanguageCatalog::preciseLanguageName(language_)) {
        config.language = name->toStdString();
    }
    const unsigned processors = std::thread::hardware_concurrency();
    // Half the reported processors, but at least 2 threads: 8 gives 4, 5 gives 2.
    // hardware_concurrency may return 0 when the count is unknown, and that also gives 2.
    config.nThreads = processors <= 3 ? 2 : processors / 2;
    config.useGpu = true;
    config.maxSegmentSecs = 12.0f;
    config.silenceMs = 600;
    config.minSpeechMs = 300;
    config.minRms = 0.008f;
    if (wiring_.audio) {
        const auto& device = wiring_.audio->capture().device();
        // The name is lowercased before the search, so the letter case of the device name does not
        // matter. Such a device gets a lower level threshold, 0.002 instead of 0.008, so quieter
        // input passes. Without an audio control or a known device the higher value stays.
        if (device && QString::fromStdString(device->name).toLower().contains(u"blackhole")) {
            config.minRms = 0.002f;
        }
    }
    config.partialSecs = 1.5f;
    // The expected languages come from the caption target language and the user's preferred
    // languages, so a change to either reaches the recognizer only when a new config is built.
    for (const QString& code : LanguageCatalog::preciseExpectedLanguages(
             services_.settings->string(QStringLiteral("targetLanguage"),
                                        QStringLiteral("zh-Hans")),
             services_.preferredLanguages)) {
        config.expectedLanguages.push_back(code.toStdString());
    }
    if (wiring_.context) {
        config.context = wiring_.context().toStdString();
    }
    return config;
}

// Refusals are decided before any member or setting changes, so a refused choice leaves the
// running recognizer and the stored engine alone.
void RecognizerControl::selectRecognizer(RecognizerEngine engine) {
    if (engine == engine_) {
        return;
    }
    std::optional<QString> refusal;
    if (engine == RecognizerEngine::precise && !services_.device.preciseAllowed) {
        refusal = L10n::pair(QStringLiteral("这台电脑的算力不够实时运行精细模型"),
                             QStringLiteral("This computer cannot run the precise model in "
                                            "real time"));
    } else if (engine == RecognizerEngine::classic) {
        refusal = L10n::pair(QStringLiteral("基础模型在 Linux 上不提供"),
                             QStringLiteral("The basic model is not available on Linux"));
    }
    if (refusal) {
        status(*refusal);
        return;
    }
    engine_ = engine;
    services_.settings->setValue(QStringLiteral("engine"), storedName(engine));
    emit engineChanged();
    // Remembered so that the end of this method can tell whether setLanguage did anything.
    const QString before = language_;
    if (engine == RecognizerEngine::precise) {
        setLanguage(QString());
    } else {
        const auto& list = LanguageCatalog::shared().speechLanguages();
        // Leaving the precise engine needs a concrete language. The last 3 archived caption lines
        // decide it, then the catalog's match for "en", then the literal "en-US".
        const auto dominant = dominantCaptionLanguage(3);
        setLanguage(dominant ? *dominant
                             : SpeechLanguage::recognizerLanguage(QStringLiteral("en"), list)
                                   .value_or(QStringLiteral("en-US")));
    }
    // setLanguage restarts recognition only when the code differs. With an unchanged language it
    // returned early, so the engine change needs its own restart; with a changed one, a second
    // start here would only supersede the first.
    if (language_ == before) {
        startRecognizerLater();
    }
}

void RecognizerControl::setLanguage(const QString& code) {
    if (code == language_) {
        return;
    }
    // Member and setting are updated before the restart is queued, because runStart reads
    // language_ when it begins.
    language_ = code;
    services_.settings->setValue(QStringLiteral("language"), code);
    emit languageChanged();
    if (wiring_.prepareTranslation) {
        wiring_.prepareTranslation(code);
    }
    startRecognizerLater();
}

void RecognizerControl::setPreciseModelSize(const QString& size, bool switchTo) {
    // The size is stored even when nothing restarts. runStart reads it back from the settings, so
    // it must be written before the restart and also serves a later switch to the precise engine.
    services_.settings->setValue(QStringLiteral("qwenModelSize"), size);
    if (!services_.device.preciseAllowed || (engine_ != RecognizerEngine::precise && !switchTo)) {
        return;
    }
    // Unlike selectRecognizer, this path leaves the language as it is.
    if (switchTo && engine_ != RecognizerEngine::precise) {
        engine_ = RecognizerEngine::precise;
        services_.settings->setValue(QStringLiteral("engine"), storedName(engine_));
        emit engineChanged();
    }
    startRecognizerLater();
}

std::optional<QString> RecognizerControl::dominantCaptionLanguage(int lines) const {
    if (!wiring_.captions || !services_.languageRecognizer || lines <= 0) {
        return std::nullopt;
    }
    const auto& archive = wiring_.captions->captions().archive;
    QStringList texts;
    // Walks from the newest line backwards and prepends, so the text ends up in spoken order. With
    // five archived lines and `lines` at 3, it joins the third, fourth and fifth.
    for (auto it = archive.rbegin(); it != archive.rend() && texts.size() < lines; ++it) {
        texts.prepend(it->second);
    }
    const QString joined = texts.join(u' ');
    // The count is of the joined text, separating spaces included: "ok" and "no" make 5 and pass,
    // while a single "yes" makes 3 and gives no language.
    if (joined.size() < 4) {
        return std::nullopt;
    }
    const auto language = services_.languageRecognizer->dominantLanguage(joined);
    if (!language) {
        return std::nullopt;
    }
    return SpeechLanguage::recognizerLanguage(*language,
                                              LanguageCatalog::shared().speechLanguages());
}

namespace {

// The core recognizer of a precise recognizer; none for the other recognizers.
std::shared_ptr<LocalAsrPort> preciseCore(const std::shared_ptr<Transcriber>& transcriber) {
    // A cast of an empty pointer yields an empty pointer, so callers may pass box_.current()
    // without checking that a recognizer is installed.
    const auto precise = std::dynamic_pointer_cast<PreciseTranscriber>(transcriber);
    return precise ? precise->asr() : nullptr;
}

} // namespace

// Reaches only the installed recognizer. One that is still loading is covered by runStart, which
// reads the hold flag again just before installing.
void RecognizerControl::holdRecognizer(bool held) {
    if (const auto core = preciseCore(box_.current())) {
        core->setHeld(held);
    }
}

void RecognizerControl::refreshRecognizerContext() {
    const auto core = preciseCore(box_.current());
    if (!core) {
        return;
    }
    // Without a context function an empty context is set, which replaces whatever the recognizer
    // had. Only the length is logged, not the text.
    const QString context = wiring_.context ? wiring_.context() : QString();
    core->setContext(context.toStdString());
    services_.logInfo(QStringLiteral("[asr] context: %1 chars").arg(context.size()));
}

QCoro::Task<> RecognizerControl::startRecognizer() {
    return runStart(this);
}

QCoro::Task<> RecognizerControl::stopRecognizer() {
    return runStop(this);
}

void RecognizerControl::startRecognizerLater() {
    // Nothing is recognized in demo mode.
    if (services_.demoLanguage) {
        return;
    }
    QPointer<RecognizerControl> self = this;
    // No cancel call is needed for an earlier start that is still loading: the newer one raises
    // switchGeneration_, and the older one then stops its transcriber instead of installing it.
    lastStart_ =
        MainTask::start([self](std::shared_ptr<CancellationToken>) { return runStart(self); });
}

// Static with a guarded pointer, because the controller can be destroyed during any co_await.
// After each wait that is followed by use of `self`, the pointer has to be tested again.
QCoro::Task<> RecognizerControl::runStart(QPointer<RecognizerControl> self) {
    if (!self) {
        co_return;
    }
    // Taking a number marks this start as the latest. Engine and language are copied next, so that
    // choices made while the model loads do not mix into this start; they bring a start of their
    // own.
    const std::uint64_t generation = ++self->switchGeneration_;
    const RecognizerEngine engine = self->engine_;
    const QString language = self->language_;
    Services& services = self->services_;
    RecognizerFactory& factory = *services.recognizers;

    std::shared_ptr<Transcriber> transcriber;
    bool analyzer = false;
    // The classic recognizer runs for a speech analyzer whose model could not be had.
    bool standIn = false;
    if (engine == RecognizerEngine::precise) {
        const QString size =
            services.settings->string(QStringLiteral("qwenModelSize"), QStringLiteral("0.6B"));
        if (!ModelStore::isInstalled(size)) {
            self->setLocalModelMissing(true);
            self->status(QStringLiteral("[精细识别/Precise ASR] 模型未下载：设置 → 精细识别模型 → "
                                        "下载 / model not downloaded: Settings → Precise "
                                        "recognition model → Download"));
            // The missing model is found before anything is built, so a running recognizer is
            // untouched; the settings then go back to match it.
            if (self->wiring_.captions) {
                self->keepRunningRecognizer(*self->wiring_.captions);
            }
            co_return;
        }
        self->setLocalModelMissing(false);
        transcriber = factory.precise(self->preciseConfig(size));
        if (const auto core = preciseCore(transcriber)) {
            core->setHeld(self->held());
        }
    } else if (engine == RecognizerEngine::classic) {
        if (self->wiring_.captions) {
            self->keepRunningRecognizer(*self->wiring_.captions);
        }
        co_return;
    } else {
        self->setLocalModelMissing(false);
        // Without its model in place or a hub to fetch it from, the speech analyzer would
        // give no captions at all; the classic recognizer needs no download. Once a fetch has
        // failed, the restarts of the same listening stretch do not wait for another.
        standIn = self->fellBack_ && !factory.speechAnalyzerInstalled(language);
        if (services.settings->boolean(QStringLiteral("classicSpeech")) ||
            !factory.speechAnalyzerSupports(language) || standIn) {
            transcriber = factory.classic();
        } else {
            transcriber = factory.speechAnalyzer();
            analyzer = true;
        }
    }

    // Audio is buffered only when the box is empty. On a switch the old recognizer stays installed
    // until the new one is ready, so there is no gap to fill.
    if (!self->box_.current()) {
        self->box_.bufferUntilInstalled();
    }
    MainTask loop;
    // The loop is attached before start() is awaited, so events sent while the recognizer loads
    // already have a consumer.
    if (self->wiring_.captions) {
        QPointer<CaptionControl> captions = self->wiring_.captions;
        loop = MainTask::start([&](std::shared_ptr<CancellationToken> cancel) {
            return transcriptEventLoop(captions, transcriber, std::move(cancel));
        });
    }
    const QStringList hints = self->wiring_.hints ? self->wiring_.hints() : QStringList();
    auto started = co_await transcriber->start(language, hints);

    if (!self) {
        // The controller went away while the recognizer loaded.
        loop.cancel();
        co_await transcriber->stop();
        co_return;
    }
    // The speech analyzer's model could not be fetched (no network, say): the classic
    // recognizer, which needs no download, captions until the model is there.
    if (!started && analyzer && !factory.speechAnalyzerInstalled(language)) {
        loop.cancel();
        const TranscriberError missed = started.error();
        services.logWarning(QStringLiteral("[asr] the speech model could not be had (") +
                            missed.description() +
                            QStringLiteral("); the classic recognizer takes over"));
        auto standInStarted =
            co_await startStandIn(self->wiring_.captions, factory, language, hints);
        if (!self) {
            if (standInStarted) {
                standInStarted->loop.cancel();
                co_await standInStarted->transcriber->stop();
            }
            co_return;
        }
        if (standInStarted) {
            transcriber = std::move(standInStarted->transcriber);
            loop = std::move(standInStarted->loop);
            started = {};
            analyzer = false;
            standIn = true;
            self->fallBack();
        }
    }
    if (!started) {
        loop.cancel();
        self->status(QStringLiteral("[") + storedName(engine) +
                     QStringLiteral("] 启动失败 / failed to start: ") +
                     started.error().description());
        // The kept audio is dropped only if this is still the latest start and no recognizer is
        // installed. A newer start may be waiting for that same buffer to replay it.
        if (generation == self->switchGeneration_ && !self->box_.current()) {
            self->box_.clearBuffer();
        }
        if (self->wiring_.captions) {
            self->keepRunningRecognizer(*self->wiring_.captions);
        }
        co_return;
    }
    if (generation != self->switchGeneration_) {
        // A newer start or a stop came in while this one loaded: it never installs.
        loop.cancel();
        co_await transcriber->stop();
        co_return;
    }

    // The flag as it is now: a hold set or ended while the model loaded reaches it too.
    if (const auto core = preciseCore(transcriber)) {
        core->setHeld(self->held());
    }
    const TranscriberBox::Installed installed = self->box_.install(transcriber);
    const auto replayed = static_cast<std::int64_t>(
        installed.keptSeconds * static_cast<double>(TranscriberBox::kSampleRate));
    if (self->wiring_.audio) {
        // The replayed audio was captured before this moment, so the recognizer's sample zero lies
        // that far behind the cursor. With the cursor at 480000 and 32000 samples replayed, the
        // origin is 448000. Leaving out the subtraction would place the captions too late.
        self->clockOrigin_ = self->wiring_.audio->audioClock().cursor() - replayed;
        if (const auto diarizer = self->wiring_.audio->diarizer()) {
            // The diarizer counts samples with its own cursor, so its origin is worked out
            // separately, by the same subtraction.
            self->transcriberOrigin_ = diarizer->cursor() - replayed;
        }
    }
    if (installed.keptSeconds > 0.5) {
        services.logInfo(QStringLiteral("[asr] replayed %1s kept while %2 loaded")
                             .arg(installed.keptSeconds, 0, 'f', 1)
                             .arg(storedName(engine)));
    }
    // The old loop is swapped out, not cancelled, so that it can still deliver the last events of
    // the recognizer being replaced.
    MainTask oldLoop = std::exchange(self->eventTask_, loop);
    self->setRunning(engine, language);
    // A running analyzer ends the fallback, which also makes awaitSpeechModel leave its loop at
    // its next check.
    if (analyzer) {
        self->fellBack_ = false;
    }
    if (standIn) {
        self->noteFallback();
    }
    // The old recognizer is stopped only after the new one is in the box, and its remaining events
    // are drained.
    if (installed.replaced) {
        co_await finishTranscriber(installed.replaced, oldLoop);
    }
}

QCoro::Task<std::optional<RecognizerControl::StandIn>>
RecognizerControl::startStandIn(QPointer<CaptionControl> captions, RecognizerFactory& factory,
                                QString language, QStringList hints) {
    // Language and hints are taken by value because a coroutine's reference parameters could
    // dangle across the wait. The factory is a reference and has to outlive this call.
    std::shared_ptr<Transcriber> classic = factory.classic();
    MainTask classicLoop;
    if (captions) {
        classicLoop = MainTask::start([&](std::shared_ptr<CancellationToken> cancel) {
            return transcriptEventLoop(captions, classic, std::move(cancel));
        });
    }
    const auto started = co_await classic->start(language, hints);
    if (!started) {
        // The loop would otherwise keep waiting for events from a recognizer that did not start.
        classicLoop.cancel();
        co_return std::nullopt;
    }
    co_return StandIn{std::move(classic), std::move(classicLoop)};
}

QCoro::Task<> RecognizerControl::runStop(QPointer<RecognizerControl> self) {
    if (!self) {
        co_return;
    }
    // Raising the number makes a start that is still loading discard its transcriber, so
    // recognition does not come back after the stop.
    ++self->switchGeneration_;
    // The next listening stretch tries the speech analyzer's model again.
    self->fellBack_ = false;
    self->box_.clearBuffer();
    std::shared_ptr<Transcriber> transcriber = self->box_.take();
    if (!transcriber) {
        co_return;
    }
    // With nothing recorded as running, keepRunningRecognizer returns early and cannot restore
    // settings from a stopped recognizer.
    self->setRunning(std::nullopt, std::nullopt);
    MainTask loop = self->takeEventTask();
    // Clock and log are copied into locals because the controller may be destroyed during the wait
    // below; nothing after it touches `self`.
    std::shared_ptr<pelnor::Clock> clock = self->services_.clock;
    pelnor::LogSink log = self->services_.log;
    // The limit covers both stopping and draining the event loop, so a recognizer that hangs
    // cannot block the end of listening. The warning text spells out the seconds itself and must
    // be kept in step with kStopSeconds.
    const bool stopped =
        co_await bounded(clock, kStopSeconds, stopAndAwait(std::move(transcriber), loop));
    if (!stopped) {
        log(pelnor::LogLevel::Warn,
            "[asr] recognizer did not stop within 8 s; going on without its last words");
    }
}

QCoro::Task<> RecognizerControl::stopAndAwait(std::shared_ptr<Transcriber> transcriber,
                                              MainTask loop) {
    co_await transcriber->stop();
    // Stopping comes first because it ends the event stream; the loop can then run out by itself
    // after handling the last events.
    co_await awaitEnd(loop.finished());
}

void RecognizerControl::setRunning(std::optional<RecognizerEngine> engine,
                                   std::optional<QString> language) {
    runningEngine_ = engine;
    runningLanguage_ = std::move(language);
}

void RecognizerControl::setOrigins(std::int64_t clockOrigin, std::int64_t transcriberOrigin) {
    clockOrigin_ = clockOrigin;
    transcriberOrigin_ = transcriberOrigin;
}

void RecognizerControl::runEventLoop(std::shared_ptr<Transcriber> transcriber,
                                     CaptionControl& captions) {
    QPointer<CaptionControl> target = &captions;
    eventTask_ = MainTask::start([&](std::shared_ptr<CancellationToken> cancel) {
        return transcriptEventLoop(target, std::move(transcriber), std::move(cancel));
    });
}

MainTask RecognizerControl::takeEventTask() {
    // Leaves an empty task behind, so the caller alone holds the loop and a later start finds none
    // to drain.
    return std::exchange(eventTask_, MainTask());
}

QCoro::Task<> RecognizerControl::transcriptEventLoop(QPointer<CaptionControl> captions,
                                                     std::shared_ptr<Transcriber> transcriber,
                                                     std::shared_ptr<CancellationToken> cancel) {
    const auto events = transcriber->events();
    while (true) {
        // The next event, or none at once when the loop is cancelled: a recognizer that
        // neither speaks nor stops does not keep a cancelled loop waiting.
        pelnor::Promise<std::optional<TranscriptEvent>> woke;
        // Two callbacks share one promise: cancellation sets it to nothing, the recognizer sets it
        // to its next event. Both hold a copy, so it stays valid if one of them fires after this
        // turn is over.
        const auto registration = cancel->onCancel([woke] { woke.set(std::nullopt); });
        events->next().then([woke](const auto& next) { woke.set(next); });
        auto next = co_await awaitCore(woke.future());
        // Each turn registers a new callback, so it is removed again here; otherwise the token
        // would collect one for every event handled.
        cancel->removeOnCancel(registration);
        // The controller went away or the loop was cancelled while it waited.
        if (!captions || cancel->isCancelled() || !next || !next->has_value()) {
            // An empty value also means that the stream has finished, which is how the loop ends
            // after a normal stop. An event that arrives together with a cancellation is dropped.
            co_return;
        }
        captions->handleTranscriptEvent(**next);
    }
}

QCoro::Task<> RecognizerControl::finishTranscriber(std::shared_ptr<Transcriber> transcriber,
                                                   MainTask loop) {
    co_await transcriber->stop();
    co_await awaitEnd(loop.finished());
}

void RecognizerControl::noteFallback() {
    const QString note = QStringLiteral(
        "[ASR] 语音模型无法下载，先用 PocketSphinx 经典识别，模型就绪后自动切回 / "
        "The speech model cannot be downloaded: captions use PocketSphinx (classic) until it is "
        "there");
    // Once in the captions: a restart says it again only after they were cleared (a new
    // session's).
    if (wiring_.captions &&
        std::ranges::any_of(wiring_.captions->captions().lines,
                            [shown = Wording::of(note)](const CaptionLine& line) {
                                return line.isStatus && line.status == shown;
                            })) {
        return;
    }
    status(note);
}

void RecognizerControl::fallBack() {
    fellBack_ = true;
    // A repeated fallback replaces the earlier watcher, so two of them do not both queue a restart
    // when the model appears.
    comeBack_.cancel();
    QPointer<RecognizerControl> self = this;
    comeBack_ = MainTask::start([self](std::shared_ptr<CancellationToken> cancel) {
        return awaitSpeechModel(self, std::move(cancel));
    });
}

QCoro::Task<> RecognizerControl::awaitSpeechModel(QPointer<RecognizerControl> self,
                                                  std::shared_ptr<CancellationToken> cancel) {
    const std::shared_ptr<pelnor::Clock> clock = self->services_.clock;
    // The watcher ends when the controller is gone, when it is cancelled, or when fellBack_ is
    // cleared by a stop or by an analyzer that started.
    while (self && self->fellBack_ && !cancel->isCancelled()) {
        // The first look comes before any sleep. It reads language_ anew each time, so a language
        // changed during the fallback is the one checked.
        if (self->services_.recognizers->speechAnalyzerInstalled(self->language_)) {
            self->startRecognizerLater();
            co_return;
        }
        // The wait is tied to the token, so cancelling does not have to sit out the whole
        // interval.
        co_await awaitEnd(cancellableSleep(*clock, kModelLookInterval, cancel));
    }
}

void RecognizerControl::keepRunningRecognizer(CaptionControl& captions) {
    if (!box_.current() || !runningEngine_ || !runningLanguage_) {
        return;
    }
    Settings& settings = *services_.settings;
    bool changed = false;
    // The members are assigned directly instead of through setLanguage or selectRecognizer, since
    // those would queue another start, although the recognizer to be kept is already running.
    if (engine_ != *runningEngine_) {
        engine_ = *runningEngine_;
        settings.setValue(QStringLiteral("engine"), storedName(engine_));
        emit engineChanged();
        changed = true;
    }
    if (language_ != *runningLanguage_) {
        language_ = *runningLanguage_;
        settings.setValue(QStringLiteral("language"), language_);
        emit languageChanged();
        changed = true;
    }
    // If the failed start asked for the engine and language already running, as a change of model
    // size does, there is nothing to put back and no message.
    if (!changed) {
        return;
    }
    QString name = QStringLiteral("Whisper");
    if (*runningEngine_ == RecognizerEngine::precise) {
        name = L10n::text(QStringLiteral("精细模型 / Precise model"));
    } else if (*runningEngine_ == RecognizerEngine::classic) {
        name = L10n::text(QStringLiteral("基础模型 / Basic model"));
    }
    captions.statusLine(QStringLiteral("[ASR] 已切回 ") + name +
                        QStringLiteral("，字幕未中断 / kept ") + name +
                        QStringLiteral(" running, captions uninterrupted"));
}

} // namespace corvela
