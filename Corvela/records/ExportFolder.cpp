/*
 * Makes one fresh directory per call and hands back its path, or a message that begins with the
 * path that failed.
 */
#include "records/ExportFolder.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace corvela {

std::expected<QString, QString> ExportFolder::create() {
    const QString temp = QDir::tempPath();
    // mkpath() also succeeds when the directory is already there, so this fails only if it is
    // missing and cannot be made.
    if (!QDir().mkpath(temp)) {
        return std::unexpected(temp + QStringLiteral(": cannot be created"));
    }
    const QString path = temp + QStringLiteral("/export-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0) {
        return std::unexpected(path + QStringLiteral(": ") +
                               QString::fromLocal8Bit(std::strerror(errno)));
    }
    return path;
}

} // namespace corvela
