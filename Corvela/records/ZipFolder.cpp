#include "records/ZipFolder.h"

#include "records/ExportFolder.h"
#include "records/ZipFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace corvela {

std::expected<QString, QString> zipFolder(const QString& folder, const QString& name,
                                          const QDateTime& modified) {
    // The name becomes a file name inside the export folder and must not lead out of it.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QChar(0))) {
        return std::unexpected(QStringLiteral("not a valid archive name: ") + name);
    }
    const QFileInfo root(folder);
    if (!root.isDir()) {
        return std::unexpected(folder + QStringLiteral(": not a folder"));
    }
    const QDir base(root.absoluteFilePath());
    const QString top = root.fileName().isEmpty() ? name : root.fileName();
    std::vector<std::pair<QString, QString>> files;
    QDirIterator it(base.path(),
                    QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Links are filtered out and never descended into, so the walk stays in the folder.
        QString path = it.next();
        files.emplace_back(top + QLatin1Char('/') + base.relativeFilePath(path), path);
    }
    std::ranges::sort(files);
    auto exportFolder = ExportFolder::create();
    if (!exportFolder) {
        return std::unexpected(exportFolder.error());
    }
    const QString archive = *exportFolder + QLatin1Char('/') + name + QStringLiteral(".zip");
    if (auto written = ZipFile::write(files, archive, modified); !written) {
        QDir().rmdir(*exportFolder);
        return std::unexpected(written.error().message());
    }
    return archive;
}

} // namespace corvela
