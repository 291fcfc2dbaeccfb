/*
 * Watches a folder tree and calls onChange_ once its changes have settled; apart from that it
 * lists the documents of such a tree and migrates them to another. A directory signal reaches
 * queryChanged(), which extends the watch to new folders and restarts the wait. documentFiles()
 * and migrateDocuments() use none of the watching state; the second walks the list the first
 * returns.
 */
#include "settings/SyncFolderWatcher.h"

#include "settings/AppLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace corvela {
namespace {

// Only the ending counts, in any case: "Notes.MD" is a document, "notes.md.tmp" is not.
bool isDocument(const QString& name) {
    const QString lower = name.toLower();
    return lower.endsWith(u".md") || lower.endsWith(u".markdown") || lower.endsWith(u".txt") ||
           lower.endsWith(u".text");
}

// A folder that does not exist gives an empty list, so a project without transcripts needs no
// check.
QStringList documentsIn(const QString& folder) {
    QStringList names;
    for (const QFileInfo& entry :
         QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (isDocument(entry.fileName())) {
            names.append(entry.fileName());
        }
    }
    return names;
}

} // namespace

SyncFolderWatcher::SyncFolderWatcher(QString root, std::function<void()> onChange,
                                     std::shared_ptr<pelnor::Clock> clock, QObject* parent)
    : QObject(parent), root_(std::move(root)), onChange_(std::move(onChange)),
      clock_(std::move(clock)) {
    watchTree();
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { queryChanged(); });
}

bool SyncFolderWatcher::syncFolderEnabled(const Settings& settings) {
    return settings.boolean(QStringLiteral("icloudSync"), true);
}

void SyncFolderWatcher::watchTree() {
    // The iterator yields only what lies below the root, so the root is put in first.
    QStringList folders{root_};
    QDirIterator it(root_, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        folders.append(it.next());
    }
    const QStringList watched = watcher_.directories();
    for (const QString& folder : folders) {
        if (!watched.contains(folder)) {
            watcher_.addPath(folder);
        }
    }
}

void SyncFolderWatcher::queryChanged() {
    watchTree(); // a new project or transcripts folder is watched from now on
    // Only the wait started by the latest signal still matches when it ends, so a burst of signals
    // gives one call of onChange_.
    const quint64 generation = ++generation_;
    QPointer<SyncFolderWatcher> self(this);
    clock_->sleep(kSettle).then([self, generation](const auto&) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation] {
                if (self && generation == self->generation_ && self->onChange_) {
                    self->onChange_();
                }
            },
            Qt::QueuedConnection);
    });
}

// Looks at two places per project: its own folder and "transcripts". Documents directly in the
// root or nested deeper are not listed.
QList<QPair<QString, QString>> SyncFolderWatcher::documentFiles(const QString& root) {
    QList<QPair<QString, QString>> files;
    for (const QFileInfo& project :
         QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString name = project.fileName();
        for (const QString& document : documentsIn(project.filePath())) {
            files.append({name, document});
        }
        for (const QString& document : documentsIn(project.filePath() + u"/transcripts")) {
            files.append({name, QStringLiteral("transcripts/") + document});
        }
    }
    return files;
}

int SyncFolderWatcher::migrateDocuments(const QString& source, const QString& destination,
                                        bool move) {
    int copied = 0;
    for (const auto& [project, document] : documentFiles(source)) {
        const QString from = source + u'/' + project + u'/' + document;
        const QString to = destination + u'/' + project + u'/' + document;
        // An existing target is never overwritten, and its source stays even when moving, so a
        // repeated run only takes what is still absent.
        if (QFileInfo::exists(to)) {
            continue;
        }
        QFile file(from);
        // The parent is derived from the full target path because a document may be
        // "transcripts/a.md".
        if (!QDir().mkpath(QFileInfo(to).absolutePath()) || !file.copy(to)) {
            // When mkpath() fails the copy is not tried and the file has no error, hence the fixed
            // text.
            const QString reason = file.error() != QFileDevice::NoError
                                       ? file.errorString()
                                       : QStringLiteral("the folder could not be made");
            appLog(QStringLiteral("I"),
                   QStringLiteral("[kb] migrate %1: %2").arg(document, reason));
            continue;
        }
        // Reached only after a successful copy, so a failed one leaves the source in place.
        if (move) {
            QFile::remove(from);
        }
        ++copied;
    }
    if (copied > 0) {
        const QDir target(destination);
        QString place = target.dirName();
        // The log names the parent instead: for "/x/Documents/kb" it says "Documents".
        if (place == u"kb") {
            place = QFileInfo(target.absolutePath()).dir().dirName();
        }
        appLog(QStringLiteral("I"),
               QStringLiteral("[kb] migrated %1 files %2 %3")
                   .arg(copied)
                   .arg(move ? QStringLiteral("to") : QStringLiteral("from"), place));
    }
    return copied;
}

} // namespace corvela
