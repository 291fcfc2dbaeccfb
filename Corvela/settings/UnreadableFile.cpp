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

} // namespace corvela
