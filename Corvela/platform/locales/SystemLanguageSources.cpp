#include "platform/locales/SystemLanguageSources.h"

#include "runtime/EngineLibrary.h"

#include <QDir>

#include <whisper.h>

#include <utility>

namespace corvela {

SystemLanguageSources::SystemLanguageSources(std::shared_ptr<OnDeviceTranslation> translation,
                                             QString pocketsphinxModels)
    : translation_(std::move(translation)), pocketsphinxModels_(std::move(pocketsphinxModels)) {}

QCoro::Task<QStringList> SystemLanguageSources::speechAnalyzerLocales() {
    QStringList languages;
    // Without whisper.cpp the speech analyzer recognizes nothing.
    if (pelnor::EngineLibrary::open(PELNOR_WHISPER_LIBRARY)) {
        co_return languages;
    }
    for (int id = 0; id <= whisper_lang_max_id(); ++id) {
        if (const char* code = whisper_lang_str(id)) {
            languages << QString::fromLatin1(code);
        }
    }
    co_return languages;
}

QCoro::Task<QStringList> SystemLanguageSources::classicRecognizerLocales() {
    // Model folders are named like "en-us"; the region is written in capitals.
    QStringList locales;
    for (const QString& name :
         QDir(pocketsphinxModels_).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QStringList parts = name.split(u'-');
        locales << (parts.size() == 2 ? parts[0] + u'-' + parts[1].toUpper() : name);
    }
    co_return locales;
}

QCoro::Task<QStringList> SystemLanguageSources::translationLanguages() {
    if (!translation_) {
        co_return QStringList{};
    }
    co_return co_await translation_->supportedLanguages();
}

QCoro::Task<QStringList> SystemLanguageSources::onDeviceModelLanguages() {
    co_return QStringList{};
}

} // namespace corvela
