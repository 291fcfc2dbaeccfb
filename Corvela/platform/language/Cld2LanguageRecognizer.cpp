#include "platform/language/Cld2LanguageRecognizer.h"

#include <cld2/public/compact_lang_det.h>

namespace corvela {

std::optional<QString> Cld2LanguageRecognizer::dominantLanguage(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    bool reliable = false;
    const CLD2::Language language =
        CLD2::DetectLanguage(utf8.constData(), static_cast<int>(utf8.size()), true, &reliable);
    if (language == CLD2::UNKNOWN_LANGUAGE) {
        return std::nullopt;
    }
    return QString::fromLatin1(CLD2::LanguageCode(language));
}

} // namespace corvela
