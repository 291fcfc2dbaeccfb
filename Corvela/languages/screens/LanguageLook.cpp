/*
 * Turns a language code into a flag URL in three checks, each of which ends in an empty string on
 * failure.
 */
#include "languages/screens/LanguageLook.h"

#include "languages/LanguageCatalog.h"

#include <QFile>

namespace corvela {

QString LanguageLook::flagSourceOf(const QString& code) {
    const std::optional<QString> region = LanguageCatalog::flagRegion(code);
    if (!region) {
        return {};
    }
    const QString lower = region->toLower();
    if (!LanguageCatalog::flagCodes().contains(lower)) {
        return {};
    }
    const QString path = QStringLiteral(":/flags/flag-%1.png").arg(lower);
    // QFile needs the ":/" form, while QML needs "qrc:/", so the prefix is added after the check.
    return QFile::exists(path) ? QStringLiteral("qrc") + path : QString();
}

} // namespace corvela
