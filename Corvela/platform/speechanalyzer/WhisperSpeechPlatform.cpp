#include "platform/speechanalyzer/WhisperSpeechPlatform.h"

#include "platform/speechanalyzer/WhisperAssetRequest.h"
#include "platform/speechanalyzer/WhisperTranscriber.h"

#include "hub/http/ModelRegistry.h"

#include <QUrl>

#include <iterator>

namespace corvela {
namespace {

// Whether the model hub's address can be reached at all: one under the reserved ".invalid"
// domain never resolves (it is how an installation without downloads says so).
bool hubAddressUsable() {
    const QUrl address(QString::fromStdString(pelnor::speech::ModelRegistry::baseURL()));
    const QString host = address.host().toLower();
    return address.isValid() && !host.isEmpty() && host != u"invalid" &&
           !host.endsWith(u".invalid");
}

} // namespace

WhisperSpeechPlatform::WhisperSpeechPlatform(WhisperModelFile model,
                                             WhisperAnalyzer::Settings settings)
    : model_(std::move(model)), settings_(settings) {}

QStringList WhisperSpeechPlatform::languages() {
    // whisper.cpp's languages by their ids (whisper_lang_str), written out so that the lists
    // of languages shown at start do not load the engine; a test holds them to the library's.
    static const char* const kCodes[] = {
        "en", "zh", "de", "es",  "ru", "ko", "fr", "ja", "pt", "tr",  "pl", "ca", "nl", "ar", "sv",
        "it", "id", "hi", "fi",  "vi", "he", "uk", "el", "ms", "cs",  "ro", "da", "hu", "ta", "no",
        "th", "ur", "hr", "bg",  "lt", "la", "mi", "ml", "cy", "sk",  "te", "fa", "lv", "bn", "sr",
        "az", "sl", "kn", "et",  "mk", "br", "eu", "is", "hy", "ne",  "mn", "bs", "kk", "sq", "sw",
        "gl", "mr", "pa", "si",  "km", "sn", "yo", "so", "af", "oc",  "ka", "be", "tg", "sd", "gu",
        "am", "yi", "lo", "uz",  "fo", "ht", "ps", "tk", "nn", "mt",  "sa", "lb", "my", "bo", "tl",
        "mg", "as", "tt", "haw", "ln", "ha", "ba", "jw", "su", "yue",
    };
    QStringList codes;
    codes.reserve(std::size(kCodes));
    for (const char* code : kCodes) {
        codes.append(QString::fromLatin1(code));
    }
    return codes;
}

QStringList WhisperSpeechPlatform::supportedLocales() {
    // A model that is neither here nor to be had supports nothing: the recognizer's choice
    // then falls to the classic recognizer instead of one that would never start.
    if (!model_.present() && !hubAddressUsable()) {
        return {};
    }
    return modelLanguages();
}

QStringList WhisperSpeechPlatform::modelLanguages() const {
    return model_.multilingual ? languages().mid(0, model_.languageCount)
                               : QStringList{QStringLiteral("en")};
}

QStringList WhisperSpeechPlatform::installedLocales() {
    return model_.present() ? modelLanguages() : QStringList();
}

std::shared_ptr<SpeechTranscriber>
WhisperSpeechPlatform::makeTranscriber(const QString& locale, SpeechTranscriber::Options options) {
    return std::make_shared<WhisperTranscriber>(locale, options);
}

pelnor::Future<std::shared_ptr<AssetInstallationRequest>, QString>
WhisperSpeechPlatform::assetInstallationRequest(std::shared_ptr<SpeechTranscriber> transcriber) {
    using Answer = pelnor::Future<std::shared_ptr<AssetInstallationRequest>, QString>;
    const QString locale = transcriber->locale();
    const QString language = QString(locale).replace(u'_', u'-').section(u'-', 0, 0).toLower();
    if (!modelLanguages().contains(language)) {
        return Answer::ready_with(std::unexpected(
            QStringLiteral("Whisper 不支持这种语言 / Whisper does not support the language: ") +
            locale));
    }
    if (model_.present()) {
        return Answer::ready_with(nullptr);
    }
    return Answer::ready_with(std::make_shared<WhisperAssetRequest>(model_));
}

std::shared_ptr<SpeechAnalyzer>
WhisperSpeechPlatform::makeAnalyzer(std::shared_ptr<SpeechTranscriber> transcriber) {
    return std::make_shared<WhisperAnalyzer>(
        model_.path(), std::static_pointer_cast<WhisperTranscriber>(transcriber), settings_);
}

} // namespace corvela
