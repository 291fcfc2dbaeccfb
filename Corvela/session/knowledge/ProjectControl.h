#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace corvela {

class KnowledgeControl;
class TrashControl;
struct Services;

// What the user does with the knowledge base's projects and their files from the lists:
// putting the projects in an order of their own, renaming and deleting a project (after the
// confirmation text that names what goes), adding files and folders, removing files to
// Recently deleted, and pinning files. Deleted files go to Recently deleted, a record with
// its companions, never straight away. Settings that name a project ("projectOrder",
// "kbTargetProject", "pinnedRecords", "lastProject") follow a rename and forget a deleted
// project. Results for the user go to the knowledge base's status line. Main thread only.
class ProjectControl : public QObject {
    Q_OBJECT

public:
    // Its functions reach into the controller, which owns this part and outlives every call.
    struct Links {
        // New passages may need vectors.
        std::function<void()> scheduleEmbedding;
        // Links a dropped folder into the project and copies its documents in; the folder
        // reports for itself. None while folders cannot be linked.
        std::function<void(const QString& folder, const QString& project)> syncLinkedFolder;
        // What names the project outside the knowledge base follows its new name.
        std::function<void(const QString& oldName, const QString& newName)> projectRenamed;
    };

    // The services and the concerns passed in belong to the controller and outlive this one.
    ProjectControl(Services& services, KnowledgeControl& knowledge, TrashControl& trash,
                   Links links, QObject* parent = nullptr);

    // Moves the projects at `offsets` of the listed order to before the project at
    // `destination` (the list's length: to the end), as a list reports a drag, and keeps
    // that order ("projectOrder").
    void moveProjects(const QSet<int>& offsets, int destination);

    // Renames a project in the knowledge base; an existing name is refused there.
    void renameProject(const QString& oldName, const QString& newName);

    // Moves every file of the project to Recently deleted, then deletes the project.
    void deleteProject(const QString& name);

    // The confirmation shown before deleting `name`: the newest five records and the first
    // three documents by their titles, in the interface language.
    [[nodiscard]] QString projectDeletionWarning(const QString& name) const;

    // Adds files (copied in) and folders (linked) to `project`, else to the target project.
    // Files the knowledge base refuses are named one per line in the status line.
    void addFilesToKnowledgeBase(const QStringList& paths,
                                 const std::optional<QString>& project = std::nullopt);

    // Moves the files to Recently deleted, a record with its companions, and forgets them.
    void removeFiles(const QString& project, const QStringList& names);

    // The pinned files, as record keys "project/name".
    [[nodiscard]] QSet<QString> pinned() const;
    void setPinned(const QString& project, const QString& name, bool pinned);
    // Carries a pin from one record key to another (a moved or renamed file).
    void carryPin(const QString& fromKey, const QString& toKey);

signals:
    void pinnedChanged();

private:
    void storePinned(const QSet<QString>& keys);

    Services& services_;
    KnowledgeControl& knowledge_;
    TrashControl& trash_;
    Links links_;
};

} // namespace corvela
