#pragma once

#include "platform/speechanalyzer/AssetInstallationRequest.h"
#include "platform/speechanalyzer/SpeechAnalyzer.h"
#include "platform/speechanalyzer/SpeechTranscriber.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace corvela {

// The platform's speech analyzer: whisper.cpp with a model of the model store on Linux
// (WhisperSpeechPlatform), a scripted one in tests (FakeSpeechAnalyzerPlatform). Any thread.
class SpeechAnalyzerPlatform {
public:
    virtual ~SpeechAnalyzerPlatform() = default;

    // Locale identifiers the transcriber can be made for, and those whose assets are on the
    // device; either may name only a language ("en").
    [[nodiscard]] virtual QStringList supportedLocales() = 0;
    [[nodiscard]] virtual QStringList installedLocales() = 0;

    [[nodiscard]] virtual std::shared_ptr<SpeechTranscriber>
    makeTranscriber(const QString& locale, SpeechTranscriber::Options options) = 0;

    // What must be installed before the transcriber can run: none when its assets are there;
    // fails when they cannot be had (an unsupported locale, say).
    [[nodiscard]] virtual pelnor::Future<std::shared_ptr<AssetInstallationRequest>, QString>
    assetInstallationRequest(std::shared_ptr<SpeechTranscriber> transcriber) = 0;

    // A session whose only module is `transcriber`.
    [[nodiscard]] virtual std::shared_ptr<SpeechAnalyzer>
    makeAnalyzer(std::shared_ptr<SpeechTranscriber> transcriber) = 0;
};

} // namespace corvela
