#include "library/screens/MainWindow.h"

#include "binding/Assign.h"
#include "import/ImportPipeline.h"
#include "languages/L10n.h"
#include "languages/TextTrim.h"
#include "library/RecordList.h"
#include "session/Engine.h" // and the parts it owns

#include <QFileInfo>
#include <QMimeDatabase>

#include <chrono>

namespace corvela {

namespace {

QDateTime wallNow(Engine& engine) {
    return QDateTime::fromStdTimePoint(
        std::chrono::time_point_cast<std::chrono::milliseconds>(engine.services().clock->wall()));
}

} // namespace

MainWindow::MainWindow(QObject* parent) : QObject(parent) {
    searchPause_.setSingleShot(true);
    searchPause_.setInterval(kSearchPauseMs);
    connect(&searchPause_, &QTimer::timeout, this, &MainWindow::runSearch);
}

MainWindow::~MainWindow() = default;

Engine* MainWindow::engine() const {
    return engine_;
}

void MainWindow::setEngine(Engine* engine) {
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    const auto now = [engine] { return wallNow(*engine); };
    sidebar_ = std::make_unique<ProjectSidebarModel>(*engine);
    records_ = std::make_unique<RecordListModel>(engine->knowledge(), engine->projects(),
                                                 engine->recordEdits(), now);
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
    connect(&knowledge, &KnowledgeControl::kbProjectsChanged, this, &MainWindow::projectsChanged);
    connect(&knowledge, &KnowledgeControl::kbFilesChanged, this, &MainWindow::scheduleSearch);
    connect(engine, &Engine::recordsRequestChanged, this, &MainWindow::takeRecordsRequest);
    connect(&knowledge, &KnowledgeControl::kbStatusChanged, this, &MainWindow::kbStatusChanged);
    connect(&knowledge, &KnowledgeControl::kbLoadingChanged, this, &MainWindow::listChanged);
    connect(records_.get(), &RowModel::countChanged, this, &MainWindow::listChanged);
    connect(trash_.get(), &RowModel::countChanged, this, &MainWindow::trashAllTitleChanged);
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
    emit engineChanged();
    appeared();
}

QString MainWindow::itemKind() const {
    static const char* const kinds[] = {"",          "project", "globalVocabulary", "voiceprints",
                                        "knowledge", "trash"};
    return QString::fromLatin1(kinds[static_cast<int>(item_.kind)]);
}

QString MainWindow::openKind() const {
    if (!path_) {
        return {};
    }
    if (path_->kind == Page::Kind::vocabulary) {
        return QStringLiteral("vocabulary");
    }
    return RecordList::isRecord(QString::fromStdString(path_->file.name))
               ? QStringLiteral("record")
               : QStringLiteral("document");
}

QString MainWindow::openFile() const {
    return path_ ? QString::fromStdString(path_->file.name) : QString();
}

QString MainWindow::openProject() const {
    return path_ ? QString::fromStdString(path_->file.project) : QString();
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
    if (records_) {
        records_->setQuery(query);
    }
    emit listChanged();
    scheduleSearch();
}

void MainWindow::setSearchSpeaker(const QString& speaker) {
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
    if (!records_ || records_->count() > 0 || item_.kind != Item::Kind::project) {
        return {};
    }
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

QString MainWindow::kbStatus() const {
    return engine_ ? engine_->knowledge().kbStatusText() : QString();
}

QString MainWindow::trashAllTitle() const {
    return L10n::pair(QStringLiteral("彻底删除这 %@ 个文件？"),
                      QStringLiteral("Remove these %@ files for good?"),
                      {QString::number(trash_ ? trash_->count() : 0)});
}

void MainWindow::appeared() {
    if (!engine_) {
        return;
    }
    engine_->knowledge().refreshKnowledgeBase();
    if (item_.kind == Item::Kind::none) {
        select({Item::Kind::project, engine_->knowledge().targetProject()});
    }
    takeRecordsRequest();
}

void MainWindow::selectRow(int row) {
    if (!sidebar_ || row < 0 || row >= sidebar_->count()) {
        return;
    }
    const SidebarRow& picked = sidebar_->rows()[static_cast<std::size_t>(row)];
    select({static_cast<Item::Kind>(static_cast<int>(picked.kind) + 1), picked.name});
}

void MainWindow::select(const Item& item) {
    if (item == item_) {
        return;
    }
    item_ = item;
    if (path_) {
        path_.reset();
        emit pathChanged();
    }
    if (item_.kind == Item::Kind::project) {
        if (projectNames().contains(item_.project)) {
            engine_->knowledge().setTargetProject(item_.project);
        }
        // The page of another project starts afresh.
        assign(this, query_, QString(), &MainWindow::queryChanged);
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
    emit itemChanged();
    emit listChanged();
    emit dropChanged();
}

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

void MainWindow::closeFile() {
    if (path_) {
        path_.reset();
        emit pathChanged();
    }
}

void MainWindow::openPath(const pelnor::KbFile& file) {
    openPage({.kind = Page::Kind::file, .file = file});
}

void MainWindow::openPage(Page page) {
    path_ = std::move(page);
    emit pathChanged();
}

void MainWindow::beginNewProject() {
    assign(this, creating_, true, &MainWindow::creatingChanged);
}

void MainWindow::submitNewProject() {
    const QString name = trimBlanks(newName_);
    if (!name.isEmpty()) {
        // A name the knowledge base refuses is selected all the same; its reason is the
        // status line's.
        engine_->knowledge().setKbStatus(engine_->knowledge().createProject(name));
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
    setRenameText(project);
    renaming_ = project;
    emit renamingChanged();
}

void MainWindow::commitRename() {
    if (!renaming_) {
        return;
    }
    const QString old = *renaming_;
    const QString name = trimBlanks(renameText_);
    // Taken before the rename: the projects' change it announces moves a selection away
    // from a name that is gone.
    const bool selected = item_ == Item{Item::Kind::project, old};
    engine_->renameProject(old, name);
    // Followed only when the rename happened: a name refused because another project has it
    // is listed too, and must not take the selection there.
    const QStringList names = projectNames();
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
    deleting_ = project;
    emit deletingChanged();
}

void MainWindow::confirmDelete() {
    if (!deleting_) {
        return;
    }
    const QString name = *deleting_;
    cancelDelete();
    engine_->deleteProject(name);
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
        if (takesAsMedia(path)) {
            engine_->importer().prepare(path, false);
        } else {
            engine_->addFilesToKnowledgeBase({path}, project);
        }
    }
    setDropTargeted(false);
    return any;
}

QString MainWindow::fallbackProject(const QStringList& projects, const QString& target) {
    if (projects.contains(target)) {
        return target;
    }
    return projects.isEmpty() ? QString() : projects.front();
}

bool MainWindow::takesAsMedia(const QString& path) {
    if (QFileInfo(path).isDir()) {
        return false;
    }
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
    return item_.kind == Item::Kind::project ? item_.project : engine_->knowledge().targetProject();
}

void MainWindow::projectsChanged() {
    const QStringList names = projectNames();
    if (item_.kind == Item::Kind::project && !names.contains(item_.project)) {
        select({Item::Kind::project, fallbackProject(names, engine_->knowledge().targetProject())});
    }
}

void MainWindow::takeRecordsRequest() {
    if (!engine_ || !engine_->recordsRequest()) {
        return;
    }
    const RecordsRequest request = *engine_->recordsRequest();
    // Consumed whatever follows, so the same request published again is a new one.
    engine_->setRecordsRequest(std::nullopt);
    if (!projectNames().contains(request.project)) {
        return;
    }
    select({Item::Kind::project, request.project});
    closeFile();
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
    if (key == searchKey_) {
        return;
    }
    searchKey_ = key;
    search_.project = item_.project;
    search_.setQuery(query_);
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
    search_.project = item_.project;
    search_.run(engine_->knowledge().kbFiles(), engine_->knowledge().kbRoot(), wallNow(*engine_));
}

} // namespace corvela
