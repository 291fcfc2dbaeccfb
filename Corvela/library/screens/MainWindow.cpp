/*
 * Turns user actions and engine signals into the main window's view state, which QML reads back
 * through notifying properties. setEngine() builds the list models and wires the signals;
 * appeared() then refreshes the knowledge base, takes a first selection and answers a waiting
 * records request. Selection changes go through select(), which clears the pushed pages, resets
 * the search and points the models at the chosen project before announcing itself. Typed text and
 * filters pass through scheduleSearch(), which compares a key and starts a timer or calls
 * runSearch() directly. Renames, deletions and digests are handed to the engine, and the selection
 * follows the project list it reports.
 */
#include "library/screens/MainWindow.h"

#include "binding/Assign.h"
#include "import/ImportPipeline.h"
#include "languages/L10n.h"
#include "languages/TextTrim.h"
#include "library/RecordList.h"
#include "records/ZipFolder.h"
#include "records/screens/RecordExport.h"
#include "session/Engine.h" // and the parts it owns
#include "session/ErrorMessage.h"
#include "session/records/RecordsRequest.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>
#include <chrono>

namespace corvela {

namespace {

// Takes the time from the engine's clock service, so the models and the search share one notion of
// now. QDateTime keeps milliseconds, hence the cast that drops finer digits.
QDateTime wallNow(Engine& engine) {
    return QDateTime::fromStdTimePoint(
        std::chrono::time_point_cast<std::chrono::milliseconds>(engine.services().clock->wall()));
}

// Indexed by the value of Item::Kind, so the order must match that enum: "trash" stands at 5, as
// Kind::trash does. itemKind() reads the table by index and appeared() searches it for the way
// back.
constexpr const char* kItemKinds[] = {"",          "project", "globalVocabulary", "voiceprints",
                                      "knowledge", "trash"};

// The knowledge base's entry of a project's file, when it lists one.
std::optional<pelnor::KbFile> listedFile(Engine& engine, const QString& project,
                                         const QString& name) {
    // Converted once here rather than for each file compared in the loop.
    const std::string wantedProject = project.toStdString();
    const std::string wantedName = name.toStdString();
    const std::vector<pelnor::KbFile>& files = engine.knowledge().kbFiles();
    const auto found = std::ranges::find_if(files, [&](const pelnor::KbFile& file) {
        return file.project == wantedProject && file.name == wantedName;
    });
    // Returned as a copy, so the caller's file does not depend on the listing, which may be
    // replaced at the next refresh.
    return found != files.end() ? std::optional(*found) : std::nullopt;
}

} // namespace

MainWindow::MainWindow(QObject* parent) : QObject(parent) {
    // Starting a running single-shot timer begins its wait anew, so a burst of keystrokes ends in
    // one search, 250 ms after the last.
    searchPause_.setSingleShot(true);
    searchPause_.setInterval(kSearchPauseMs);
    connect(&searchPause_, &QTimer::timeout, this, &MainWindow::runSearch);
}

MainWindow::~MainWindow() = default;

Engine* MainWindow::engine() const {
    return engine_;
}

void MainWindow::setEngine(Engine* engine) {
    // Setting an engine a second time does nothing: the connections below would otherwise be made
    // twice and the models replaced under the QML that shows them.
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    // Holds the bare engine pointer, so it may be called only while the engine lives.
    const auto now = [engine] { return wallNow(*engine); };
    sidebar_ = std::make_unique<ProjectSidebarModel>(*engine);
    records_ = std::make_unique<RecordListModel>(engine->knowledge(), engine->projects(),
                                                 engine->recordEdits(), now);
    // Built on the member search_, which is declared before hits_ and therefore destroyed after
    // it.
    hits_ = std::make_unique<SearchHitsModel>(search_);
    trash_ = std::make_unique<TrashListModel>(engine->trashFolder(), now);
    records_->setMeetingFile([engine] { return engine->records().meetingFile(); });
    documents_ = std::make_unique<DocumentListModel>(engine->knowledge());
    actions_ = std::make_unique<RecordListActions>(*engine, *records_);
    connect(actions_.get(), &RecordListActions::projectChosen, this,
            [this](const QString& project) { select({Item::Kind::project, project}); });
    connect(&search_, &KbSearch::speakersChanged, this, &MainWindow::searchFiltersChanged);
    connect(documents_.get(), &RowModel::countChanged, this, &MainWindow::listChanged);
    connect(documents_.get(), &DocumentListModel::hasFoldersChanged, this,
            &MainWindow::listChanged);
    KnowledgeControl& knowledge = engine->knowledge();
    // Connected before the loop below, and slots run in the order of connection: a selection whose
    // project is gone has moved on before dropChanged makes QML read dropText again.
    connect(&knowledge, &KnowledgeControl::kbProjectsChanged, this, &MainWindow::projectsChanged);
    // The target falls back to another project when its own goes.
    for (const auto changed :
         {&KnowledgeControl::kbProjectsChanged, &KnowledgeControl::targetProjectChanged}) {
        connect(&knowledge, changed, this, [this] {
            emit targetProjectChanged();
            emit dropChanged();
        });
    }
    // The number of files is part of the search key, so a changed count leads to a new search even
    // though the text stayed the same.
    connect(&knowledge, &KnowledgeControl::kbFilesChanged, this, &MainWindow::scheduleSearch);
    connect(&knowledge, &KnowledgeControl::kbDocumentsChanged, &search_, &KbSearch::filesChanged);
    connect(engine, &Engine::recordsRequestChanged, this, &MainWindow::takeRecordsRequest);
    connect(&knowledge, &KnowledgeControl::kbStatusChanged, this, &MainWindow::kbStatusChanged);
    connect(&knowledge, &KnowledgeControl::kbLoadingChanged, this, &MainWindow::listChanged);
    connect(records_.get(), &RowModel::countChanged, this, &MainWindow::listChanged);
    connect(trash_.get(), &RowModel::countChanged, this, &MainWindow::trashAllTitleChanged);
    // emptyText, dropText, deletionTitle and trashAllTitle are worded when they are read. The
    // signals at the end make QML read them again in the new language, once the models have been
    // retranslated.
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, [this] {
        sidebar_->retranslate();
        records_->retranslate();
        hits_->retranslate();
        trash_->retranslate();
        emit listChanged();
        emit dropChanged();
        emit deletingChanged();
        emit trashAllTitleChanged();
    });
    // digestOffered depends on whether the engine's AI is available, and it is notified through
    // digestingChanged.
    connect(engine, &Engine::aiChanged, this, &MainWindow::digestingChanged);
    // A session files into a project: a rename or delete question asked before it began is
    // withdrawn.
    connect(engine, &Engine::eventActiveChanged, this, [this] {
        // The signal comes for the end of a session too; only the beginning withdraws the
        // questions.
        if (engine_->eventActive()) {
            cancelRename();
            cancelDelete();
        }
    });
    // Emitted once all models exist, because the sidebar, records, hits and other model properties
    // notify through this signal and were null until now.
    emit engineChanged();
    // While QML is still creating the object, initialKind and its companions may not be set yet,
    // so componentComplete() makes the appearance instead. Without QML parsing_ is false and the
    // window appears here.
    if (!parsing_) {
        appeared();
    }
}

void MainWindow::setInitialKind(const QString& kind) {
    assign(this, initialKind_, kind, &MainWindow::initialChanged);
}

void MainWindow::setInitialProject(const QString& project) {
    assign(this, initialProject_, project, &MainWindow::initialChanged);
}

void MainWindow::setInitialAsk(bool ask) {
    assign(this, initialAsk_, ask, &MainWindow::initialChanged);
}

void MainWindow::setShown(bool shown) {
    if (!assign(this, shown_, shown, &MainWindow::shownChanged)) {
        return;
    }
    // hidden_ is set at the first hiding and stays set. The first change to shown is thus no
    // appearance, as setEngine() or componentComplete() already made it; showing, hiding and
    // showing again calls appeared() once from here.
    if (!shown) {
        hidden_ = true;
    } else if (hidden_) {
        appeared();
    }
}

// QML calls this before it assigns the properties and componentComplete() after them; parsing_
// marks the time between.
void MainWindow::classBegin() {
    parsing_ = true;
}

void MainWindow::componentComplete() {
    parsing_ = false;
    appeared();
}

QString MainWindow::itemKind() const {
    return QString::fromLatin1(kItemKinds[static_cast<int>(item_.kind)]);
}

QString MainWindow::openKind() const {
    if (path_.empty()) {
        return {};
    }
    switch (path_.back().kind) {
    case Page::Kind::vocabulary:
        return QStringLiteral("vocabulary");
    case Page::Kind::ask:
        return QStringLiteral("ask");
    case Page::Kind::file:
        // A file page does not store whether it is a record or a document; the file's name decides
        // it below at each reading.
        break;
    }
    return RecordList::isRecord(QString::fromStdString(path_.back().file.name))
               ? QStringLiteral("record")
               : QStringLiteral("document");
}

QString MainWindow::openFile() const {
    return path_.empty() ? QString() : QString::fromStdString(path_.back().file.name);
}

QString MainWindow::openProject() const {
    return path_.empty() ? QString() : QString::fromStdString(path_.back().file.project);
}

QString MainWindow::openTitle() const {
    // The other pages carry their titles themselves.
    if (path_.empty() || path_.back().kind != Page::Kind::vocabulary) {
        return {};
    }
    return L10n::text(QStringLiteral("词表 / Vocabulary")) + QStringLiteral(" · ") + openProject();
}

QString MainWindow::digestTip() const {
    if (!digesting_) {
        return {};
    }
    return L10n::pair(QStringLiteral("正在生成「%@」的摘要…"),
                      QStringLiteral("Writing the digest for \"%@\"…"), {*digesting_});
}

// Serves both as the property for QML and as the guard of writeDigest(), so a digest cannot start
// in a state where it is not offered.
bool MainWindow::digestOffered() const {
    return engine_ && !digesting_ && engine_->aiAvailable();
}

QString MainWindow::exportName() const {
    return exportArchive_.isEmpty() ? QString() : QFileInfo(exportArchive_).fileName();
}

QString MainWindow::targetProject() const {
    return engine_ ? engine_->knowledge().targetProject() : QString();
}

void MainWindow::setNewName(const QString& name) {
    assign(this, newName_, name, &MainWindow::newNameChanged);
}

void MainWindow::setRenameText(const QString& text) {
    assign(this, renameText_, text, &MainWindow::renameTextChanged);
}

QString MainWindow::deletionTitle() const {
    if (!deleting_) {
        return {};
    }
    return L10n::pair(QStringLiteral("删除项目「%@」？"), QStringLiteral("Delete project \"%@\"?"),
                      {*deleting_});
}

QString MainWindow::deletionWarning() const {
    return deleting_ && engine_ ? engine_->projectDeletionWarning(*deleting_) : QString();
}

void MainWindow::setDropTargeted(bool targeted) {
    assign(this, dropTargeted_, targeted, &MainWindow::dropChanged);
}

QString MainWindow::dropText() const {
    return L10n::pair(QStringLiteral("松开：录音和视频会被处理，文档加入「%@」"),
                      QStringLiteral("Drop: recordings and videos are processed, documents go "
                                     "into %@"),
                      {dropProject()});
}

void MainWindow::setQuery(const QString& query) {
    if (!assign(this, query_, query, &MainWindow::queryChanged)) {
        return;
    }
    // The record list filters with every change of the text; only the full-text search waits for
    // the pause in typing.
    if (records_) {
        records_->setQuery(query);
    }
    // documentsShown and emptyText both depend on whether the query is empty.
    emit listChanged();
    scheduleSearch();
}

void MainWindow::setSearchSpeaker(const QString& speaker) {
    // QML has no optional, so "" stands for no speaker here and in searchSpeaker(). Mapping it to
    // nullopt lets the comparison below recognise an unchanged choice.
    const std::optional<QString> wanted =
        speaker.isEmpty() ? std::nullopt : std::optional<QString>(speaker);
    if (wanted == search_.speaker) {
        return;
    }
    search_.speaker = wanted;
    emit searchFiltersChanged();
    filtersChanged();
}

void MainWindow::setSearchPeriod(int period) {
    // Numbers outside the enum are ignored before the cast, so search_.period always holds a named
    // period.
    if (period < 0 || period > static_cast<int>(KbSearch::Period::year) ||
        period == searchPeriod()) {
        return;
    }
    search_.period = static_cast<KbSearch::Period>(period);
    emit searchFiltersChanged();
    filtersChanged();
}

void MainWindow::filtersChanged() {
    // A filter picked is no keystroke: the hits follow it at once.
    scheduleSearch();
    // The timer runs only when scheduleSearch() found a query to search for, or when a keystroke's
    // search is still waiting. Without a query scheduleSearch() has already run the search itself,
    // and nothing is left to hurry.
    if (searchPause_.isActive()) {
        searchPause_.stop();
        runSearch();
    }
}

bool MainWindow::documentsShown() const {
    return documents_ && item_.kind == Item::Kind::project && query_.isEmpty() &&
           (documents_->count() > 0 || documents_->hasFolders());
}

QString MainWindow::emptyText() const {
    // The hint belongs to a project page without records; other selections get no text.
    if (!records_ || records_->count() > 0 || item_.kind != Item::Kind::project) {
        return {};
    }
    // Asked before the texts for an empty list, since a list that is still loading does not yet
    // mean there are no records.
    if (engine_->knowledge().kbLoading()) {
        return L10n::text(QStringLiteral(
            "正在读取同步文件夹里的记录… / Reading the records in the sync folder…"));
    }
    return L10n::text(query_.isEmpty()
                          ? QStringLiteral("这个项目还没有会议记录 / No meeting records in this "
                                           "project yet")
                          : QStringLiteral("没有匹配的记录 / No matching records"));
}

QString MainWindow::text(const QString& bilingual, const QString& uiLang) const {
    Q_UNUSED(uiLang)
    return L10n::text(bilingual);
}

QString MainWindow::key(const QString& name, const QString& uiLang) const {
    Q_UNUSED(uiLang)
    return L10n::key(name);
}

Wording MainWindow::kbStatus() const {
    return engine_ ? engine_->knowledge().kbStatusWording() : Wording();
}

QString MainWindow::trashAllTitle() const {
    // Before the engine is set there is no trash model and the count is 0. Only a count of 1 takes
    // the English singular; 0 and 2 both read "these files".
    const int count = trash_ ? trash_->count() : 0;
    return L10n::pair(QStringLiteral("彻底删除这 %@ 个文件？"),
                      count == 1 ? QStringLiteral("Remove this %@ file for good?")
                                 : QStringLiteral("Remove these %@ files for good?"),
                      {QString::number(count)});
}

void MainWindow::appeared() {
    if (!engine_) {
        return;
    }
    engine_->knowledge().refreshKnowledgeBase();
    // A later appearance keeps the selection the user left; only a window without one takes the
    // initial kind.
    if (item_.kind == Item::Kind::none) {
        const auto* initial = std::ranges::find_if(
            kItemKinds, [&](const char* kind) { return initialKind_ == QLatin1StringView(kind); });
        // An empty kind has to be tested by itself, because it would match the table's first entry
        // and select nothing. An unknown word ends at std::end; both cases fall back to the target
        // project.
        if (initialKind_.isEmpty() || initial == std::end(kItemKinds)) {
            select({Item::Kind::project, engine_->knowledge().targetProject()});
        } else {
            // The distance from the table's start is the enum value: "voiceprints" is found at 3,
            // which is Kind::voiceprints.
            const auto kind = static_cast<Item::Kind>(initial - std::begin(kItemKinds));
            select({kind, kind == Item::Kind::project ? initialProject_ : QString()});
        }
    }
    // Comes after the first selection, so that a waiting request has the last word on what is
    // shown.
    takeRecordsRequest();
    // The timer is dropped with the window, its context object, but the engine can go separately
    // during the wait; hence the guarded pointer.
    const QPointer<Engine> engine = engine_;
    QTimer::singleShot(kConsentDelayMs, this, [engine] {
        if (engine) {
            engine->askAiConsentIfNeeded();
        }
    });
    if (initialAsk_) {
        // The project is read when the timer fires, so a selection made in the meantime, such as
        // one from a records request, is the one asked about.
        QTimer::singleShot(kInitialAskDelayMs, this, [this] {
            if (item_.kind == Item::Kind::project) {
                openAsk(item_.project);
            }
        });
    }
}

void MainWindow::selectRow(int row) {
    if (!sidebar_ || row < 0 || row >= sidebar_->count()) {
        return;
    }
    const SidebarRow& picked = sidebar_->rows()[static_cast<std::size_t>(row)];
    // Sidebar kinds start at the project, without a value for none, so they lie one below
    // Item::Kind: 0 becomes 1, project. The two enums must keep the same order.
    select({static_cast<Item::Kind>(static_cast<int>(picked.kind) + 1), picked.name});
}

void MainWindow::select(const Item& item) {
    // Picking the selected item again changes nothing: open pages, query and filters stay.
    if (item == item_) {
        return;
    }
    // Set before the calls below, whose signals can make QML read the selection while this method
    // still runs.
    item_ = item;
    if (!path_.empty()) {
        path_.clear();
        emit pathChanged();
    }
    if (item_.kind == Item::Kind::project) {
        // A name that is not listed can be selected, for example one that submitNewProject() was
        // refused, but it must not become the target for new records.
        if (projectNames().contains(item_.project)) {
            engine_->knowledge().setTargetProject(item_.project);
        }
        // The page of another project starts afresh.
        assign(this, query_, QString(), &MainWindow::queryChanged);
        // The window's own setQuery() is not used, since it would schedule a search while the old
        // speaker and period are still set. The single scheduleSearch() below covers text, filters
        // and project together.
        records_->setQuery({});
        if (search_.speaker || search_.period != KbSearch::Period::all) {
            search_.speaker.reset();
            search_.period = KbSearch::Period::all;
            emit searchFiltersChanged();
        }
        records_->setProject(item_.project);
        documents_->setProject(item_.project);
        scheduleSearch();
    } else if (item_.kind == Item::Kind::trash) {
        // Entries past their 30 days go before the page lists what is left.
        engine_->loadTrash();
    }
    // Emitted after the models have their new project, so a page that QML builds in answer finds
    // matching lists.
    emit itemChanged();
    emit listChanged();
    emit dropChanged();
}

// Rows come from QML, where -1 is the usual value for no row, and a list may have shrunk since the
// click. A row out of range is ignored, here as in openHit() and openDocument().
void MainWindow::openRecord(int row) {
    if (records_ && row >= 0 && row < records_->count()) {
        openPath(records_->rows()[static_cast<std::size_t>(row)].file);
    }
}

void MainWindow::openHit(int row) {
    if (hits_ && row >= 0 && row < hits_->count()) {
        openPath(hits_->rows()[static_cast<std::size_t>(row)].file);
    }
}

void MainWindow::openDocument(int row) {
    if (documents_ && row >= 0 && row < documents_->count()) {
        openPath(documents_->rows()[static_cast<std::size_t>(row)]);
    }
}

void MainWindow::openVocabulary() {
    if (item_.kind == Item::Kind::project) {
        openPage({.kind = Page::Kind::vocabulary,
                  .file = {.name = {}, .project = item_.project.toStdString()}});
    }
}

void MainWindow::openAsk(const QString& project) {
    if (engine_ && !project.isEmpty()) {
        openPage({.kind = Page::Kind::ask, .file = {.name = {}, .project = project.toStdString()}});
    }
}

void MainWindow::openProjectFile(const QString& project, const QString& name) {
    if (!engine_ || name.isEmpty()) {
        return;
    }
    // A file the listing does not hold yet opens all the same; its page says what it finds.
    openPath(listedFile(*engine_, project, name)
                 .value_or(
                     pelnor::KbFile{.name = name.toStdString(), .project = project.toStdString()}));
}

// With no page pushed there is nothing to go back from, and no signal is sent.
void MainWindow::closeFile() {
    if (!path_.empty()) {
        path_.pop_back();
        emit pathChanged();
    }
}

void MainWindow::addDocuments(const QList<QUrl>& urls) {
    if (!engine_ || item_.kind != Item::Kind::project) {
        return;
    }
    // Addresses that are not local files are left out; if none remain, the engine is not called.
    QStringList paths;
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    if (!paths.isEmpty()) {
        engine_->addFilesToKnowledgeBase(paths, item_.project);
    }
}

void MainWindow::openPath(const pelnor::KbFile& file) {
    // The page keeps its own copy of the file, so it stays valid when the model row it came from
    // is reset.
    openPage({.kind = Page::Kind::file, .file = file});
}

void MainWindow::openPage(Page page) {
    path_.push_back(std::move(page));
    emit pathChanged();
}

void MainWindow::beginNewProject() {
    assign(this, creating_, true, &MainWindow::creatingChanged);
}

void MainWindow::submitNewProject() {
    // A name of blanks alone creates nothing and just closes the field.
    const QString name = trimBlanks(newName_);
    if (!name.isEmpty()) {
        // A name the knowledge base refuses is selected all the same; its reason is the
        // status line's.
        engine_->knowledge().setKbFailure(engine_->knowledge().createProject(name));
        // Refreshed before select(), which makes a project the target only if it is listed by
        // then.
        engine_->knowledge().refreshKnowledgeBase();
        select({Item::Kind::project, name});
        setNewName({});
    }
    assign(this, creating_, false, &MainWindow::creatingChanged);
}

void MainWindow::cancelNewProject() {
    setNewName({});
    assign(this, creating_, false, &MainWindow::creatingChanged);
}

void MainWindow::beginRename(const QString& project) {
    if (engine_ && engine_->eventActive()) {
        return;
    }
    // The text is filled in before renamingChanged opens the dialog, so the dialog starts with the
    // current name.
    setRenameText(project);
    renaming_ = project;
    emit renamingChanged();
}

void MainWindow::commitRename() {
    if (!renaming_ || engine_->eventActive()) {
        cancelRename();
        return;
    }
    // Copied, because cancelRename() resets renaming_ and can also be called by a session that
    // begins.
    const QString old = *renaming_;
    const QString name = trimBlanks(renameText_);
    // Taken before the rename: the projects' change it announces moves a selection away
    // from a name that is gone.
    const bool selected = item_ == Item{Item::Kind::project, old};
    engine_->renameProject(old, name);
    // Followed only when the rename happened: a name refused because another project has it
    // is listed too, and must not take the selection there.
    const QStringList names = projectNames();
    // Renaming "Notes" to "Work" leaves "Work" without "Notes" in the list, and the selection
    // follows. If another "Work" already existed, both names are still listed and the selection
    // stays. An unchanged name also fails the second test.
    if (selected && names.contains(name) && !names.contains(old)) {
        select({Item::Kind::project, name});
    }
    cancelRename();
}

void MainWindow::cancelRename() {
    if (renaming_) {
        renaming_.reset();
        emit renamingChanged();
    }
}

void MainWindow::beginDelete(const QString& project) {
    if (engine_ && engine_->eventActive()) {
        return;
    }
    deleting_ = project;
    emit deletingChanged();
}

void MainWindow::confirmDelete() {
    if (!deleting_) {
        return;
    }
    // Copied before cancelDelete() empties deleting_. The dialog is thus closed before the
    // deletion, whose change of the project list can move the selection through projectsChanged().
    const QString name = *deleting_;
    cancelDelete();
    if (!engine_->eventActive()) {
        engine_->deleteProject(name);
    }
}

void MainWindow::cancelDelete() {
    if (deleting_) {
        deleting_.reset();
        emit deletingChanged();
    }
}

void MainWindow::dismissFailure() {
    if (failure_) {
        failure_.reset();
        emit failureChanged();
    }
}

void MainWindow::setFailure(const Wording& message) {
    failure_ = message;
    emit failureChanged();
}

void MainWindow::exportProject(const QString& project) {
    if (!engine_) {
        return;
    }
    // On the main thread as the user waits: the archive is what the save panel then offers.
    const auto archive = zipFolder(QDir(engine_->knowledge().kbRoot()).filePath(project), project,
                                   wallNow(*engine_));
    // A failed pack leaves exportArchive_ as it was; the reason goes both to the log and to the
    // alert.
    if (!archive) {
        engine_->services().logWarning(QStringLiteral("[kb] project export failed: ") +
                                       archive.error());
        setFailure(Wording::of(archive.error()));
        return;
    }
    assign(this, exportArchive_, *archive, &MainWindow::exportChanged);
}

void MainWindow::saveExport(const QUrl& target) {
    if (exportArchive_.isEmpty()) {
        return;
    }
    if (!target.isLocalFile()) {
        cancelExport();
        return;
    }
    // Copied before cancelExport() clears the path. The archive stops waiting whether or not the
    // copy worked, so another try begins with exportProject().
    const auto saved = RecordExport::saveCopy(exportArchive_, target.toLocalFile());
    cancelExport();
    if (!saved) {
        setFailure(saved.error());
    }
}

void MainWindow::cancelExport() {
    assign(this, exportArchive_, QString(), &MainWindow::exportChanged);
}

void MainWindow::writeDigest(const QString& project) {
    if (!digestOffered() || project.isEmpty()) {
        return;
    }
    // Set before the task starts, so that digestOffered() already refuses a second call while the
    // first one runs.
    digesting_ = project;
    emit digestingChanged();
    // The coroutine may outlive the window or the engine. It is static and gets guarded pointers
    // and its own copy of the name, so it never relies on this object still being there.
    const QPointer<MainWindow> self(this);
    const QPointer<Engine> engine = engine_;
    digestTask_ = MainTask::start(
        [=](std::shared_ptr<CancellationToken>) { return runDigest(self, engine, project); });
}

QCoro::Task<> MainWindow::runDigest(QPointer<MainWindow> self, QPointer<Engine> engine,
                                    QString project) {
    const auto stored = co_await engine->writeProjectDigest(project);
    // Either object may have been destroyed while the coroutine was suspended, so both are checked
    // before anything is touched.
    if (!self || !engine) {
        co_return;
    }
    // Publishing the request leads to takeRecordsRequest() by way of recordsRequestChanged. If the
    // listing does not hold the stored file yet, the request carries no file and just the project
    // is opened.
    if (stored) {
        // Answered like any request: the project is selected and the digest opens on it.
        engine->setRecordsRequest(RecordsRequest{.project = project,
                                                 .file = listedFile(*engine, project, *stored),
                                                 .stamp = engine->services().clock->wall()});
    } else {
        self->setFailure(errorWording(stored.error()));
    }
    // Done after success and failure alike; otherwise no further digest would be offered.
    self->digesting_.reset();
    emit self->digestingChanged();
}

bool MainWindow::handleDrop(const QList<QUrl>& urls) {
    if (!engine_) {
        return false;
    }
    // Taken once, before any file goes anywhere.
    const QString project = dropProject();
    bool any = false;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) {
            continue;
        }
        any = true;
        const QString path = url.toLocalFile();
        // Each file is routed separately, so one drop can mix kinds: "talk.mp3" goes to the
        // importer and "plan.pdf" into the project.
        if (takesAsMedia(path)) {
            engine_->importer().prepare(path, false);
        } else {
            engine_->addFilesToKnowledgeBase({path}, project);
        }
    }
    // The drag has ended, so the overlay goes even when nothing in the drop could be used.
    setDropTargeted(false);
    return any;
}

QString MainWindow::fallbackProject(const QStringList& projects, const QString& target) {
    if (projects.contains(target)) {
        return target;
    }
    // front() may not be called on an empty list. With "A" and "B" listed and target "C", the
    // result is "A".
    return projects.isEmpty() ? QString() : projects.front();
}

bool MainWindow::takesAsMedia(const QString& path) {
    // A folder named "talk.mp4" would pass the test of extensions below, yet it belongs in the
    // knowledge base.
    if (QFileInfo(path).isDir()) {
        return false;
    }
    // Static, so the database object is shared by later calls. MatchExtension looks at the name
    // alone and does not open the file; an unknown or absent extension gives a general type and
    // hence false.
    static const QMimeDatabase mimes;
    const QMimeType type = mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return type.name().startsWith(u"audio/") || type.name().startsWith(u"video/");
}

QStringList MainWindow::projectNames() const {
    QStringList names;
    for (const pelnor::KbProject& project : engine_->knowledge().kbProjects()) {
        names << QString::fromStdString(project.name);
    }
    return names;
}

QString MainWindow::dropProject() const {
    if (!engine_) {
        return {};
    }
    // A selected project takes the drop even when it is not the target; any other page sends it to
    // the target project.
    return item_.kind == Item::Kind::project ? item_.project : engine_->knowledge().targetProject();
}

void MainWindow::projectsChanged() {
    const QStringList names = projectNames();
    // With no projects left the fallback is the empty name. The selection is then a project
    // without a name, and select() ignores a repeat of it.
    if (item_.kind == Item::Kind::project && !names.contains(item_.project)) {
        select({Item::Kind::project, fallbackProject(names, engine_->knowledge().targetProject())});
    }
}

void MainWindow::takeRecordsRequest() {
    if (!engine_ || !engine_->recordsRequest()) {
        return;
    }
    // Copied first, since the engine's request is cleared next. Should the clearing signal back
    // into this method, the nested call finds no request and returns.
    const RecordsRequest request = *engine_->recordsRequest();
    // Consumed whatever follows, so the same request published again is a new one.
    engine_->setRecordsRequest(std::nullopt);
    if (!projectNames().contains(request.project)) {
        return;
    }
    select({Item::Kind::project, request.project});
    // select() returns early when the project is already selected and then leaves its pages open,
    // so they are cleared here before the requested file is pushed.
    if (!path_.empty()) {
        path_.clear();
        emit pathChanged();
    }
    if (request.file) {
        openPath(*request.file);
    }
}

void MainWindow::scheduleSearch() {
    if (!engine_ || item_.kind != Item::Kind::project) {
        return;
    }
    // Searched again when the text, the project or the number of files changes.
    const QString key = item_.project + u'\n' + query_ + u'|' +
                        QString::number(engine_->knowledge().kbFiles().size()) + u'\n' +
                        searchSpeaker() + u'\n' + QString::number(searchPeriod());
    // Project "P", query "tax", 12 files, no speaker and period 1 give "P\ntax|12\n\n1". The same
    // key again means nothing relevant changed, and a search already waiting or done is left
    // alone.
    if (key == searchKey_) {
        return;
    }
    searchKey_ = key;
    search_.project = item_.project;
    search_.setQuery(query_);
    // Typing waits for the pause; an emptied field does not, so the hits of the old text do not
    // linger.
    if (search_.hasQuery()) {
        searchPause_.start();
    } else {
        searchPause_.stop();
        runSearch();
    }
}

void MainWindow::runSearch() {
    if (!engine_) {
        return;
    }
    // Set once more because the selection may have moved during the pause since scheduleSearch().
    search_.project = item_.project;
    search_.run(engine_->knowledge().kbFiles(), engine_->knowledge().kbRoot(), wallNow(*engine_));
}

} // namespace corvela
