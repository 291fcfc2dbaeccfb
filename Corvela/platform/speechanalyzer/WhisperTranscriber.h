#pragma once

#include "platform/speechanalyzer/SpeechTranscriber.h"

namespace corvela {

// The transcription module on whisper: its locale, options and results; the analyzer does
// the work. Any thread.
class WhisperTranscriber final : public SpeechTranscriber {
public:
    WhisperTranscriber(QString locale, Options options)
        : locale_(std::move(locale)), options_(options) {}

    QString locale() const override { return locale_; }
    Options options() const override { return options_; }
    std::shared_ptr<TranscriptionResultStream> results() const override { return results_; }

private:
    const QString locale_;
    const Options options_;
    const std::shared_ptr<TranscriptionResultStream> results_ =
        std::make_shared<TranscriptionResultStream>();
};

} // namespace corvela
