#include "settings/UnreadableFile.h"

#include <QFile>
#include <QFileInfo>

namespace corvela {

std::optional<QString> UnreadableFile::setAside(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    QString aside = path + QStringLiteral(".unreadable");
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n) {
        aside = path + QStringLiteral(".unreadable-") + QString::number(n);
    }
    if (!QFile::rename(path, aside)) {
        return std::nullopt;
    }
    return aside;
}

} // namespace corvela
