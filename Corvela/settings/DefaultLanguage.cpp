/*
 * Settles one language code per installation and maps codes to the rows of a fixed table. settle()
 * stores a code only when none is stored yet; initialCode() picks it from older settings or,
 * without those, through preferredCode(). Readers then go through currentCode(), where choice()
 * guards them against a stored value outside the table.
 */
#include "settings/DefaultLanguage.h"

#include "languages/L10n.h"
#include "languages/LanguageCatalog.h"
#include "settings/AppLog.h"

#include <QLocale>
#include <QRegularExpression>

#include <unicode/locid.h>

namespace corvela {
namespace {

const QString kKey = QStringLiteral("defaultLanguage");

// Fills in the likely script and region, so that a tag shows its script: "zh-TW" becomes
// "zh-Hant-TW". ICU joins the parts with "_", hence the replacement. If ICU fails, the identifier
// comes back unchanged.
QString maximal(const QString& identifier) {
    icu::Locale locale(identifier.toUtf8().constData());
    UErrorCode status = U_ZERO_ERROR;
    locale.addLikelySubtags(status);
    if (U_FAILURE(status)) {
        return identifier;
    }
    return QString::fromUtf8(locale.getName()).replace(u'_', u'-');
}

} // namespace

const QList<DefaultLanguage::Choice>& DefaultLanguage::choices() {
    static const QList<Choice> table = {
        {"zh", QStringLiteral("简体中文"), "zh-Hans", "Simplified Chinese"},
        {"zh-Hant", QStringLiteral("繁體中文"), "zh-Hant", "Traditional Chinese"},
        {"zh-HK", QStringLiteral("粵語（香港繁體）"), "zh-HK",
         LanguageCatalog::modelLanguageName(QStringLiteral("zh-HK"))},
        {"en", "English", "en", "English"},
        {"ja", QStringLiteral("日本語"), "ja", "Japanese"},
        {"ko", QStringLiteral("한국어"), "ko", "Korean"},
        {"de", "Deutsch", "de", "German"},
        {"fr", QStringLiteral("Français"), "fr", "French"},
        {"ru", QStringLiteral("Русский"), "ru", "Russian"},
        {"es", QStringLiteral("Español"), "es", "Spanish"},
    };
    return table;
}

const DefaultLanguage::Choice& DefaultLanguage::choice(const QString& code) {
    for (const Choice& row : choices()) {
        if (row.code == code) {
            return row;
        }
    }
    // Index 3 is the "en" row, so inserting or moving a row above it in the table changes this
    // fallback.
    return choices()[3];
}

QString DefaultLanguage::currentCode(const Settings& settings) {
    return choice(settings.string(kKey, QStringLiteral("en"))).code;
}

void DefaultLanguage::settle(Settings& settings, const QStringList& preferredLanguages) {
    if (settings.text(kKey)) {
        return;
    }
    // Read before the new code is stored, so that the count in the log line covers only the
    // earlier settings.
    const QVariantMap stored = settings.storedValues();
    const QString code = initialCode(stored, preferredLanguages);
    settings.setValue(kKey, code);
    appLog(QStringLiteral("I"), QStringLiteral("[languages] default language settled: %1 (%2 "
                                               "stored settings)")
                                    .arg(code)
                                    .arg(stored.size()));
}

QString DefaultLanguage::initialCode(const QVariantMap& stored,
                                     const QStringList& preferredLanguages) {
    static const QStringList earlierKeys = {"targetLanguage",   "engine",          "language",
                                            "lastProject",      "kbTargetProject", "apiProvider",
                                            "completedSessions"};
    for (const QString& key : earlierKeys) {
        // The presence of a single key is enough, whatever its value. With only "engine" stored
        // there is no text target, so "zh-Hans" is used and the preferred languages are not
        // consulted.
        if (stored.contains(key)) {
            const QVariant target = stored.value(QStringLiteral("targetLanguage"));
            return L10n::interfaceLanguage(target.typeId() == QMetaType::QString
                                               ? target.toString()
                                               : QStringLiteral("zh-Hans"));
        }
    }
    return preferredCode(preferredLanguages);
}

QString DefaultLanguage::preferredCode(const QStringList& identifiers) {
    for (const QString& identifier : identifiers) {
        // Keeps what stands before the first "-" or "_": "pt-BR" gives "pt", which no row has, so
        // the loop moves on to the next identifier.
        const QString code =
            identifier.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0).toLower();
        if (code.isEmpty()) {
            continue;
        }
        // The bare code cannot tell the Chinese rows apart, so the whole identifier is resolved
        // instead.
        if (code == u"zh" || code == u"yue") {
            return L10n::interfaceLanguage(maximal(identifier));
        }
        for (const Choice& row : choices()) {
            if (row.code == code) {
                return code;
            }
        }
    }
    return QStringLiteral("en");
}

QStringList DefaultLanguage::systemPreferredLanguages() {
    return QLocale::system().uiLanguages(QLocale::TagSeparator::Dash);
}

} // namespace corvela
