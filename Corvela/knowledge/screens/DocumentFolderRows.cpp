/*
 * Builds the rows of a project's linked folders from the engine's state and starts the work chosen
 * in their menus. Signals from the engine's parts lead to refresh(), which makes the whole list
 * anew and hands it to the FolderRowsModel, so no row is edited in place. Updating, syncing and
 * index writing run as coroutines held in tasks_, and they start only while busy() is false. A
 * failed update leaves its folder name in repick_, and picked() later takes that name as the
 * target of a sync.
 */
#include "knowledge/screens/DocumentFolderRows.h"

#include "knowledge/KbFolders.h"
#include "languages/L10n.h"
#include "session/Engine.h" // and the parts it owns

#include <QFileInfo>
#include <QVariantMap>

namespace corvela {

DocumentFolderRows::DocumentFolderRows(QObject* parent)
    : QObject(parent), folders_(std::make_unique<FolderRowsModel>()) {}

DocumentFolderRows::~DocumentFolderRows() = default;

Engine* DocumentFolderRows::engine() const {
    return engine_;
}

void DocumentFolderRows::setEngine(Engine* engine) {
    // The first engine stays for good: a later call returns here, so the connections below are
    // made once and no signal is handled twice.
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    connect(&engine->knowledge(), &KnowledgeControl::kbFilesChanged, this,
            &DocumentFolderRows::refresh);
    // Folder work shows in two places, the status text of its row and the busy property, so both
    // are brought up to date.
    connect(&engine->folders(), &FolderLinkControl::folderWorkChanged, this, [this] {
        refresh();
        emit busyChanged();
    });
    connect(engine, &Engine::eventActiveChanged, this, &DocumentFolderRows::busyChanged);
    connect(engine, &Engine::aiChanged, this, &DocumentFolderRows::busyChanged);
    // The row texts and the delete title are localized when they are made, so a new language needs
    // the rows rebuilt and the title announced again.
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, [this] {
        refresh();
        emit confirmDeleteChanged();
    });
    emit engineChanged();
    refresh();
}

void DocumentFolderRows::setProject(const QString& project) {
    if (project != project_) {
        project_ = project;
        emit projectChanged();
        refresh();
    }
}

bool DocumentFolderRows::busy() const {
    return engine_ && (engine_->folders().folderWork().has_value() || engine_->eventActive());
}

bool DocumentFolderRows::aiAvailable() const {
    return engine_ && engine_->aiAvailable();
}

QString DocumentFolderRows::deleteTitle() const {
    return L10n::pair(QStringLiteral("删除文件夹「%@」？"), QStringLiteral("Delete the folder %@?"),
                      {confirmDelete()});
}

QString DocumentFolderRows::text(const QString& bilingual, const QString& uiLang) const {
    // The language does no work here; a QML binding that passes it in is evaluated again when it
    // changes.
    Q_UNUSED(uiLang)
    return L10n::text(bilingual);
}

void DocumentFolderRows::toggle(const QString& folder) {
    // remove() returns false when the folder was not in the set, which is the case where it has to
    // be opened.
    if (!expanded_.remove(folder)) {
        expanded_.insert(folder);
    }
    refresh();
}

void DocumentFolderRows::update(const QString& folder) {
    if (!engine_ || busy()) {
        return;
    }
    // Finished tasks are dropped before each new one is added, so the list does not grow with
    // every use; those still running stay.
    std::erase_if(tasks_, [](const MainTask& task) { return !task.running(); });
    tasks_.push_back(MainTask::start(
        [self = QPointer(this), engine = QPointer(engine_.data()), project = project_,
         folder](auto) { return runUpdate(self, engine, project, folder); }));
}

QCoro::Task<> DocumentFolderRows::runUpdate(QPointer<DocumentFolderRows> self,
                                            QPointer<Engine> engine, QString project,
                                            QString folder) {
    const bool synced = co_await engine->resyncLinkedFolder(project, folder);
    // `self` is tested after the wait because the rows may have been destroyed meanwhile; being a
    // QPointer, it is then null.
    if (!synced && self) {
        self->repick_ = folder;
        emit self->repickChanged();
    }
}

void DocumentFolderRows::writeIndexAgain(const QString& folder) {
    if (!engine_ || busy() || !aiAvailable()) {
        return;
    }
    std::erase_if(tasks_, [](const MainTask& task) { return !task.running(); });
    tasks_.push_back(
        MainTask::start([engine = QPointer(engine_.data()), project = project_, folder](auto) {
            return engine->writeFolderIndex(project, folder, true);
        }));
}

void DocumentFolderRows::beginDelete(const QString& folder) {
    if (!busy()) {
        confirmDelete_ = folder;
        emit confirmDeleteChanged();
    }
}

void DocumentFolderRows::commitDelete() {
    if (engine_ && confirmDelete_) {
        // The name is still needed here, so the confirmation is cleared only afterwards.
        engine_->unlinkFolder(project_, *confirmDelete_);
    }
    cancelDelete();
}

void DocumentFolderRows::cancelDelete() {
    confirmDelete_.reset();
    emit confirmDeleteChanged();
}

void DocumentFolderRows::picked(const QUrl& folder) {
    // Copied first, because cancelPick() empties repick_. The request is thereby closed even when
    // the picked URL is not a local file and nothing is synced.
    const std::optional<QString> name = repick_;
    cancelPick();
    if (!engine_ || !name || !folder.isLocalFile()) {
        return;
    }
    std::erase_if(tasks_, [](const MainTask& task) { return !task.running(); });
    tasks_.push_back(MainTask::start(
        [engine = QPointer(engine_.data()), path = folder.toLocalFile(), project = project_,
         name = *name](auto) { return runSync(engine, path, project, name); }));
}

QCoro::Task<> DocumentFolderRows::runSync(QPointer<Engine> engine, QString path, QString project,
                                          QString name) {
    // The source is synced into the same folder name and its link replaced.
    (void)co_await engine->syncLinkedFolder(path, project, name);
}

void DocumentFolderRows::cancelPick() {
    repick_.reset();
    emit repickChanged();
}

QString DocumentFolderRows::documentTitle(const QString& relative) {
    if (relative == KbFolders::indexFileName()) {
        return L10n::text(QStringLiteral("目录索引（AI 生成） / Index (written by the AI)"));
    }
    // Only the last extension goes: "sub/plan.v2.txt" becomes "plan.v2".
    return QFileInfo(relative).completeBaseName();
}

void DocumentFolderRows::refresh() {
    if (!engine_) {
        return;
    }
    FolderLinkControl& links = engine_->folders();
    const auto& work = links.folderWork();
    std::vector<FolderRow> rows;
    for (const QString& folder : links.linkedFolders(project_)) {
        FolderRow row;
        row.folder = folder;
        row.expanded = expanded_.contains(folder);
        // The running work may belong to another project with a folder of the same name, so both
        // have to match.
        row.working = work && work->project == project_ && work->folder == folder;
        int count = 0;
        for (const auto& file : links.folderFiles(project_, folder)) {
            // File names begin with the folder and a slash: for the folder "Docs",
            // "Docs/sub/a.txt" loses 4 + 1 characters and leaves "sub/a.txt".
            const QString relative = QString::fromStdString(file.name).mid(folder.size() + 1);
            const bool isIndex = relative == KbFolders::indexFileName();
            // The index is listed but not counted, so two documents and an index show as 2.
            count += isIndex ? 0 : 1;
            // For "sub/a.txt" the slash is at 3 and the parent is "sub"; without a slash the
            // result is -1 and the parent stays empty.
            const qsizetype slash = relative.lastIndexOf(u'/');
            row.documents.append(QVariantMap{
                {QStringLiteral("name"), QString::fromStdString(file.name)},
                {QStringLiteral("title"), documentTitle(relative)},
                {QStringLiteral("parent"), slash > 0 ? relative.left(slash) : QString()},
                {QStringLiteral("icon"), isIndex ? QStringLiteral("index")
                                         : relative.toLower().endsWith(QStringLiteral(".txt"))
                                             ? QStringLiteral("plain")
                                             : QStringLiteral("rich")},
                {QStringLiteral("isIndex"), isIndex}});
        }
        // `work` is safe to dereference here, as row.working is true only when it holds a value.
        if (row.working && work->indexing) {
            row.status = L10n::pair(QStringLiteral("AI 正在写索引：第 %@ 个，共 %@ 个"),
                                    QStringLiteral("The AI is writing the index, %@ of %@"),
                                    {QString::number(work->done), QString::number(work->total)});
        } else if (row.working) {
            row.status = L10n::text(QStringLiteral("正在读取文件夹… / Reading the folder…"));
        } else {
            row.status = L10n::pair(QStringLiteral("%@ 个文档"),
                                    count == 1 ? QStringLiteral("%@ document")
                                               : QStringLiteral("%@ documents"),
                                    {QString::number(count)});
        }
        rows.push_back(std::move(row));
    }
    // The open folders survive the replacement because they are kept by name in expanded_, not in
    // the rows.
    folders_->show(std::move(rows));
}

} // namespace corvela
