/*
 * Returns the first licence file that opens, decoded as UTF-8, or a fixed text.
 */
#include "settings/LicensesDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace corvela {

QString LicensesDocument::licensesText(const QString& programFolder) {
    const QString folder =
        programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
    // For the folder /usr/libexec/pelnor the last path becomes /usr/share/pelnor/THIRD_PARTY.md.
    for (const QString& path :
         {folder + QStringLiteral("/THIRD_PARTY.md"),
          QDir::cleanPath(folder + QStringLiteral("/../share/pelnor/THIRD_PARTY.md")),
          // Installed: the program is in libexec/pelnor, beside the launcher's bin.
          QDir::cleanPath(folder + QStringLiteral("/../../share/pelnor/THIRD_PARTY.md"))}) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(file.readAll());
        if (utf8.hasError()) {
            // A file that opens but is not valid UTF-8 ends the search; the remaining paths are
            // not tried.
            break;
        }
        return text;
    }
    return QStringLiteral("THIRD_PARTY.md missing");
}

} // namespace corvela
