/*
 * Picks a recognizer language by searching the given list in order, first for an exact code or a
 * shared language and then, for some languages, in a small fixed table. All searches go through
 * firstWhere, which returns the code of the first entry its test accepts. The script and region
 * cases of Chinese are settled before the general lookup, because their order of preference is not
 * the list's.
 */
#include "languages/SpeechLanguage.h"

#include <QHash>

namespace corvela {
namespace {

std::optional<QString> firstWhere(const QList<LanguageCatalog::Entry>& list, auto&& accept) {
    for (const auto& entry : list) {
        if (accept(entry.code)) {
            return entry.code;
        }
    }
    return std::nullopt;
}

std::optional<QString> firstOfLanguage(const QList<LanguageCatalog::Entry>& list,
                                       const QString& language) {
    return firstWhere(list, [&](const QString& code) {
        const QString own = LanguageCatalog::language(code);
        // An entry whose code yields no language is passed over, so an empty `language` matches
        // nothing.
        return !own.isEmpty() && own == language;
    });
}

std::optional<QString> firstEqual(const QList<LanguageCatalog::Entry>& list,
                                  const QString& wanted) {
    return firstWhere(list, [&](const QString& code) { return code == wanted; });
}

} // namespace

QString SpeechLanguage::defaultSpeechLanguage(const QString& localeCode,
                                              const QList<LanguageCatalog::Entry>& list) {
    QString language = LanguageCatalog::language(localeCode);
    if (language.isEmpty()) {
        language = QStringLiteral("en");
    }
    if (auto found = firstOfLanguage(list, language)) {
        return *found;
    }
    static const QHash<QString, QString> fixed = {
        {"zh", "zh-CN"}, {"ja", "ja-JP"}, {"ko", "ko-KR"}, {"fr", "fr-FR"}, {"es", "es-ES"}};
    // The fixed code is returned without a look at the list, so the result need not be one of its
    // entries.
    return fixed.value(language, QStringLiteral("en-US"));
}

std::optional<QString>
SpeechLanguage::recognizerLanguage(const QString& code, const QList<LanguageCatalog::Entry>& list) {
    if (code == u"zh-Hant") {
        if (auto taiwan = firstEqual(list, QStringLiteral("zh-TW"))) {
            return taiwan;
        }
        // With neither entry present the answer is none; zh-CN is not tried for traditional
        // script.
        return firstEqual(list, QStringLiteral("zh-HK"));
    }
    if (code == u"zh-HK" || LanguageCatalog::isCantonese(code)) {
        // This returns even when nothing is found, so a Cantonese code does not fall through to
        // another zh entry.
        return firstWhere(list, [](const QString& c) { return LanguageCatalog::isCantonese(c); });
    }
    if (code == u"zh-Hans" || code == u"zh") {
        if (auto mainland = firstEqual(list, QStringLiteral("zh-CN"))) {
            return mainland;
        }
        return firstOfLanguage(list, QStringLiteral("zh"));
    }
    QString language = LanguageCatalog::language(code);
    if (language.isEmpty()) {
        // A code that names no language is looked up as it stands.
        language = code;
    }
    if (auto found = firstOfLanguage(list, language)) {
        return found;
    }
    static const QHash<QString, QString> fixed = {{"en", "en-US"}, {"ja", "ja-JP"}, {"ko", "ko-KR"},
                                                  {"de", "de-DE"}, {"fr", "fr-FR"}, {"es", "es-ES"},
                                                  {"ru", "ru-RU"}};
    // As above, a code from this table may be absent from the list: German without a German entry
    // still gives "de-DE".
    if (auto it = fixed.constFind(language); it != fixed.constEnd()) {
        return *it;
    }
    return std::nullopt;
}

} // namespace corvela
