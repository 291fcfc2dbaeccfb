#pragma once

#include "async/MainTask.h"
#include "languages/RecognizerEngine.h"
#include "recognition/Transcriber.h"
#include "recognition/TranscriberBox.h"

#include "asr/LocalAsrConfig.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace corvela {

class AudioControl;
class CaptionControl;
class RecognizerFactory;
struct Services;

// The recognizer concern: which engine and language the user chose, the transcriber box
// that holds the running recognizer, the task consuming its events and the sample origins
// that place its offsets on the session's time line. Main thread only, except the box,
// which the capture thread feeds.
class RecognizerControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool asrEnabled READ asrEnabled NOTIFY asrEnabledChanged)
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(bool localModelMissing READ localModelMissing NOTIFY localModelMissingChanged)

public:
    static constexpr std::int64_t kMaxBufferedSeconds = 90;
    static constexpr double kStopSeconds = 8.0;
    // How often a fallen-back recognizer looks whether the speech analyzer's model is there.
    static constexpr std::chrono::seconds kModelLookInterval{30};

    // What a recognizer start reads beyond this concern: where its events and messages go,
    // the sample clock and microphone device, and the hot words and context it is given.
    struct Wiring {
        QPointer<CaptionControl> captions;
        QPointer<AudioControl> audio;
        std::function<QStringList()> hints;
        std::function<QString()> context;
        // Points on-device translation at the new recognition language.
        std::function<void(const QString& language)> prepareTranslation;
        // Whether recognition is on hold (the controller's recognizerHeld flag).
        std::function<bool()> held;
    };

    // Reads "asrEnabled", "engine" and "language" (the defaults are registered already):
    // the classic engine, and the precise one on a device below the precise model's hardware
    // line, become the speech analyzer and are stored; the speech analyzer with no language
    // gets `defaultLanguage` and stores it. The box is enabled as listening is.
    RecognizerControl(Services& services, const QString& defaultLanguage,
                      QObject* parent = nullptr);
    // Cancels the running recognizer's event loop, which ends at its next turn.
    ~RecognizerControl() override;

    // Set once by the controller, before the first start. The captions and the audio are
    // guarded pointers, checked at each use; the functions reach into the controller and are
    // called only while it lives (its destruction cancels the event loop first).
    void wire(Wiring wiring) { wiring_ = std::move(wiring); }

    bool asrEnabled() const { return asrEnabled_; }
    RecognizerEngine engine() const { return engine_; }
    QString language() const { return language_; }
    bool localModelMissing() const { return localModelMissing_; }
    // Whether the classic recognizer runs in the speech analyzer's place because its model
    // could not be fetched; until the model is there or listening stops.
    bool fellBack() const { return fellBack_; }
    std::uint64_t switchGeneration() const { return switchGeneration_; }

    // Publishes the listening switch, stores it in "asrEnabled" and sets the box's flag;
    // the previous value. What listening does on a change is the session's.
    bool storeAsrEnabled(bool on);

    // Builds the recognizer the engine and language settings ask for, starts it and swaps it
    // into the box, replaying the audio kept while it loaded; the latest of overlapping starts
    // and stops wins. A failed start tells the user and keeps any running recognizer. When
    // the speech analyzer's model cannot be fetched, the classic recognizer runs in its
    // place: the captions say so once, and the speech analyzer comes back once its model is
    // there (looked for every kModelLookInterval) or at the next start of listening.
    QCoro::Task<> startRecognizer();
    // Takes the recognizer out of the box and stops it, waiting at most 8 s.
    QCoro::Task<> stopRecognizer();
    // Starts the recognizer in a main-thread task of its own that nobody waits for; the
    // latest such task.
    void startRecognizerLater();
    const MainTask& lastStart() const { return lastStart_; }

    // The user's choices, each stored and followed by a restart of recognition in a task of
    // its own. Choosing the precise recognizer on a machine below its line, or the basic one
    // at all, is refused with a message and changes nothing.
    void selectRecognizer(RecognizerEngine engine);
    void setLanguage(const QString& code);
    void setPreciseModelSize(const QString& size, bool switchTo);
    // The speech analyzer's language for the dominant language of the last `lines` archived
    // caption lines; none for fewer than 4 characters or no language.
    [[nodiscard]] std::optional<QString> dominantCaptionLanguage(int lines) const;
    // Hands the precise recognizer a fresh context (hot words, speaker and user names); other
    // recognizers take none.
    void refreshRecognizerContext();
    // Holds or releases the running precise recognizer: held utterances wait and are decoded
    // once the hold ends. A precise recognizer still loading takes the flag when installed;
    // other recognizers have no hold.
    void holdRecognizer(bool held);

    // The precise recognizer's settings for the chosen size and language.
    [[nodiscard]] pelnor::LocalAsrConfig preciseConfig(const QString& size) const;

    TranscriberBox& box() { return box_; }
    const TranscriberBox& box() const { return box_; }

    // The recognizer now running, set by the recognizer start.
    const std::optional<RecognizerEngine>& runningEngine() const { return runningEngine_; }
    const std::optional<QString>& runningLanguage() const { return runningLanguage_; }
    void setRunning(std::optional<RecognizerEngine> engine, std::optional<QString> language);

    // Sample-clock and diarizer positions of the running recognizer's sample zero.
    std::int64_t clockOrigin() const { return clockOrigin_; }
    std::int64_t transcriberOrigin() const { return transcriberOrigin_; }
    void setOrigins(std::int64_t clockOrigin, std::int64_t transcriberOrigin);

    // The task iterating the running recognizer's events.
    const MainTask& eventTask() const { return eventTask_; }
    // Starts that task for `transcriber`, handing each event to `captions`.
    void runEventLoop(std::shared_ptr<Transcriber> transcriber, CaptionControl& captions);
    // Empties eventTask and gives what it held.
    MainTask takeEventTask();

    // Stops `transcriber` (which finishes its stream), then waits for `loop` to have handled
    // every event it emitted.
    static QCoro::Task<> finishTranscriber(std::shared_ptr<Transcriber> transcriber, MainTask loop);

    // After a recognizer start that did not go through while another recognizer runs: puts
    // the engine and language settings back to the running ones and tells the user that the
    // captions go on. Nothing when no recognizer runs or nothing differs.
    void keepRunningRecognizer(CaptionControl& captions);

signals:
    void asrEnabledChanged();
    void engineChanged();
    void languageChanged();
    void localModelMissingChanged();

private:
    void setLocalModelMissing(bool missing);
    // The classic recognizer runs for the speech analyzer: looks for the model.
    void fallBack();
    // Says so among the captions, unless they already do.
    void noteFallback();
    static QCoro::Task<> awaitSpeechModel(QPointer<RecognizerControl> self,
                                          std::shared_ptr<CancellationToken> cancel);
    bool held() const { return wiring_.held && wiring_.held(); }
    // A user message: in the log, and outside demo mode among the captions.
    void status(const QString& message);
    static QCoro::Task<> runStart(QPointer<RecognizerControl> self);
    // The classic recognizer started in the speech analyzer's place, with its caption loop;
    // nothing when it did not start.
    struct StandIn {
        std::shared_ptr<Transcriber> transcriber;
        MainTask loop;
    };
    static QCoro::Task<std::optional<StandIn>> startStandIn(QPointer<CaptionControl> captions,
                                                            RecognizerFactory& factory,
                                                            QString language, QStringList hints);
    static QCoro::Task<> runStop(QPointer<RecognizerControl> self);
    static QCoro::Task<> stopAndAwait(std::shared_ptr<Transcriber> transcriber, MainTask loop);

    static QCoro::Task<> transcriptEventLoop(QPointer<CaptionControl> captions,
                                             std::shared_ptr<Transcriber> transcriber,
                                             std::shared_ptr<CancellationToken> cancel);

    Services& services_;
    Wiring wiring_;
    bool asrEnabled_ = true;
    bool localModelMissing_ = false;
    bool fellBack_ = false;
    MainTask comeBack_;
    std::uint64_t switchGeneration_ = 0;
    RecognizerEngine engine_ = RecognizerEngine::whisper;
    QString language_;
    TranscriberBox box_;
    MainTask eventTask_;
    MainTask lastStart_;
    std::optional<RecognizerEngine> runningEngine_;
    std::optional<QString> runningLanguage_;
    std::int64_t clockOrigin_ = 0;
    std::int64_t transcriberOrigin_ = 0;
};

} // namespace corvela
