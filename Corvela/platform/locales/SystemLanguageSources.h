#pragma once

#include "platform/locales/LanguageSources.h"
#include "platform/translation/OnDeviceTranslation.h"

#include <memory>

namespace corvela {

// The languages of this machine's engines: whisper.cpp's languages for the current
// recognizer, the installed PocketSphinx models for the classic one, the installed pairs of
// on-device translation, and none for the on-device language model (a local GGUF model
// declares no languages, so the catalog's defaults stand in).
class SystemLanguageSources final : public LanguageSources {
public:
    // `pocketsphinxModels` is the folder of PocketSphinx's language models.
    SystemLanguageSources(
        std::shared_ptr<OnDeviceTranslation> translation,
        QString pocketsphinxModels = QStringLiteral("/usr/share/pocketsphinx/model"));

    QCoro::Task<QStringList> speechAnalyzerLocales() override;
    QCoro::Task<QStringList> classicRecognizerLocales() override;
    QCoro::Task<QStringList> translationLanguages() override;
    QCoro::Task<QStringList> onDeviceModelLanguages() override;

private:
    std::shared_ptr<OnDeviceTranslation> translation_;
    QString pocketsphinxModels_;
};

} // namespace corvela
