#pragma once

#include "kb/KbFile.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;
class RecordListModel;

// What the user does from a project's record list: the project's actions menu (regenerate
// the notes of every record, rename, delete), the five dialogs the list hosts, a record
// row's pin, rename, move and delete, the progress row of a running regeneration and the
// vocabulary row. It decides when each action is offered and what its dialog says; the
// work is the controller's. The project is the record list's; a rename or a deletion of it
// asks the window to show another one (projectChosen). Main thread only.
class RecordListActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    // The project menu's items.
    Q_PROPERTY(bool canRegenerate READ canRegenerate NOTIFY stateChanged)
    Q_PROPERTY(bool canRenameProject READ canRenameProject NOTIFY stateChanged)
    Q_PROPERTY(bool canDeleteProject READ canDeleteProject NOTIFY stateChanged)
    // The progress row, shown while this project's records are being regenerated.
    Q_PROPERTY(bool regenerating READ regenerating NOTIFY stateChanged)
    Q_PROPERTY(double progressValue READ progressValue NOTIFY stateChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY stateChanged)
    // The vocabulary row's counts and its suggestions ("" for none).
    Q_PROPERTY(QString vocabularyText READ vocabularyText NOTIFY stateChanged)
    Q_PROPERTY(QString suggestionsText READ suggestionsText NOTIFY stateChanged)
    // The other projects a record can move to, in the sidebar's order.
    Q_PROPERTY(QStringList moveTargets READ moveTargets NOTIFY stateChanged)
    // The dialogs: each open exactly while its state is set.
    Q_PROPERTY(QString confirmDelete READ confirmDelete NOTIFY dialogsChanged)
    Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY dialogsChanged)
    Q_PROPERTY(QString renaming READ renaming NOTIFY dialogsChanged)
    Q_PROPERTY(QString renameText READ renameText WRITE setRenameText NOTIFY dialogsChanged)
    Q_PROPERTY(bool confirmRegenerate READ confirmRegenerate NOTIFY dialogsChanged)
    Q_PROPERTY(QString regenerateMessage READ regenerateMessage NOTIFY dialogsChanged)
    Q_PROPERTY(bool confirmDeleteProject READ confirmDeleteProject NOTIFY dialogsChanged)
    Q_PROPERTY(QString deleteProjectTitle READ deleteProjectTitle NOTIFY dialogsChanged)
    Q_PROPERTY(QString deleteProjectWarning READ deleteProjectWarning NOTIFY dialogsChanged)
    Q_PROPERTY(bool renamingProject READ renamingProject NOTIFY dialogsChanged)
    Q_PROPERTY(
        QString projectNameText READ projectNameText WRITE setProjectNameText NOTIFY dialogsChanged)

public:
    RecordListActions(Engine& engine, RecordListModel& records, QObject* parent = nullptr);

    QString project() const;

    // The project's meeting records that have a companion transcript, whatever the search.
    [[nodiscard]] int transcribedRecords() const;
    bool canRegenerate() const;
    bool canRenameProject() const;
    bool canDeleteProject() const;
    bool regenerating() const;
    double progressValue() const;
    QString progressText() const;
    QString vocabularyText() const;
    QString suggestionsText() const;
    QStringList moveTargets() const;

    QString confirmDelete() const;
    QString deleteMessage() const;
    QString renaming() const;
    QString renameText() const { return renameText_; }
    void setRenameText(const QString& text);
    bool confirmRegenerate() const { return confirmRegenerate_; }
    QString regenerateMessage() const;
    bool confirmDeleteProject() const { return confirmDeleteProject_; }
    QString deleteProjectTitle() const;
    QString deleteProjectWarning() const;
    bool renamingProject() const { return renamingProject_; }
    QString projectNameText() const { return projectNameText_; }
    void setProjectNameText(const QString& text);

    // A record row's actions, by its row in the record list.
    Q_INVOKABLE void togglePin(int row);
    Q_INVOKABLE void beginRenameRecord(int row);
    Q_INVOKABLE void commitRenameRecord();
    Q_INVOKABLE void cancelRenameRecord();
    Q_INVOKABLE void moveRecord(int row, const QString& target);
    Q_INVOKABLE void beginDeleteRecord(int row);
    Q_INVOKABLE void deleteRecord();
    Q_INVOKABLE void cancelDeleteRecord();

    // The project menu's actions and their dialogs.
    Q_INVOKABLE void beginRegenerate();
    Q_INVOKABLE void startRegenerate();
    Q_INVOKABLE void cancelRegenerate();
    Q_INVOKABLE void beginRenameProject();
    Q_INVOKABLE void commitRenameProject();
    Q_INVOKABLE void cancelRenameProject();
    Q_INVOKABLE void beginDeleteProject();
    Q_INVOKABLE void deleteProject();
    Q_INVOKABLE void cancelDeleteProject();

    // The progress row's record number: the one at work, never above the total.
    [[nodiscard]] static int progressNumber(int done, int total);
    // The bar's share done; a total below 1 counts as 1.
    [[nodiscard]] static double progressShare(int done, int total);

signals:
    void stateChanged();
    void dialogsChanged();
    // The list shows another project: the renamed one under its new name, or the first one
    // left after a deletion.
    void projectChosen(const QString& project);

private:
    std::optional<pelnor::KbFile> recordAt(int row) const;
    QStringList projectNames() const;

    Engine& engine_;
    RecordListModel& records_;
    std::optional<pelnor::KbFile> confirmDelete_;
    std::optional<pelnor::KbFile> renaming_;
    QString renameText_;
    bool confirmRegenerate_ = false;
    bool confirmDeleteProject_ = false;
    bool renamingProject_ = false;
    QString projectNameText_;
};

} // namespace corvela
