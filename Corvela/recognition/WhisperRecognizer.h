#pragma once

#include "async/CancellationToken.h"
#include "audio/AudioConverter.h"
#include "platform/speechanalyzer/SpeechAnalyzerPlatform.h"
#include "recognition/Transcriber.h"
#include "runtime/Clock.h"
#include "runtime/Task.h"

#include <memory>
#include <mutex>
#include <optional>

namespace corvela {

// The recognizer on the platform's speech analyzer (whisper.cpp on Linux): one analyzer
// session with one transcription module. Volatile results become partial events, final
// results final events, timed when the analyzer gave the runs audio time ranges; what is
// final is the analyzer's choice alone.
//
// Must be owned by a std::shared_ptr. feed() runs on the capture thread; start() and stop()
// are awaited on the main thread; the results loop runs on the core runtime and touches only
// the module's results and the event stream. One lock guards the input, the analyzer's
// format and the converter; it is never held while audio is converted or handed over.
class WhisperRecognizer final : public Transcriber,
                                public std::enable_shared_from_this<WhisperRecognizer> {
public:
    WhisperRecognizer(std::shared_ptr<SpeechAnalyzerPlatform> platform,
                      std::shared_ptr<pelnor::Clock> clock);

    // Whether the analyzer supports the language (empty: the user's locale), and whether its
    // assets are on the device (the text as it is, empty included). A locale also matches
    // one of the same language in another region.
    [[nodiscard]] static bool isSupported(SpeechAnalyzerPlatform& platform,
                                          const QString& language);
    [[nodiscard]] static bool isInstalled(SpeechAnalyzerPlatform& platform,
                                          const QString& language);

    // The frames a converted buffer may need: ⌊analyzer rate ÷ buffer rate × frames⌋ + 16;
    // none when that is no frame count (a rate that is not above 0, say).
    [[nodiscard]] static std::optional<std::size_t>
    outputCapacity(double analyzerRate, double bufferRate, std::size_t frames);

    std::shared_ptr<TranscriptEventStream> events() const override { return emit_; }

    // Fails with the platform's own description (TranscriberError::engine) when the asset
    // request, the download or the analyzer's start fails.
    QCoro::Task<std::expected<void, TranscriberError>> start(QString language,
                                                             QStringList hotwords) override;
    void feed(const std::shared_ptr<const PcmBuffer>& buffer,
              std::span<const float> samples) override;
    // Lets the analyzer finish the fed audio for at most 4 s on the clock, then cancels it;
    // finishes the event stream in every case. Called while finish() waits, it cancels the
    // analyzer at once and returns when that finish() has ended the stream.
    QCoro::Task<> stop() override;
    // At the end of a file: waits, however long the analyzer takes, until it has answered for
    // everything fed and its results have become events, then finishes the event stream.
    QCoro::Task<> finish() override;

private:
    struct ResultsTask {
        std::shared_ptr<CancellationToken> cancelled;
        pelnor::Future<void> done;
    };

    // An ending under way: whether it has a bound, what wins its race (true: the analyzer
    // finished), and its end.
    struct Ending {
        bool bounded = false;
        pelnor::Promise<bool> inTime;
        pelnor::Promise<void> ended;
    };

    // Finishes the input and lets the analyzer finish it within `bound` (none: no bound).
    QCoro::Task<> end(std::optional<std::chrono::seconds> bound);

    static pelnor::Task<void> resultsLoop(std::shared_ptr<TranscriptionResultStream> results,
                                          std::shared_ptr<TranscriptEventStream> sink,
                                          std::shared_ptr<CancellationToken> cancelled);

    const std::shared_ptr<SpeechAnalyzerPlatform> platform_;
    const std::shared_ptr<pelnor::Clock> clock_;
    const std::shared_ptr<TranscriptEventStream> emit_ = std::make_shared<TranscriptEventStream>();

    // Main thread only.
    std::shared_ptr<SpeechAnalyzer> analyzer_;
    std::shared_ptr<SpeechTranscriber> transcriber_;
    std::optional<ResultsTask> resultsTask_;
    std::optional<Ending> ending_;

    std::mutex lock_;
    std::shared_ptr<AnalyzerInputStream> input_;
    std::shared_ptr<AudioConverter> converter_;
    std::optional<AnalyzerAudioFormat> analyzerFormat_;
};

} // namespace corvela
