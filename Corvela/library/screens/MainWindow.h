#pragma once

#include "async/MainTask.h"
#include "knowledge/KbSearch.h"
#include "languages/Wording.h"
#include "library/screens/DocumentListModel.h"
#include "library/screens/ProjectSidebarModel.h"
#include "library/screens/RecordListActions.h"
#include "library/screens/RecordListModel.h"
#include "library/screens/SearchHitsModel.h"
#include "library/screens/TrashListModel.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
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
// library items), the page pushed over it in the detail column, the project operations of
// the sidebar (new, rename, delete, export as a zip, the digest), the failure alert, records
// requests of the controller, drops of files, the documents added from the project page and
// the project page's search as the user types. It holds view state only; projects, files and
// the trash change through the controller. The window's QML makes it with the controller and
// its first selection; the window appears once they are set. Main thread only.
class MainWindow : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    // The selection taken on appearance while there is none, as itemKind and itemProject
    // name it; "" falls back to the target project.
    Q_PROPERTY(QString initialKind READ initialKind WRITE setInitialKind NOTIFY initialChanged)
    Q_PROPERTY(
        QString initialProject READ initialProject WRITE setInitialProject NOTIFY initialChanged)
    // The selected project's question page opens shortly after appearance.
    Q_PROPERTY(bool initialAsk READ initialAsk WRITE setInitialAsk NOTIFY initialChanged)
    // The window is on screen. Its making is its first appearance; each later showing after it
    // was hidden is another.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    // The selection: "" (none), "project", "globalVocabulary", "voiceprints", "knowledge" or
    // "trash"; for a project also its name.
    Q_PROPERTY(QString itemKind READ itemKind NOTIFY itemChanged)
    Q_PROPERTY(QString itemProject READ itemProject NOTIFY itemChanged)
    // The page on top of the detail column's stack: "" (the selection's root page), "record",
    // "document", "vocabulary" (a project's vocabulary editor) or "ask" (the questions asked
    // of a project); the file's name ("" for the last two), its project, and the title that
    // the back bar shows for a page without a title of its own.
    Q_PROPERTY(QString openKind READ openKind NOTIFY pathChanged)
    Q_PROPERTY(QString openFile READ openFile NOTIFY pathChanged)
    Q_PROPERTY(QString openProject READ openProject NOTIFY pathChanged)
    Q_PROPERTY(QString openTitle READ openTitle NOTIFY pathChanged)
    // The project that new records and imports go to, as the controller names it now; the
    // global vocabulary page shows it as its project.
    Q_PROPERTY(QString targetProject READ targetProject NOTIFY targetProjectChanged)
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
    // The project whose digest is being written ("" for none), the footer spinner's tooltip,
    // and whether a digest may start now (none runs and the language model is available).
    Q_PROPERTY(QString digesting READ digesting NOTIFY digestingChanged)
    Q_PROPERTY(QString digestTip READ digestTip NOTIFY digestingChanged)
    Q_PROPERTY(bool digestOffered READ digestOffered NOTIFY digestingChanged)
    // The exported project's archive waiting for the save panel ("" for none), and its name.
    Q_PROPERTY(QString exportArchive READ exportArchive NOTIFY exportChanged)
    Q_PROPERTY(QString exportName READ exportName NOTIFY exportChanged)
    // The open failure alert's message, worded by the view (empty while none is open).
    Q_PROPERTY(corvela::Wording failure READ failure NOTIFY failureChanged)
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
    // The knowledge base's last error (a project it refused), worded by the view; empty after
    // a success.
    Q_PROPERTY(corvela::Wording kbStatus READ kbStatus NOTIFY kbStatusChanged)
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
    // After each appearance: the AI consent is asked, and the question page opened.
    static constexpr int kConsentDelayMs = 800;
    static constexpr int kInitialAskDelayMs = 300;

    struct Item {
        enum class Kind { none, project, globalVocabulary, voiceprints, knowledge, trash };
        Kind kind = Kind::none;
        QString project;
        bool operator==(const Item&) const = default;
    };

    explicit MainWindow(QObject* parent = nullptr);
    ~MainWindow() override;

    Engine* engine() const;
    // Once: the controller the window shows. Made outside QML the window appears at once.
    void setEngine(Engine* engine);
    QString initialKind() const { return initialKind_; }
    void setInitialKind(const QString& kind);
    QString initialProject() const { return initialProject_; }
    void setInitialProject(const QString& project);
    bool initialAsk() const { return initialAsk_; }
    void setInitialAsk(bool ask);
    bool shown() const { return shown_; }
    void setShown(bool shown);

    void classBegin() override;
    void componentComplete() override;

    const Item& item() const { return item_; }
    QString itemKind() const;
    QString itemProject() const { return item_.project; }
    QString openKind() const;
    QString openFile() const;
    QString openProject() const;
    QString openTitle() const;
    QString targetProject() const;
    bool creating() const { return creating_; }
    QString newName() const { return newName_; }
    void setNewName(const QString& name);
    QString renaming() const { return renaming_.value_or(QString()); }
    QString renameText() const { return renameText_; }
    void setRenameText(const QString& text);
    QString deleting() const { return deleting_.value_or(QString()); }
    QString deletionTitle() const;
    QString deletionWarning() const;
    QString digesting() const { return digesting_.value_or(QString()); }
    QString digestTip() const;
    bool digestOffered() const;
    QString exportArchive() const { return exportArchive_; }
    QString exportName() const;
    Wording failure() const { return failure_.value_or(Wording()); }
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
    Wording kbStatus() const;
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
    // The text of a short key ("settings", "kb_title") in the interface language.
    Q_INVOKABLE QString key(const QString& name, const QString& uiLang) const;

    // The window appears: the knowledge base is read again, the first selection is taken
    // and a pending records request answered; shortly after, the AI consent is asked and,
    // with initialAsk, the selected project's question page opens.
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
    // The questions asked of a project (the start screen's link).
    Q_INVOKABLE void openAsk(const QString& project);
    // A file of a project by its name (a linked folder's document, an answer's source).
    Q_INVOKABLE void openProjectFile(const QString& project, const QString& name);
    // Back from the page on top to the one below it.
    Q_INVOKABLE void closeFile();
    // The project page's open panel chose these files and folders: they go into the project.
    Q_INVOKABLE void addDocuments(const QList<QUrl>& urls);

    // The new-project row: opened, Return, Escape.
    Q_INVOKABLE void beginNewProject();
    Q_INVOKABLE void submitNewProject();
    Q_INVOKABLE void cancelNewProject();
    // The rename dialog and the delete confirmation of a project: opened from its menu, OK or
    // Delete, Cancel. Neither opens while a session runs, and a session that begins closes
    // them without a change.
    Q_INVOKABLE void beginRename(const QString& project);
    Q_INVOKABLE void commitRename();
    Q_INVOKABLE void cancelRename();
    Q_INVOKABLE void beginDelete(const QString& project);
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();
    Q_INVOKABLE void dismissFailure();
    // Export the whole project: its folder packed as "<project>.zip", which then waits for
    // the save panel (exportChanged). A pack that fails opens the failure alert.
    Q_INVOKABLE void exportProject(const QString& project);
    // The save panel chose `target` for the waiting archive, or was cancelled.
    Q_INVOKABLE void saveExport(const QUrl& target);
    Q_INVOKABLE void cancelExport();
    // The language model writes the project's digest; once stored, the project opens on it.
    // A failure opens the failure alert. One digest at a time.
    Q_INVOKABLE void writeDigest(const QString& project);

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
    void targetProjectChanged();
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
    void initialChanged();
    void shownChanged();
    void digestingChanged();
    void exportChanged();

private:
    QStringList projectNames() const;
    QString dropProject() const;
    void projectsChanged();
    void takeRecordsRequest();
    // What the detail column shows over the selection's root page.
    struct Page {
        enum class Kind { file, vocabulary, ask };
        Kind kind = Kind::file;
        pelnor::KbFile file; // for the vocabulary and the questions only its project
    };

    void openPath(const pelnor::KbFile& file);
    void openPage(Page page);
    void scheduleSearch();
    void filtersChanged();
    void runSearch();
    void setFailure(const Wording& message);
    static QCoro::Task<> runDigest(QPointer<MainWindow> self, QPointer<Engine> engine,
                                   QString project);

    QPointer<Engine> engine_;
    bool parsing_ = false;
    QString initialKind_;
    QString initialProject_;
    bool initialAsk_ = false;
    bool shown_ = false;
    bool hidden_ = false;
    Item item_;
    // The pages pushed over the root page, the top one last.
    std::vector<Page> path_;
    std::optional<QString> digesting_;
    MainTask digestTask_;
    QString exportArchive_;
    bool creating_ = false;
    QString newName_;
    std::optional<QString> renaming_;
    QString renameText_;
    std::optional<QString> deleting_;
    std::optional<Wording> failure_;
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
