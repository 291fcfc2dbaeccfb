/*
 * Each engine is asked afresh on every call and nothing is cached, so a model folder added later
 * shows up in the next answer.
 */
#include "platform/locales/SystemLanguageSources.h"

#include "platform/speechanalyzer/WhisperSpeechPlatform.h"

#include <QDir>

#include <utility>

namespace corvela {

SystemLanguageSources::SystemLanguageSources(std::shared_ptr<OnDeviceTranslation> translation,
                                             QString pocketsphinxModels)
    : translation_(std::move(translation)), pocketsphinxModels_(std::move(pocketsphinxModels)) {}

QCoro::Task<QStringList> SystemLanguageSources::speechAnalyzerLocales() {
    co_return WhisperSpeechPlatform::languages();
}

QCoro::Task<QStringList> SystemLanguageSources::classicRecognizerLocales() {
    // Model folders are named like "en-us"; the region is written in capitals.
    QStringList locales;
    // A folder that is missing or empty yields no entries, and so an empty list.
    for (const QString& name :
         QDir(pocketsphinxModels_).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QStringList parts = name.split(u'-');
        // "en-us" splits into two parts and becomes "en-US"; a name with one part or with three,
        // such as "de", is passed on unchanged.
        locales << (parts.size() == 2 ? parts[0] + u'-' + parts[1].toUpper() : name);
    }
    co_return locales;
}

QCoro::Task<QStringList> SystemLanguageSources::translationLanguages() {
    // A null translation engine is allowed and offers no languages.
    if (!translation_) {
        co_return QStringList{};
    }
    co_return co_await translation_->supportedLanguages();
}

QCoro::Task<QStringList> SystemLanguageSources::onDeviceModelLanguages() {
    co_return QStringList{};
}

} // namespace corvela
