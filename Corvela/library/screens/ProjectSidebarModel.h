#pragma once

#include "binding/ListModel.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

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
class ProjectSidebarModel : public CORVELA_LIST_MODEL(SidebarRow) {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(int projectCount READ projectCount NOTIFY projectCountChanged)

public:
    enum Role {
        NameRole = Qt::UserRole + 1, // the project's name, or the library row's label
        KindRole,                    // "project", "globalVocabulary", "voiceprints" …
        BadgeRole,                   // 0 for none
        SectionRole,                 // "Projects" or "Library"
        CanDeleteRole,               // a project, while more than one exists and no session runs
        CanRenameRole,               // a project, while no session runs
    };

    explicit ProjectSidebarModel(Engine& engine, QObject* parent = nullptr);

    [[nodiscard]] int projectCount() const;

    // Moves the project at row `from` so that it stands before the project now at `to`
    // (`projectCount()` for the end), and stores the order.
    Q_INVOKABLE void moveProject(int from, int to);
    // Renames the project at `row` to `name` trimmed of blanks; the controller checks it.
    Q_INVOKABLE void renameProject(int row, const QString& name);

    QHash<int, QByteArray> roleNames() const override;

    // The interface language changed: the library rows' labels and the sections are read again.
    void retranslate();

    // Names a row for the keyed diff: its kind and, for a project, its name.
    static QString rowKey(const SidebarRow& row);

signals:
    void projectCountChanged();

protected:
    QVariant roleData(const SidebarRow& row, int role) const override;

private:
    void refresh();

    Engine& engine_;
};

} // namespace corvela
