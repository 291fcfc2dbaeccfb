#pragma once

#include "settings/Settings.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace corvela {

// The language in which notes, answers, titles and digests are written, chosen from ten,
// and the translation target that a new installation starts with. Settled once per
// installation (the setting "defaultLanguage"), afterwards changed only by the user.
//
// The table is built once; everything may be called from any thread.
class DefaultLanguage {
public:
    struct Choice {
        QString code;      // the value of "defaultLanguage"
        QString name;      // in its own script, for the settings form
        QString target;    // the default translation target
        QString modelName; // the language as language models are told to write it

        bool operator==(const Choice&) const = default;
    };

    static const QList<Choice>& choices();
    // The row with exactly this code; the "en" row when none has it.
    static const Choice& choice(const QString& code);
    // The stored "defaultLanguage" read through choice(): outside the table it reads "en".
    static QString currentCode(const Settings& settings);

    // When "defaultLanguage" holds no text, chooses one from what the installation stored and
    // the user's preferred languages, stores it and logs "[languages] default language
    // settled: ...". Runs at every launch, before any default is registered.
    static void settle(Settings& settings, const QStringList& preferredLanguages);

    // An installation that stored any of its older settings keeps writing in the language
    // it translated into; a new one follows the preferred languages.
    static QString initialCode(const QVariantMap& stored, const QStringList& preferredLanguages);
    // The first preferred language of the table ("zh" and "yue" resolved by script and
    // region); "en" when none is.
    static QString preferredCode(const QStringList& identifiers);

    // The desktop's preferred languages in its order ($LANGUAGE, then the locale).
    static QStringList systemPreferredLanguages();
};

} // namespace corvela
