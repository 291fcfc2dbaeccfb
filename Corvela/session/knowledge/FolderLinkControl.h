#pragma once

#include "async/MainTask.h"
#include "kb/KbFile.h"
#include "knowledge/KbFolders.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace corvela {

class KnowledgeControl;
class TrashControl;
struct Services;

// Folders from elsewhere on the disk linked into a knowledge-base project: their text
// documents are copied into a subfolder of the project named after the folder, kept in step
// with the original (new and changed documents copied again, vanished ones moved to Recently
// deleted) and removed again. The links live in the setting "kbFolderLinks".
//
// The original folder is only ever read. Its symbolic links are never followed out of it; a
// file that cannot be read, is not UTF-8 or cannot be written is named in the log and
// counted in the report, and the rest syncs. A folder that vanished reports that it holds no
// text documents and changes nothing. Every name from outside goes through RecordFiles.
//
// Main thread; the copying runs on the runtime's blocking pool.
class FolderLinkControl : public QObject {
    Q_OBJECT

public:
    // What the knowledge screens show while folder work runs: reading (indexing false), or
    // `done` of `total` steps of the index.
    struct FolderWork {
        QString project;
        QString folder;
        bool indexing = false;
        int done = 0;
        int total = 0;
        bool operator==(const FolderWork&) const = default;
    };

    // Writes the index document of a folder (rebuild: every entry anew).
    using IndexWriter = std::function<QCoro::Task<>(QString project, QString folder, bool rebuild)>;

    // Other parts of the controller, which owns them; they outlive this one.
    struct Parts {
        KnowledgeControl& knowledge;
        TrashControl& trash;
    };

    FolderLinkControl(Services& services, Parts parts, QObject* parent = nullptr);
    ~FolderLinkControl() override;

    // The function reaches into the controller, which owns this part and outlives every call.
    void setIndexWriter(IndexWriter writer) { indexWriter_ = std::move(writer); }

    // --- Links and listings ---

    // The saved links, oldest first; none when the setting is missing or does not decode.
    [[nodiscard]] std::vector<KbFolders::Link> folderLinks() const;
    void saveFolderLinks(const std::vector<KbFolders::Link>& links);
    // Writes the link of (project, folder) anew, last, with the folder's path and now.
    void rememberFolderLink(const QString& path, const QString& project, const QString& folder);
    [[nodiscard]] std::optional<KbFolders::Link> findFolderLink(const QString& project,
                                                                const QString& folder) const;
    // The project was renamed: its links and their index caches follow it.
    void projectRenamed(const QString& oldName, const QString& newName);
    // The folders of the project that hold documents, in the locale's order.
    [[nodiscard]] QStringList linkedFolders(const QString& project) const;
    // The folder's documents, its index document first, then by path.
    [[nodiscard]] std::vector<pelnor::KbFile> folderFiles(const QString& project,
                                                          const QString& folder) const;

    const std::optional<FolderWork>& folderWork() const { return folderWork_; }
    void setFolderWork(std::optional<FolderWork> work);

    // The folder's cache of index entries: "<data>/folder-index/<project>／<folder>.json".
    [[nodiscard]] QString folderIndexSummaryFile(const QString& project,
                                                 const QString& folder) const;

    // --- Sync and removal ---

    // Copies the folder's documents into `project` (the target project when none) under
    // `name` (its own name made safe when none), moves the documents it no longer holds to
    // Recently deleted, saves the link, reports in kbStatus and has the index written. True
    // when the folder held at least one text document.
    static QCoro::Task<bool> syncLinkedFolder(QPointer<FolderLinkControl> self, QString path,
                                              std::optional<QString> project,
                                              std::optional<QString> name);
    // Starts a sync that nobody waits for (a folder dropped on a project).
    void startSync(const QString& path, const QString& project);
    // Syncs the folder again from the link's path; false when there is no link or the
    // folder cannot be read there (the screens then offer a folder picker).
    static QCoro::Task<bool> resyncLinkedFolder(QPointer<FolderLinkControl> self, QString project,
                                                QString folder);
    // Moves the folder's documents to Recently deleted and forgets the link and the cached
    // index entries. The original folder is never touched.
    void unlinkFolder(const QString& project, const QString& folder);

signals:
    void folderWorkChanged();

private:
    Services& services_;
    Parts parts_;
    IndexWriter indexWriter_;
    std::optional<FolderWork> folderWork_;
    std::vector<MainTask> syncs_;
};

} // namespace corvela
