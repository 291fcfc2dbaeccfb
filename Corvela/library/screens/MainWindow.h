#pragma once

#include "knowledge/KbSearch.h"
#include "library/screens/DocumentListModel.h"
#include "library/screens/ProjectSidebarModel.h"
#include "library/screens/RecordListActions.h"
#include "library/screens/RecordListModel.h"
#include "library/screens/SearchHitsModel.h"
#include "library/screens/TrashListModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// The main window between meetings: the sidebar's selection (a project or one of the four
// library items), the detail column's open file, the project dialogs of the sidebar
// (new, rename, delete), the failure alert, records requests of the controller, drops of
// files and the project page's search as the user types. It holds view state only; projects,
// files and the trash change through the controller. The window's QML makes it with the
// controller. Main thread only.
class MainWindow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    // The selection: "" (none), "project", "globalVocabulary", "voiceprints", "knowledge" or
    // "trash"; for a project also its name.
    Q_PROPERTY(QString itemKind READ itemKind NOTIFY itemChanged)
    Q_PROPERTY(QString itemProject READ itemProject NOTIFY itemChanged)
    // The page pushed over the selection's root page: "" (none), "record", "document" or
    // "vocabulary" (a project's vocabulary editor); the file's name ("" for the vocabulary)
    // and its project.
    Q_PROPERTY(QString openKind READ openKind NOTIFY pathChanged)
    Q_PROPERTY(QString openFile READ openFile NOTIFY pathChanged)
    Q_PROPERTY(QString openProject READ openProject NOTIFY pathChanged)
    // The new-project field.
    Q_PROPERTY(bool creating READ creating NOTIFY creatingChanged)
    Q_PROPERTY(QString newName READ newName WRITE setNewName NOTIFY newNameChanged)
    // The project whose rename dialog is open ("" for none), and the dialog's text.
    Q_PROPERTY(QString renaming READ renaming NOTIFY renamingChanged)
    Q_PROPERTY(QString renameText READ renameText WRITE setRenameText NOTIFY renameTextChanged)
    // The project whose delete confirmation is open ("" for none), its title and warning.
    Q_PROPERTY(QString deleting READ deleting NOTIFY deletingChanged)
    Q_PROPERTY(QString deletionTitle READ deletionTitle NOTIFY deletingChanged)
    Q_PROPERTY(QString deletionWarning READ deletionWarning NOTIFY deletingChanged)
    // The open failure alert's message ("" while none is open).
    Q_PROPERTY(QString failure READ failure NOTIFY failureChanged)
    // A file drag hovers over the window, and the text of its overlay.
    Q_PROPERTY(bool dropTargeted READ dropTargeted WRITE setDropTargeted NOTIFY dropChanged)
    Q_PROPERTY(QString dropText READ dropText NOTIFY dropChanged)
    // The project page's search field.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // The full-text search's filters: a speaker ("" for every one) among the speakers its
    // last run found, and the period (0 all, 1 the last week, 2 month, 3 year).
    Q_PROPERTY(
        QString searchSpeaker READ searchSpeaker WRITE setSearchSpeaker NOTIFY searchFiltersChanged)
    Q_PROPERTY(int searchPeriod READ searchPeriod WRITE setSearchPeriod NOTIFY searchFiltersChanged)
    Q_PROPERTY(QStringList searchSpeakers READ searchSpeakers NOTIFY searchFiltersChanged)
    // The project page's documents section stands (not while searching).
    Q_PROPERTY(bool documentsShown READ documentsShown NOTIFY listChanged)
    // The project page's empty-state text, "" while records are listed.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY listChanged)
    // The knowledge base's last error (a project it refused), "" after a success.
    Q_PROPERTY(QString kbStatus READ kbStatus NOTIFY kbStatusChanged)
    // The title of the confirmation before the whole trash is removed for good.
    Q_PROPERTY(QString trashAllTitle READ trashAllTitle NOTIFY trashAllTitleChanged)
    Q_PROPERTY(corvela::ProjectSidebarModel* sidebar READ sidebar NOTIFY engineChanged)
    Q_PROPERTY(corvela::RecordListModel* records READ records NOTIFY engineChanged)
    Q_PROPERTY(corvela::SearchHitsModel* hits READ hits NOTIFY engineChanged)
    Q_PROPERTY(corvela::TrashListModel* trash READ trash NOTIFY engineChanged)
    Q_PROPERTY(corvela::DocumentListModel* documents READ documents NOTIFY engineChanged)
    Q_PROPERTY(corvela::RecordListActions* actions READ actions NOTIFY engineChanged)

public:
    // The full-text search starts this long after the last keystroke.
    static constexpr int kSearchPauseMs = 250;

    struct Item {
        enum class Kind { none, project, globalVocabulary, voiceprints, knowledge, trash };
        Kind kind = Kind::none;
        QString project;
        bool operator==(const Item&) const = default;
    };

    explicit MainWindow(QObject* parent = nullptr);
    ~MainWindow() override;

    Engine* engine() const;
    // Once: the controller the window shows. Takes the first selection at once.
    void setEngine(Engine* engine);

    const Item& item() const { return item_; }
    QString itemKind() const;
    QString itemProject() const { return item_.project; }
    QString openKind() const;
    QString openFile() const;
    QString openProject() const;
    bool creating() const { return creating_; }
    QString newName() const { return newName_; }
    void setNewName(const QString& name);
    QString renaming() const { return renaming_.value_or(QString()); }
    QString renameText() const { return renameText_; }
    void setRenameText(const QString& text);
    QString deleting() const { return deleting_.value_or(QString()); }
    QString deletionTitle() const;
    QString deletionWarning() const;
    QString failure() const { return failure_.value_or(QString()); }
    bool dropTargeted() const { return dropTargeted_; }
    void setDropTargeted(bool targeted);
    QString dropText() const;
    QString query() const { return query_; }
    void setQuery(const QString& query);
    QString searchSpeaker() const { return search_.speaker.value_or(QString()); }
    void setSearchSpeaker(const QString& speaker);
    int searchPeriod() const { return static_cast<int>(search_.period); }
    void setSearchPeriod(int period);
    QStringList searchSpeakers() const { return search_.speakers(); }
    bool documentsShown() const;
    QString emptyText() const;
    QString kbStatus() const;
    QString trashAllTitle() const;
    ProjectSidebarModel* sidebar() const { return sidebar_.get(); }
    RecordListModel* records() const { return records_.get(); }
    SearchHitsModel* hits() const { return hits_.get(); }
    TrashListModel* trash() const { return trash_.get(); }
    DocumentListModel* documents() const { return documents_.get(); }
    RecordListActions* actions() const { return actions_.get(); }
    KbSearch& search() { return search_; }

    // A fixed text of the window ("中文 / English") in the interface language. The QML hands
    // in engine.uiLang, the language it shows, so that its binding follows a switch.
    Q_INVOKABLE QString text(const QString& bilingual, const QString& uiLang) const;

    // The window appears: the knowledge base is read again, the first selection is taken
    // and a pending records request answered.
    Q_INVOKABLE void appeared();
    // A sidebar row was picked.
    Q_INVOKABLE void selectRow(int row);
    void select(const Item& item);
    // A record row of the project page, or a search hit, opens its file.
    Q_INVOKABLE void openRecord(int row);
    Q_INVOKABLE void openHit(int row);
    // A document row opens its file; the vocabulary row the project's vocabulary editor.
    Q_INVOKABLE void openDocument(int row);
    Q_INVOKABLE void openVocabulary();
    // Back from the open file to the selection's root page.
    Q_INVOKABLE void closeFile();

    // The new-project row: opened, Return, Escape.
    Q_INVOKABLE void beginNewProject();
    Q_INVOKABLE void submitNewProject();
    Q_INVOKABLE void cancelNewProject();
    // The rename dialog of a project: opened from its menu, OK, Cancel.
    Q_INVOKABLE void beginRename(const QString& project);
    Q_INVOKABLE void commitRename();
    Q_INVOKABLE void cancelRename();
    // The delete confirmation of a project: opened from its menu, Delete, Cancel.
    Q_INVOKABLE void beginDelete(const QString& project);
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();
    Q_INVOKABLE void dismissFailure();

    // Files dropped on the window: recordings and videos go to the media import, every other
    // file or folder into the drop's target project. False when none of them is a local file.
    Q_INVOKABLE bool handleDrop(const QList<QUrl>& urls);

    // The project the window falls back to when the selected one left the list: the target
    // project while it is listed, else the first one, else the empty name.
    static QString fallbackProject(const QStringList& projects, const QString& target);
    // Whether a dropped file goes to the media import: its extension names audio or video.
    static bool takesAsMedia(const QString& path);

signals:
    void engineChanged();
    void itemChanged();
    void pathChanged();
    void creatingChanged();
    void newNameChanged();
    void renamingChanged();
    void renameTextChanged();
    void deletingChanged();
    void failureChanged();
    void dropChanged();
    void queryChanged();
    void listChanged();
    void kbStatusChanged();
    void trashAllTitleChanged();
    void searchFiltersChanged();

private:
    QStringList projectNames() const;
    QString dropProject() const;
    void projectsChanged();
    void takeRecordsRequest();
    // What the detail column shows over the selection's root page.
    struct Page {
        enum class Kind { file, vocabulary };
        Kind kind = Kind::file;
        pelnor::KbFile file; // for the vocabulary only its project
    };

    void openPath(const pelnor::KbFile& file);
    void openPage(Page page);
    void scheduleSearch();
    void filtersChanged();
    void runSearch();

    QPointer<Engine> engine_;
    Item item_;
    std::optional<Page> path_;
    bool creating_ = false;
    QString newName_;
    std::optional<QString> renaming_;
    QString renameText_;
    std::optional<QString> deleting_;
    std::optional<QString> failure_;
    bool dropTargeted_ = false;
    QString query_;
    QString searchKey_;
    QTimer searchPause_;
    KbSearch search_;
    std::unique_ptr<ProjectSidebarModel> sidebar_;
    std::unique_ptr<RecordListModel> records_;
    std::unique_ptr<SearchHitsModel> hits_;
    std::unique_ptr<TrashListModel> trash_;
    std::unique_ptr<DocumentListModel> documents_;
    std::unique_ptr<RecordListActions> actions_;
};

} // namespace corvela
