#pragma once

#include "asr/LocalAsrConfig.h"
#include "recognition/Transcriber.h"

#include <memory>

namespace corvela {

// Makes the live recognizers: the platform edge of recognition. The application's factory
// makes the real ones (StandardRecognizers); tests hand in recognizers that play a script.
// Each call makes a new, unstarted recognizer. Main thread.
class RecognizerFactory {
public:
    virtual ~RecognizerFactory() = default;

    // The current speech analyzer's recognizer (RecognizerEngine::whisper).
    [[nodiscard]] virtual std::shared_ptr<Transcriber> speechAnalyzer() = 0;
    // Whether the speech analyzer can recognize `language` (empty: the user's locale): its
    // model is in place or can really be fetched.
    [[nodiscard]] virtual bool speechAnalyzerSupports(const QString& language) = 0;
    // Whether the speech analyzer's model for `language` is on this machine, so that it
    // starts without a download.
    [[nodiscard]] virtual bool speechAnalyzerInstalled(const QString& language) = 0;
    // The classic recognizer, which runs without a download.
    [[nodiscard]] virtual std::shared_ptr<Transcriber> classic() = 0;
    // The precise local recognizer (RecognizerEngine::precise) with its model and settings.
    [[nodiscard]] virtual std::shared_ptr<Transcriber> precise(pelnor::LocalAsrConfig config) = 0;
};

} // namespace corvela
