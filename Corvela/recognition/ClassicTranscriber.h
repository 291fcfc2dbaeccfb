#pragma once

#include "async/CancellationToken.h"
#include "platform/classicspeech/ClassicSpeechEngine.h"
#include "recognition/PartialCommit.h"
#include "recognition/Transcriber.h"
#include "runtime/Clock.h"
#include "runtime/LogSink.h"
#include "runtime/Task.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace corvela {

// The recognizer on the classic speech engine (PocketSphinx on Linux): a chain of rolling
// requests over one continuous audio stream. Stable leading parts of a request's partial text,
// and each utterance the engine closes at a pause, are committed early as final lines
// (PartialCommit), the rest is shown as the partial line;
// a request is retired after 292-300 s of its audio on the device (42-50 s on a server) with
// 1 s of overlap; a failed request is reopened after 1, 2, 4, 8, 8 … s; and when the device
// gives nothing for 15 s of audible speech, recognition moves to the server once (the engine
// must report the server available; PocketSphinx never does).
//
// Must be owned by a std::shared_ptr: its tasks and result handlers hold it weakly. feed()
// runs on the capture thread, handleResult() on the engine's thread, the tick and the
// reopening tasks on the core runtime; start() and stop() are awaited on the main thread.
// One lock guards the request state; it is never held while the engine is called or an
// event is yielded.
class ClassicTranscriber final : public Transcriber,
                                 public std::enable_shared_from_this<ClassicTranscriber> {
public:
    struct Settings {
        bool logPartials = false;
        bool nativeFormat = false;
        // Read by every start: prefer server recognition over the device.
        std::function<bool()> legacySpeechServer = [] { return false; };
    };

    ClassicTranscriber(std::shared_ptr<ClassicSpeechEngine> engine, Settings settings,
                       pelnor::LogSink log, std::shared_ptr<pelnor::Clock> clock);

    // Whether a recognizer can be made for the language (empty: the user's locale).
    [[nodiscard]] static bool isSupported(ClassicSpeechEngine& engine, const QString& language);

    std::shared_ptr<TranscriptEventStream> events() const override { return stream_; }
    QCoro::Task<std::expected<void, TranscriberError>> start(QString language,
                                                             QStringList hotwords) override;
    void feed(const std::shared_ptr<const PcmBuffer>& buffer,
              std::span<const float> samples) override;
    // Waits at most 2 s (4 s on a server) for the final text of the running request.
    QCoro::Task<> stop() override;
    // Waits for every request's final text; gives up once the audio still to decode has not
    // shrunk for kFinishSeconds.
    QCoro::Task<> finish() override;

    static constexpr std::chrono::seconds kFinishSeconds{120};

    // The steps that the tick loop, the engine and the request tasks drive; public so that
    // tests can drive them with a virtual clock.
    void tick();
    void retire();
    void handleResult(std::optional<ClassicSpeechRecognizer::Result> result,
                      std::optional<QString> error, int generation);

    // The seconds of audio fed so far, for tests and the state line.
    [[nodiscard]] double fedSeconds() const;
    // The seconds of fed audio its requests have yet to decode, for tests and the state line.
    [[nodiscard]] double backlogSeconds() const;

private:
    using Time = std::chrono::system_clock::time_point;

    void startRequest();
    // Ends the requests and waits for their results: with `wait`, that long; without, 2 s on
    // the device and 4 s on a server, and only while a partial text waits for its final.
    QCoro::Task<> end(std::optional<std::chrono::seconds> wait);
    void switchToServer();
    // A final line, timed when `runs` holds its words.
    void yieldFinal(const QString& text, std::vector<TimedRun> runs = {});
    // The runs of the words of `piece`, which follow the first `before` words of a result
    // whose segments are `segments`, moved by `offset` seconds; empty when they do not match.
    static std::vector<TimedRun>
    pieceRuns(const QString& piece, const QString& before,
              const std::vector<ClassicSpeechRecognizer::Segment>& segments, double offset);
    static pelnor::Task<void> tickLoop(std::weak_ptr<ClassicTranscriber> weak,
                                       std::shared_ptr<CancellationToken> cancelled,
                                       std::shared_ptr<pelnor::Clock> clock);
    // Each takes its wait already started, so that it counts from the call.
    static pelnor::Task<void> afterRetirement(std::weak_ptr<ClassicTranscriber> weak,
                                              pelnor::Future<void> slept, int generation);
    static pelnor::Task<void> reopenLater(std::weak_ptr<ClassicTranscriber> weak,
                                          pelnor::Future<void> slept, int generation);

    const std::shared_ptr<ClassicSpeechEngine> engine_;
    const pelnor::LogSink log_;
    const std::shared_ptr<pelnor::Clock> clock_;
    const std::shared_ptr<TranscriptEventStream> stream_ =
        std::make_shared<TranscriptEventStream>();
    const bool logPartials_;
    const bool nativeFormat_;
    const std::function<bool()> legacySpeechServer_;

    QStringList hotwords_;
    QString localeId_;
    std::shared_ptr<CancellationToken> tickCancelled_;
    Time lastStateLog_;

    mutable std::mutex lock_;
    std::shared_ptr<ClassicSpeechRecognizer> recognizer_;
    bool onDevice_ = false;
    bool cjk_ = false;
    std::shared_ptr<ClassicSpeechTask> request_;
    std::shared_ptr<ClassicSpeechTask> retiring_;
    std::map<int, std::shared_ptr<ClassicSpeechTask>> tasks_;
    int generation_ = 0;
    std::map<int, double> starts_;
    std::map<int, QString> committed_;
    std::map<int, std::vector<PartialCommit::Entry>> history_;
    double fedSeconds_ = 0;
    Time lastPartialChange_;
    QString lastPartialText_;
    bool stopped_ = false;
    double restartDelay_ = 1;
    double audibleSinceResult_ = 0;
    bool sawAnyResult_ = false;
};

} // namespace corvela
