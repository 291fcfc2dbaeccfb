/*
 * Tells whether a stored file's bytes still make sense to their reader and, if not, has the core
 * rename the file out of the way so that a new one can be written.
 */
#include "settings/UnreadableFile.h"

#include "runtime/FileMoves.h"

#include <QFile>

namespace corvela {

std::optional<QString> UnreadableFile::setAside(const QString& path) {
    const auto aside = pelnor::set_aside_unreadable(QFile::encodeName(path).toStdString());
    if (!aside) {
        return std::nullopt;
    }
    return QFile::decodeName(aside->c_str());
}

bool UnreadableFile::keepBeforeWriting(const QString& path,
                                       const std::function<bool(const QByteArray&)>& decodes,
                                       const std::function<void(const QString& aside)>& kept) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    // Emptiness is tested first, so `decodes` is not called for an empty file.
    if (bytes.isEmpty() || decodes(bytes)) {
        return true;
    }
    const auto aside = setAside(path);
    if (aside) {
        kept(*aside);
    }
    return aside.has_value();
}

} // namespace corvela
