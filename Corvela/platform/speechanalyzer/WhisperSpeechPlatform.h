#pragma once

#include "platform/speechanalyzer/SpeechAnalyzerPlatform.h"
#include "platform/speechanalyzer/WhisperAnalyzer.h"
#include "platform/speechanalyzer/WhisperModelFile.h"

namespace corvela {

// The speech analyzer on whisper.cpp. Its locales are the model's languages among whisper's
// ("en", "zh", …; English alone for an English-only model) while the model file is in the
// model store or the model hub has a usable address, none otherwise; they are installed while
// the model file is there; the asset request downloads it through the model hub. Any thread.
class WhisperSpeechPlatform final : public SpeechAnalyzerPlatform {
public:
    explicit WhisperSpeechPlatform(WhisperModelFile model = {},
                                   WhisperAnalyzer::Settings settings = {});

    QStringList supportedLocales() override;
    QStringList installedLocales() override;
    std::shared_ptr<SpeechTranscriber> makeTranscriber(const QString& locale,
                                                       SpeechTranscriber::Options options) override;
    // Fails for a locale whose language whisper does not know.
    pelnor::Future<std::shared_ptr<AssetInstallationRequest>, QString>
    assetInstallationRequest(std::shared_ptr<SpeechTranscriber> transcriber) override;
    std::shared_ptr<SpeechAnalyzer>
    makeAnalyzer(std::shared_ptr<SpeechTranscriber> transcriber) override;

    // Every language whisper knows, in its own order, without loading whisper.cpp.
    [[nodiscard]] static QStringList languages();

private:
    // The languages the model knows, whether or not it can be had.
    [[nodiscard]] QStringList modelLanguages() const;

    const WhisperModelFile model_;
    const WhisperAnalyzer::Settings settings_;
};

} // namespace corvela
