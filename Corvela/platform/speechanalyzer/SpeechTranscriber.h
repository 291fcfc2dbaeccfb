#pragma once

#include "platform/speechanalyzer/TranscriptionResultStream.h"

#include <QString>

#include <memory>

namespace corvela {

// The transcription module of an analyzer session, for one locale. Made by
// SpeechAnalyzerPlatform::makeTranscriber; its results flow while the analyzer runs and end
// when the analyzer finishes or is cancelled. Any thread.
class SpeechTranscriber {
public:
    struct Options {
        // Report volatile results while an utterance is still being heard.
        bool volatileResults = false;
        // Give each run of a result the audio time range it came from.
        bool audioTimeRange = false;

        bool operator==(const Options&) const = default;
    };

    virtual ~SpeechTranscriber() = default;

    [[nodiscard]] virtual QString locale() const = 0;
    [[nodiscard]] virtual Options options() const = 0;
    [[nodiscard]] virtual std::shared_ptr<TranscriptionResultStream> results() const = 0;
};

} // namespace corvela
