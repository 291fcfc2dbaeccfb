#pragma once

#include "runtime/Clock.h"
#include "settings/Settings.h"

#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

namespace corvela {

// Notices changes that other computers make, through the sync client, to a knowledge base
// kept in the sync folder, and tells its owner once they have settled: a burst of changes
// leads to one onChange, 1.5 s after the last of them. Every folder below the root is
// watched, folders made later included. The folder's files are local, so nothing has to be
// fetched before the owner rescans.
//
// The watcher lives on the main thread and calls onChange there; it stops when destroyed.
// The static file operations may be called from any thread (callers run them off the main
// thread, since they walk whole folder trees).
class SyncFolderWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSettle{1500};

    SyncFolderWatcher(QString root, std::function<void()> onChange,
                      std::shared_ptr<pelnor::Clock> clock, QObject* parent = nullptr);

    // The user's switch "icloudSync"; on when never set.
    static bool syncFolderEnabled(const Settings& settings);

    // The knowledge-base documents (.md, .markdown, .txt, .text) under `root` as (project,
    // document) pairs, a project's "transcripts" folder giving "transcripts/<name>". Hidden
    // files are skipped; an unreadable folder lists as empty.
    static QList<QPair<QString, QString>> documentFiles(const QString& root);

    // Copies every document of `source` that `destination` lacks (removing the source file
    // after a copy when `move`), logs each failure and the count, and returns how many were
    // copied. A document present in both is neither copied nor removed.
    static int migrateDocuments(const QString& source, const QString& destination, bool move);

private:
    void queryChanged();
    void watchTree();

    const QString root_;
    std::function<void()> onChange_;
    std::shared_ptr<pelnor::Clock> clock_;
    QFileSystemWatcher watcher_;
    quint64 generation_ = 0;
};

} // namespace corvela
