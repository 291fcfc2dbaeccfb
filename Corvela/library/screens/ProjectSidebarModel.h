#pragma once

#include "library/screens/KeyedListModel.h"

#include <QString>

namespace corvela {

class Engine;

// One row of the main window's sidebar.
struct SidebarRow {
    enum class Kind { project, globalVocabulary, voiceprints, knowledge, trash };
    Kind kind = Kind::project;
    QString name;  // the project's name; empty for a library row
    int badge = 0; // 0: no badge
    bool operator==(const SidebarRow&) const = default;
};

// The sidebar of the main window: the projects in their stored order, each with the number
// of its meeting records, then the four library rows with their counts. Follows the
// knowledge base, the vocabulary, the voices and the trash as they announce changes.
// Moving, renaming and whether a project may be deleted go through the session
// controller. Main thread only.
class ProjectSidebarModel : public KeyedListModel<SidebarRow> {
    Q_OBJECT
    Q_PROPERTY(int projectCount READ projectCount NOTIFY projectCountChanged)

public:
    enum Role {
        NameRole = Qt::UserRole + 1, // the project's name, or the library row's label
        KindRole,                    // "project", "globalVocabulary", "voiceprints" …
        BadgeRole,                   // 0 for none
        SectionRole,                 // "Projects" or "Library"
        CanDeleteRole,               // a project, while more than one exists and no session runs
    };

    explicit ProjectSidebarModel(Engine& engine, QObject* parent = nullptr);

    [[nodiscard]] int projectCount() const;

    // Moves the project at row `from` so that it stands before the project now at `to`
    // (`projectCount()` for the end), and stores the order.
    Q_INVOKABLE void moveProject(int from, int to);
    // Renames the project at `row` to `name` trimmed of blanks; the controller checks it.
    Q_INVOKABLE void renameProject(int row, const QString& name);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void projectCountChanged();

private:
    QString rowId(const SidebarRow& row) const override;
    void refresh();

    Engine& engine_;
};

} // namespace corvela
