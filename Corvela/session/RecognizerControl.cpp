/*
 * Settles the engine and language from the settings at start, carries a transcriber's events to
 * the captions, and can put the choice back to the recognizer that is running. The pair given to
 * setRunning() is what keepRunningRecognizer() compares the choice with. runEventLoop() keeps its
 * task in eventTask_ until takeEventTask() hands it over, and finishTranscriber() waits for such a
 * task after stopping the transcriber.
 */
#include "session/RecognizerControl.h"

#include "async/CoreAwait.h"
#include "languages/L10n.h"
#include "session/CaptionControl.h"
#include "session/Services.h"
#include "settings/Settings.h"

namespace corvela {

RecognizerControl::RecognizerControl(Services& services, const QString& defaultLanguage,
                                     QObject* parent)
    : QObject(parent), services_(services), box_(kMaxBufferedSeconds, true) {
    Settings& settings = *services.settings;
    const QString storedLanguage = settings.string(QStringLiteral("language"));
    asrEnabled_ = settings.boolean(QStringLiteral("asrEnabled"), true);

    QString engine = settings.string(QStringLiteral("engine"), QStringLiteral("apple"));
    if (engine == u"qwen" && services.device.belowHardwareLine) {
        services.logInfo(QStringLiteral("[asr] ") + services.device.modelIdentifier +
                         QStringLiteral(" is below the precise model's hardware line; using "
                                        "Whisper"));
        settings.setValue(QStringLiteral("engine"), QStringLiteral("apple"));
        engine = QStringLiteral("apple");
    }
    // "basic" does not last as a choice: keepRunningRecognizer() may store it, but the next start
    // turns it into "apple".
    if (engine == u"basic") {
        settings.setValue(QStringLiteral("engine"), QStringLiteral("apple"));
        engine = QStringLiteral("apple");
    }
    QString language = storedLanguage;
    // This comes after the engine is settled, so a replaced engine gets a language too: "qwen"
    // with no language below the hardware line ends as "apple" with defaultLanguage. For other
    // engines an empty language stays empty.
    if (engine == u"apple" && language.isEmpty()) {
        language = defaultLanguage;
        settings.setValue(QStringLiteral("language"), language);
    }
    engineName_ = engine;
    language_ = language;
    box_.setEnabled(asrEnabled_);
}

// While either value is nullopt, keepRunningRecognizer() does nothing.
void RecognizerControl::setRunning(std::optional<QString> engine, std::optional<QString> language) {
    runningEngine_ = std::move(engine);
    runningLanguage_ = std::move(language);
}

void RecognizerControl::setOrigins(std::int64_t clockOrigin, std::int64_t transcriberOrigin) {
    clockOrigin_ = clockOrigin;
    transcriberOrigin_ = transcriberOrigin;
}

void RecognizerControl::runEventLoop(std::shared_ptr<Transcriber> transcriber,
                                     CaptionControl& captions) {
    QPointer<CaptionControl> target = &captions;
    // The lambda refers to locals of this call, so it has to run before start() returns; the
    // coroutine then holds its own copies as by-value parameters.
    eventTask_ = MainTask::start([&](std::shared_ptr<CancellationToken> cancel) {
        return transcriptEventLoop(target, std::move(transcriber), std::move(cancel));
    });
}

MainTask RecognizerControl::takeEventTask() {
    return std::exchange(eventTask_, MainTask());
}

QCoro::Task<> RecognizerControl::transcriptEventLoop(QPointer<CaptionControl> captions,
                                                     std::shared_ptr<Transcriber> transcriber,
                                                     std::shared_ptr<CancellationToken> cancel) {
    const auto events = transcriber->events();
    while (true) {
        // The result has two layers, a possible error and then an optional event. Without an event
        // the loop ends, and an error is not reported.
        auto next = co_await awaitCore(events->next());
        // The controller went away or the loop was cancelled while it waited.
        if (!captions || cancel->isCancelled() || !next || !next->has_value()) {
            co_return;
        }
        captions->handleTranscriptEvent(**next);
    }
}

// The loop is not cancelled here: the transcriber is stopped first, so events it still delivers
// reach the captions before the loop ends.
QCoro::Task<> RecognizerControl::finishTranscriber(std::shared_ptr<Transcriber> transcriber,
                                                   MainTask loop) {
    co_await transcriber->stop();
    co_await awaitCore(loop.finished());
}

void RecognizerControl::keepRunningRecognizer(CaptionControl& captions) {
    if (!box_.current() || !runningEngine_ || !runningLanguage_) {
        return;
    }
    Settings& settings = *services_.settings;
    bool changed = false;
    // Member and setting are written before the signal, so a slot that reads either one sees the
    // new engine.
    if (engineName_ != *runningEngine_) {
        engineName_ = *runningEngine_;
        settings.setValue(QStringLiteral("engine"), engineName_);
        emit engineNameChanged();
        changed = true;
    }
    if (language_ != *runningLanguage_) {
        language_ = *runningLanguage_;
        settings.setValue(QStringLiteral("language"), language_);
        emit languageChanged();
        changed = true;
    }
    if (!changed) {
        return;
    }
    // Stands for each engine other than "qwen" and "basic".
    QString name = QStringLiteral("Whisper");
    if (*runningEngine_ == u"qwen") {
        name = L10n::text(QStringLiteral("精细模型 / Precise model"));
    } else if (*runningEngine_ == u"basic") {
        name = L10n::text(QStringLiteral("基础模型 / Basic model"));
    }
    captions.statusLine(QStringLiteral("[ASR] 已切回 ") + name +
                        QStringLiteral("，字幕未中断 / kept ") + name +
                        QStringLiteral(" running, captions uninterrupted"));
}

} // namespace corvela
