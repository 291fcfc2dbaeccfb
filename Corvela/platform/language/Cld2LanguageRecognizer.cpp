/*
 * The text goes to the detector as UTF-8 bytes, and its null answer becomes an empty optional.
 */
#include "platform/language/Cld2LanguageRecognizer.h"

#include "platform/language/cld2/pelnor_cld2.h"
#include "runtime/EngineLibrary.h"

namespace corvela {

std::optional<QString> Cld2LanguageRecognizer::dominantLanguage(const QString& text) {
    // A detector that cannot be loaded sees no language.
    if (pelnor::EngineLibrary::open(PELNOR_CLD2_LIBRARY)) {
        return std::nullopt;
    }
    // Kept in a local so the pointer stays valid during the call; the length counts bytes, not
    // characters.
    const QByteArray utf8 = text.toUtf8();
    const char* code =
        pelnor_cld2_dominant_language(utf8.constData(), static_cast<int>(utf8.size()));
    if (!code) {
        return std::nullopt;
    }
    return QString::fromLatin1(code);
}

} // namespace corvela
