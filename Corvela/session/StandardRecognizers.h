#pragma once

#include "platform/classicspeech/ClassicSpeechEngine.h"
#include "platform/speechanalyzer/SpeechAnalyzerPlatform.h"
#include "runtime/Clock.h"
#include "runtime/LogSink.h"
#include "session/RecognizerFactory.h"

#include <functional>
#include <memory>

namespace corvela {

class Settings;

// The application's recognizers: whisper.cpp as the speech analyzer, PocketSphinx as the
// classic recognizer, the core's local recognizer as the precise one. The classic
// recognizer's switches ("logPartials", "classicNativeFormat", "legacySpeechServer") are
// read from the settings when it is made. Main thread.
class StandardRecognizers final : public RecognizerFactory {
public:
    StandardRecognizers(std::shared_ptr<SpeechAnalyzerPlatform> speechAnalyzer,
                        std::shared_ptr<ClassicSpeechEngine> classicEngine,
                        std::shared_ptr<Settings> settings, std::shared_ptr<pelnor::Clock> clock,
                        pelnor::LogSink log);

    std::shared_ptr<Transcriber> speechAnalyzer() override;
    bool speechAnalyzerSupports(const QString& language) override;
    bool speechAnalyzerInstalled(const QString& language) override;
    std::shared_ptr<Transcriber> classic() override;
    std::shared_ptr<Transcriber> precise(pelnor::LocalAsrConfig config) override;

private:
    std::shared_ptr<SpeechAnalyzerPlatform> speechAnalyzer_;
    std::shared_ptr<ClassicSpeechEngine> classicEngine_;
    std::shared_ptr<Settings> settings_;
    std::shared_ptr<pelnor::Clock> clock_;
    pelnor::LogSink log_;
};

} // namespace corvela
