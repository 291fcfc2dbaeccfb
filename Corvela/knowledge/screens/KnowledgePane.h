#pragma once

#include "async/MainTask.h"
#include "knowledge/KbSearch.h"
#include "knowledge/screens/KbFileListModel.h"
#include "knowledge/screens/KbHitsModel.h"
#include "knowledge/screens/KbProjectChipsModel.h"
#include "languages/Wording.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// The knowledge pane: the header bar's totals and buttons, the project strip with its chips
// and project actions, the current project's files with their multi-selection, the drops of
// files and dragged rows, the footer's status and every dialog the pane hosts (new project,
// rename and delete of projects and files, the editor and vocabulary sheets). It holds view
// state only; projects and files change through the controller, which reports the outcome in
// its status line. Main thread only.
class KnowledgePane : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    Q_PROPERTY(corvela::KbProjectChipsModel* projects READ projects CONSTANT)
    Q_PROPERTY(corvela::KbFileListModel* files READ files CONSTANT)
    Q_PROPERTY(QString totals READ totals NOTIFY listsChanged)
    Q_PROPERTY(QString targetProject READ targetProject NOTIFY listsChanged)
    Q_PROPERTY(QStringList projectNames READ projectNames NOTIFY listsChanged)
    // Any project holds a file: the list shows, else the drop placeholder.
    Q_PROPERTY(bool hasFiles READ hasFiles NOTIFY listsChanged)
    Q_PROPERTY(bool targetListed READ targetListed NOTIFY listsChanged)
    // More than one project and no session running: one can be deleted.
    Q_PROPERTY(bool deletable READ canDeleteProject NOTIFY listsChanged)
    // No session running: a project can be renamed.
    Q_PROPERTY(bool renamable READ canRenameProject NOTIFY listsChanged)
    Q_PROPERTY(QString liveText READ liveText NOTIFY liveChanged)
    Q_PROPERTY(bool liveOn READ liveOn NOTIFY liveChanged)
    Q_PROPERTY(corvela::Wording kbStatus READ kbStatus NOTIFY kbStatusChanged)
    Q_PROPERTY(bool dropActive READ dropActive WRITE setDropActive NOTIFY dropActiveChanged)
    // Selection mode.
    Q_PROPERTY(bool selecting READ selecting NOTIFY selectionChanged)
    Q_PROPERTY(bool hasSelectable READ hasSelectable NOTIFY selectionChanged)
    Q_PROPERTY(bool allPicked READ allPicked NOTIFY selectionChanged)
    Q_PROPERTY(int pickedCount READ pickedCount NOTIFY selectionChanged)
    // The dialogs, each open while its field is set.
    Q_PROPERTY(bool showNewProject READ showNewProject NOTIFY dialogsChanged)
    Q_PROPERTY(
        QString newProjectName READ newProjectName WRITE setNewProjectName NOTIFY dialogsChanged)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY dialogsChanged)
    Q_PROPERTY(QString renaming READ renaming NOTIFY dialogsChanged)
    Q_PROPERTY(QString renameText READ renameText WRITE setRenameText NOTIFY dialogsChanged)
    Q_PROPERTY(QString confirmDeleteProject READ confirmDeleteProject NOTIFY dialogsChanged)
    Q_PROPERTY(QString deleteProjectWarning READ deleteProjectWarning NOTIFY dialogsChanged)
    Q_PROPERTY(QString confirmDeleteFile READ confirmDeleteFile NOTIFY dialogsChanged)
    Q_PROPERTY(QString deleteFileMessage READ deleteFileMessage NOTIFY dialogsChanged)
    Q_PROPERTY(bool confirmDeletePicked READ confirmDeletePicked NOTIFY dialogsChanged)
    Q_PROPERTY(QString deletePickedTitle READ deletePickedTitle NOTIFY dialogsChanged)
    Q_PROPERTY(QString deletePickedMessage READ deletePickedMessage NOTIFY dialogsChanged)
    Q_PROPERTY(QString renamingFile READ renamingFile NOTIFY dialogsChanged)
    Q_PROPERTY(
        QString renameFileText READ renameFileText WRITE setRenameFileText NOTIFY dialogsChanged)
    Q_PROPERTY(QString editingName READ editingName NOTIFY dialogsChanged)
    Q_PROPERTY(QString editingProject READ editingProject NOTIFY dialogsChanged)
    Q_PROPERTY(QString vocabularyProject READ vocabularyProject NOTIFY dialogsChanged)
    Q_PROPERTY(QString vocabWorking READ vocabWorking NOTIFY dialogsChanged)
    // The project whose digest is being written, the header's line about it, and the text of
    // a digest that failed (the failure dialog shows while it is set).
    Q_PROPERTY(QString digesting READ digesting NOTIFY digestChanged)
    Q_PROPERTY(QString digestLine READ digestLine NOTIFY digestChanged)
    Q_PROPERTY(corvela::Wording digestError READ digestError NOTIFY digestChanged)
    // The projects that hold meeting records: a digest is written from those.
    Q_PROPERTY(QStringList recordProjects READ recordProjects NOTIFY listsChanged)
    // The name of a project's archive waiting for the save panel.
    Q_PROPERTY(QString zipName READ zipName NOTIFY zipChanged)
    // The search block: the query and its three filters ("" for any project or speaker;
    // "all", "week", "month" or "year"), and what the last search found.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY searchChanged)
    Q_PROPERTY(bool hasQuery READ hasQuery NOTIFY searchChanged)
    Q_PROPERTY(QString searchProject READ searchProject WRITE setSearchProject NOTIFY searchChanged)
    Q_PROPERTY(QString searchSpeaker READ searchSpeaker WRITE setSearchSpeaker NOTIFY searchChanged)
    Q_PROPERTY(QString period READ period WRITE setPeriod NOTIFY searchChanged)
    Q_PROPERTY(QStringList speakers READ speakers NOTIFY searchChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchChanged)
    Q_PROPERTY(QString hitCount READ hitCount NOTIFY searchChanged)
    Q_PROPERTY(QString nothingFound READ nothingFound NOTIFY searchChanged)
    Q_PROPERTY(corvela::KbHitsModel* hits READ hits CONSTANT)

public:
    // The search runs this long after the last change of its key.
    static constexpr int kSearchPauseMs = 250;

    explicit KnowledgePane(QObject* parent = nullptr);
    ~KnowledgePane() override;

    Engine* engine() const;
    void setEngine(Engine* engine);
    KbProjectChipsModel* projects() const { return projects_.get(); }
    KbFileListModel* files() const { return files_.get(); }

    QString totals() const;
    QString targetProject() const;
    QStringList projectNames() const;
    bool hasFiles() const;
    bool targetListed() const;
    QString liveText() const;
    bool liveOn() const;
    Wording kbStatus() const;
    bool dropActive() const { return dropActive_; }
    void setDropActive(bool active);

    bool selecting() const { return selecting_; }
    bool hasSelectable() const;
    bool allPicked() const;
    int pickedCount() const { return static_cast<int>(pickedFiles().size()); }
    // The selectable files (the vocabulary file left out) whose names are picked, in order.
    QStringList pickedFiles() const;

    bool showNewProject() const { return showNewProject_; }
    QString newProjectName() const { return newProjectName_; }
    void setNewProjectName(const QString& name);
    bool canCreate() const;
    QString renaming() const { return renaming_.value_or(QString()); }
    QString renameText() const { return renameText_; }
    void setRenameText(const QString& text);
    QString confirmDeleteProject() const { return confirmDeleteProject_.value_or(QString()); }
    QString deleteProjectWarning() const;
    QString confirmDeleteFile() const;
    QString deleteFileMessage() const;
    bool confirmDeletePicked() const { return confirmDeletePicked_; }
    QString deletePickedTitle() const;
    QString deletePickedMessage() const;
    QString renamingFile() const;
    QString renameFileText() const { return renameFileText_; }
    void setRenameFileText(const QString& text);
    QString editingName() const;
    QString editingProject() const;
    QString vocabularyProject() const { return vocabularyProject_.value_or(QString()); }
    QString vocabWorking() const { return vocabWorking_.value_or(QString()); }
    QString digesting() const { return digesting_.value_or(QString()); }
    QString digestLine() const;
    Wording digestError() const { return digestError_.value_or(Wording()); }
    QString zipName() const;
    QStringList recordProjects() const;

    QString query() const { return search_.query(); }
    void setQuery(const QString& query);
    bool hasQuery() const { return search_.hasQuery(); }
    QString searchProject() const { return search_.project.value_or(QString()); }
    void setSearchProject(const QString& project);
    QString searchSpeaker() const { return search_.speaker.value_or(QString()); }
    void setSearchSpeaker(const QString& speaker);
    QString period() const;
    void setPeriod(const QString& period);
    QStringList speakers() const { return search_.speakers(); }
    bool searching() const { return search_.searching(); }
    QString hitCount() const;
    QString nothingFound() const;
    KbHitsModel* hits() const { return hits_.get(); }
    KbSearch& search() { return search_; }
    // The query, the filters and the number of files: a change of it searches again.
    QString searchKey() const;

    // A fixed text ("中文 / English") or a key's text in the interface language; the QML hands
    // in engine.uiLang so that its binding follows a switch.
    Q_INVOKABLE QString text(const QString& bilingual, const QString& uiLang) const;
    Q_INVOKABLE QString key(const QString& key, const QString& uiLang) const;
    // A Chinese and an English format filled with one argument.
    Q_INVOKABLE QString pair(const QString& zh, const QString& en, const QString& argument,
                             const QString& uiLang) const;

    // The header bar.
    Q_INVOKABLE void addFiles(const QList<QUrl>& urls);
    Q_INVOKABLE void saveMeeting();
    Q_INVOKABLE void rescan();

    // The project strip and its actions.
    Q_INVOKABLE void setTarget(const QString& project);
    Q_INVOKABLE void beginNewProject();
    Q_INVOKABLE void createProject();
    Q_INVOKABLE void cancelNewProject();
    Q_INVOKABLE bool canRenameProject() const;
    Q_INVOKABLE void beginRename(const QString& project);
    Q_INVOKABLE void commitRename();
    Q_INVOKABLE void cancelRename();
    Q_INVOKABLE bool canDeleteProject() const;
    Q_INVOKABLE void beginDeleteProject(const QString& project);
    Q_INVOKABLE void commitDeleteProject();
    Q_INVOKABLE void cancelDeleteProject();
    Q_INVOKABLE void openVocabulary(const QString& project);
    Q_INVOKABLE void closeVocabulary();
    Q_INVOKABLE void suggestVocabulary(const QString& project);
    Q_INVOKABLE void applyVocabulary(const QString& project);
    // The whole project's folder packed as "<project>.zip", then offered to the save panel
    // (zipSaveRequested()); a packing failure is only logged.
    Q_INVOKABLE void exportProjectZip(const QString& project);
    // The save panel chose `target` for the waiting archive.
    Q_INVOKABLE void saveZipTo(const QUrl& target);
    // One digest at a time, with the language model, of a project with meeting records.
    Q_INVOKABLE bool canDigest(const QString& project) const;
    // The digest is written into the project and opened in the editor; a failure shows its
    // dialog.
    Q_INVOKABLE void startDigest(const QString& project);
    Q_INVOKABLE void clearDigestError();

    // The file rows.
    Q_INVOKABLE void edit(int row);
    // Opens the file in the editor sheet, as a search hit or the vocabulary does.
    void editFile(const pelnor::KbFile& file);
    Q_INVOKABLE void closeEditor();
    Q_INVOKABLE void openInRecords(int row);
    Q_INVOKABLE QStringList moveTargets(int row) const;
    Q_INVOKABLE void moveFile(int row, const QString& project);
    Q_INVOKABLE void beginRenameFile(int row);
    Q_INVOKABLE void commitRenameFile();
    Q_INVOKABLE void cancelRenameFile();
    Q_INVOKABLE void beginDeleteFile(int row);
    Q_INVOKABLE void commitDeleteFile();
    Q_INVOKABLE void cancelDeleteFile();

    // Selection mode.
    Q_INVOKABLE void startSelecting();
    Q_INVOKABLE void togglePicked(int row);
    Q_INVOKABLE void toggleSelectAll();
    Q_INVOKABLE void finishSelecting();
    Q_INVOKABLE void beginDeletePicked();
    Q_INVOKABLE void commitDeletePicked();
    Q_INVOKABLE void cancelDeletePicked();

    // A hit: a transcript line opens its record in the records window, any other line the
    // file in the editor.
    Q_INVOKABLE void openHit(int row);

    // A drop on the pane (no project: the current one) or on a chip or the list's header: the
    // local files and folders are added, a dragged row's text moves its file. Whether the
    // drop is taken.
    Q_INVOKABLE bool dropFiles(const QList<QUrl>& urls, const QString& project);
    Q_INVOKABLE bool dropOnProject(const QList<QUrl>& urls, const QString& text,
                                   const QString& project);

signals:
    void engineChanged();
    void listsChanged();
    void liveChanged();
    void kbStatusChanged();
    void dropActiveChanged();
    void selectionChanged();
    void dialogsChanged();
    void searchChanged();
    void digestChanged();
    void zipChanged();
    // A project's archive waits for the save panel.
    void zipSaveRequested();

private:
    const pelnor::KbFile* fileAt(int row) const;
    std::vector<pelnor::KbFile> currentProjectFiles() const;
    void refresh();
    void targetChanged();
    void setKbStatus(const Wording& status);
    void searchKeyChanged();
    void runSearch();
    static QCoro::Task<> runSuggestion(QPointer<KnowledgePane> self, QPointer<Engine> engine,
                                       QString project);
    static QCoro::Task<> runDigest(QPointer<KnowledgePane> self, QPointer<Engine> engine,
                                   QString project);

    QPointer<Engine> engine_;
    std::unique_ptr<KbProjectChipsModel> projects_;
    std::unique_ptr<KbFileListModel> files_;
    QString shownTarget_;
    bool dropActive_ = false;
    bool selecting_ = false;
    QSet<QString> picked_;
    bool showNewProject_ = false;
    QString newProjectName_;
    std::optional<QString> renaming_;
    QString renameText_;
    std::optional<QString> confirmDeleteProject_;
    std::optional<pelnor::KbFile> confirmDeleteFile_;
    bool confirmDeletePicked_ = false;
    std::optional<pelnor::KbFile> renamingFile_;
    QString renameFileText_;
    std::optional<pelnor::KbFile> editing_;
    std::optional<QString> vocabularyProject_;
    std::optional<QString> vocabWorking_;
    MainTask suggestion_;
    std::optional<QString> digesting_;
    std::optional<Wording> digestError_;
    MainTask digest_;
    QString pendingZip_;
    KbSearch search_;
    std::unique_ptr<KbHitsModel> hits_;
    QString searchKey_;
    QTimer searchPause_;
};

} // namespace corvela
