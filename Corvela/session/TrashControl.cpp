/*
 * Moves deleted files into time-stamped folders under ".trash" and lists what is there. The
 * folders are the only record: an entry's name gives the deletion time, and the path inside it
 * gives the project and the file. moveToTrash() changes the disk alone, so the published list
 * follows only at the next loadTrash(), which also removes what has expired.
 */
#include "session/TrashControl.h"

#include "records/RecordFiles.h"
#include "session/Services.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <expected>

namespace corvela {

namespace {

constexpr auto kTrash = QLatin1StringView(".trash");

// A path inside a project: relative, every component a valid name.
std::expected<QString, QString> checkedInnerPath(const QString& file) {
    // split() keeps empty parts, so "a//b" puts "a", "" and "b" to the name check.
    const QStringList parts = file.split(u'/');
    for (const QString& part : parts) {
        if (const auto checked = RecordFiles::checkedName(part); !checked) {
            return std::unexpected(checked.error());
        }
    }
    return file;
}

QString invalid(const QString& name) {
    return QStringLiteral("invalid file name / 文件名无效: ") + name;
}

bool isEntryName(const QString& entry) {
    static const QRegularExpression form(QStringLiteral("^\\d+-[A-Za-z0-9]+$"));
    return form.match(entry).hasMatch();
}

} // namespace

TrashControl::TrashControl(Services& services, std::function<QString()> root, QObject* parent)
    : QObject(parent), services_(services), root_(std::move(root)) {}

QString TrashControl::newEntryName() const {
    // At 86400 seconds the name is something like "86400-3F2A9C". loadTrash() reads the time back
    // from the part before the dash; the random part tells apart entries made within the same
    // second.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(services_.clock->wall().time_since_epoch())
            .count();
    return QString::number(seconds) + u'-' +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(6);
}

bool TrashControl::moveToTrash(const QString& project, const QString& file,
                               const std::optional<QString>& entry) {
    const QString root = root_();
    auto fail = [&](const QString& reason) {
        services_.logWarning(QStringLiteral("[trash] ") + file + QStringLiteral(" not moved: ") +
                             reason);
        return false;
    };
    // The project must be a single valid name, while the file may have several components. A
    // refused project ends the check before the file is looked at.
    const auto name = RecordFiles::checkedName(project).and_then(
        [&](const QString&) { return checkedInnerPath(file); });
    if (!name) {
        return fail(name.error());
    }
    if (entry && !isEntryName(*entry)) {
        return fail(invalid(*entry));
    }
    const QString source = root + u'/' + project + u'/' + file;
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // exists() follows a symbolic link and is false when its target is gone; the second test keeps
    // such a link from passing as nothing to move. This stands before the root test, so deleting a
    // file twice succeeds.
    if (!QFileInfo(source).exists() && !QFileInfo(source).isSymLink()) {
        return true;
    }
    // canonicalFilePath() is empty for a root that does not exist, which would leave staysUnder()
    // nothing to compare with.
    if (canonicalRoot.isEmpty() || !RecordFiles::staysUnder(canonicalRoot, source)) {
        return fail(invalid(project + u'/' + file));
    }

    const QString entryName = entry.value_or(newEntryName());
    // For project "P" and file "a/b.md" the destination is ".trash/86400-3F2A9C/P/a/b.md" under
    // the root.
    const QString entryFolder = root + u'/' + kTrash + u'/' + entryName;
    const QString target = entryFolder + u'/' + project;
    const QString destination = target + u'/' + file;
    const bool madeFolder = QDir().mkpath(QFileInfo(destination).absolutePath());
    if (!madeFolder || !QFile::rename(source, destination)) {
        // An entry made for this call holds nothing else and can go; one named by the caller may
        // already hold other files.
        if (!entry) {
            QDir(entryFolder).removeRecursively();
        }
        return fail(madeFolder ? QStringLiteral("the file could not be moved")
                               : QStringLiteral("the folder could not be made"));
    }

    // The companions follow only once the record itself has moved, so a failure above leaves the
    // whole set in place.
    if (TrashedItem{.name = file}.kind() == TrashedItem::Kind::record) {
        if (const auto files = RecordFiles::locate(root, project, file)) {
            const QString into = target + QStringLiteral("/transcripts");
            for (const QString& companion :
                 {files->transcriptName, files->jsonName, files->audioName}) {
                const QString from = files->transcripts + u'/' + companion;
                // A companion that stays behind costs nothing but its later clean-up.
                if (QFileInfo::exists(from) && QDir().mkpath(into)) {
                    QFile::rename(from, into + u'/' + companion);
                }
            }
        }
    }
    return true;
}

void TrashControl::loadTrash() {
    const QDateTime now = QDateTime::fromStdTimePoint(
        std::chrono::time_point_cast<std::chrono::milliseconds>(services_.clock->wall()));
    const QDateTime cutOff = now.addSecs(-TrashedItem::keptSeconds);
    const QDir trash(root_() + u'/' + kTrash);
    std::vector<TrashedItem> items;
    for (const QString& entry : trash.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QStringList pieces = entry.split(u'-', Qt::SkipEmptyParts);
        bool number = false;
        const double seconds = pieces.isEmpty() ? 0 : pieces.front().toDouble(&number);
        // Only whole seconds in the range of a date count; anything else is not an entry.
        if (!number || !std::isfinite(seconds) || std::abs(seconds) > 1e13) {
            continue;
        }
        // The limit of 1e13 seconds means at most 1e16 milliseconds, which fits a qint64.
        const QDateTime deletedAt =
            QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000.0), QTimeZone::UTC);
        // An entry exactly as old as the limit is still kept.
        if (deletedAt < cutOff) {
            QDir(trash.filePath(entry)).removeRecursively();
            services_.logInfo(QStringLiteral("[trash] ") + entry + QStringLiteral(" expired"));
            continue;
        }
        const QDir entryDir(trash.filePath(entry));
        for (const QString& project : entryDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString projectPath = entryDir.filePath(project);
            QStringList names;
            // Walk by hand, so that "transcripts" directly inside the project is skipped.
            QStringList folders{projectPath};
            while (!folders.isEmpty()) {
                const QDir folder(folders.takeFirst());
                for (const QFileInfo& info :
                     folder.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot)) {
                    const QString relative = QDir(projectPath).relativeFilePath(info.filePath());
                    // Links to folders are not followed, so the walk stays inside the entry and
                    // cannot run in a circle.
                    if (info.isDir() && !info.isSymLink()) {
                        // The whole relative path is compared: "transcripts" is skipped,
                        // "a/transcripts" is walked.
                        if (relative != u"transcripts") {
                            folders << info.filePath();
                        }
                    } else if (info.isFile()) {
                        names << relative;
                    }
                }
            }
            for (const QString& name : names) {
                items.push_back(
                    {.id = entry, .deletedAt = deletedAt, .project = project, .name = name});
            }
        }
    }
    std::ranges::sort(items, [](const TrashedItem& a, const TrashedItem& b) {
        return a.deletedAt != b.deletedAt ? a.deletedAt > b.deletedAt : a.name < b.name;
    });
    // The signal goes out only when the list differs, so loading an unchanged trash does not
    // disturb the views.
    if (items != trash_) {
        trash_ = std::move(items);
        emit trashChanged();
    }
}

} // namespace corvela
