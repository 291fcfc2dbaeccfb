#pragma once

#include "platform/speechanalyzer/SpeechAnalyzer.h"
#include "platform/speechanalyzer/WhisperTranscriber.h"

#include <filesystem>
#include <memory>

namespace corvela {

// The analyzer on whisper.cpp. start() loads the model on the runtime's blocking pool and
// then runs one thread of its own ("pelnor-whisper") that reads the input, cuts it into
// utterances by energy (pelnor::AsrSegmenter) and decodes them:
//   - while an utterance grows, every partialSeconds of new audio, the utterance so far
//     becomes a volatile result (when the module asked for volatile results);
//   - when 0.6 s of silence ends it, or it reaches 25 s, the utterance becomes a final result.
// A result has one run per whisper segment; with audio time ranges the runs carry the
// segment's times in seconds from the first sample of the input. Audio is taken as 16 kHz
// mono, the format it asks for. When the model cannot be loaded, start() fails; when a
// decode fails, the results end with that failure and the rest of the input is dropped.
//
// Any thread. Destroying the analyzer cancels a running session and waits for its thread.
class WhisperAnalyzer final : public SpeechAnalyzer {
public:
    struct Settings {
        // Decoding threads; 0 picks up to 4 of the machine's processors.
        int threads = 0;
        double partialSeconds = 1.0;
    };

    WhisperAnalyzer(std::filesystem::path model, std::shared_ptr<WhisperTranscriber> transcriber,
                    Settings settings);
    ~WhisperAnalyzer() override;
    WhisperAnalyzer(const WhisperAnalyzer&) = delete;
    WhisperAnalyzer& operator=(const WhisperAnalyzer&) = delete;

    // The hot words become the decoder's prompt.
    pelnor::Future<void, QString> setContext(QStringList contextualStrings) override;
    // 16 kHz mono.
    pelnor::Future<std::optional<AnalyzerAudioFormat>, QString> bestAvailableAudioFormat() override;
    pelnor::Future<void, QString> start(std::shared_ptr<AnalyzerInputStream> input) override;
    pelnor::Future<void, QString> finalizeAndFinishThroughEndOfInput() override;
    pelnor::Future<void, QString> cancelAndFinishNow() override;

private:
    struct Session;
    std::shared_ptr<Session> session_;
};

} // namespace corvela
