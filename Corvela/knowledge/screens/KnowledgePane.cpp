/*
 * Connects the knowledge pane's QML to the engine. Changes to files, projects or the target lead
 * to refresh(), which rebuilds the chip and file models and then signals the properties computed
 * from them. A dialog opens when a begin method stores its subject, and its commit method hands
 * the work to the engine and closes the dialog through the matching cancel or finish method.
 * Search input passes through searchKeyChanged(), which waits for a pause before runSearch()
 * starts, and the hits come back by signal into the hits model.
 */
#include "knowledge/screens/KnowledgePane.h"

#include "binding/Assign.h"
#include "knowledge/KbFileRules.h"
#include "languages/L10n.h"
#include "session/Engine.h" // and the parts it owns

#include <QDateTime>
#include <QFileInfo>

#include <chrono>

#include <algorithm>

namespace corvela {

namespace {

// Strips spaces and tabs only, whereas QString::trimmed() would also take line breaks. Text made
// of blanks alone moves `start` up to `end` and gives an empty string.
QString trimmedBlanks(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t')) {
        ++start;
    }
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t')) {
        --end;
    }
    return text.mid(start, end - start);
}

QString nameOf(const pelnor::KbFile& file) {
    return QString::fromStdString(file.name);
}

QString projectOf(const pelnor::KbFile& file) {
    return QString::fromStdString(file.project);
}

} // namespace

KnowledgePane::KnowledgePane(QObject* parent)
    : QObject(parent), projects_(std::make_unique<KbProjectChipsModel>()),
      files_(std::make_unique<KbFileListModel>()), hits_(std::make_unique<KbHitsModel>()) {
    // Single shot, so a pause ends in one search; searchKeyChanged() starts it again for the next
    // key.
    searchPause_.setSingleShot(true);
    searchPause_.setInterval(kSearchPauseMs);
    connect(&searchPause_, &QTimer::timeout, this, &KnowledgePane::runSearch);
    // The hits are marked with the trimmed query, so blanks typed around a word do not stop it
    // from being found in the line.
    connect(&search_, &KbSearch::hitsChanged, this, [this] {
        hits_->show(search_.hits(), search_.query().trimmed());
        emit searchChanged();
    });
    connect(&search_, &KbSearch::searchingChanged, this, &KnowledgePane::searchChanged);
    connect(&search_, &KbSearch::speakersChanged, this, &KnowledgePane::searchChanged);
}

KnowledgePane::~KnowledgePane() = default;

Engine* KnowledgePane::engine() const {
    return engine_;
}

// The first non-null engine is kept for good and later calls do nothing, so the connections below
// are made once.
void KnowledgePane::setEngine(Engine* engine) {
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    KnowledgeControl& knowledge = engine->knowledge();
    connect(&knowledge, &KnowledgeControl::kbFilesChanged, this, &KnowledgePane::refresh);
    // Changed documents go straight to the search; the lists are not rebuilt for them.
    connect(&knowledge, &KnowledgeControl::kbDocumentsChanged, &search_, &KbSearch::filesChanged);
    connect(&knowledge, &KnowledgeControl::kbProjectsChanged, this, &KnowledgePane::refresh);
    connect(&knowledge, &KnowledgeControl::targetProjectChanged, this, &KnowledgePane::refresh);
    connect(&knowledge, &KnowledgeControl::kbStatusChanged, this, &KnowledgePane::kbStatusChanged);
    connect(&knowledge, &KnowledgeControl::kbLiveChunksChanged, this, &KnowledgePane::liveChanged);
    connect(engine, &Engine::eventActiveChanged, this, [this] {
        // A session files into a project: none is renamed or deleted under it, and a question
        // asked before it began is withdrawn.
        if (renaming_ && !canRenameProject()) {
            cancelRename();
        }
        if (confirmDeleteProject_ && !canDeleteProject()) {
            cancelDeleteProject();
        }
        // The properties deletable and renamable depend on whether a session runs and are notified
        // through listsChanged.
        emit listsChanged();
    });
    // Translated texts are computed when read, so a language switch has to signal the properties
    // that contain them, even though no data changed. A new translated property must be notified
    // by one of these signals.
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, [this] {
        files_->retranslate();
        hits_->retranslate();
        emit searchChanged();
        emit listsChanged();
        emit liveChanged();
        emit selectionChanged();
        emit dialogsChanged();
        emit digestChanged();
    });
    // Recorded before the first refresh(), which would otherwise take the initial target for a
    // change of project and run targetChanged().
    shownTarget_ = knowledge.targetProject();
    emit engineChanged();
    refresh();
}

// Counts the files of all projects, not just the current one. Two files with 3 and 5 chunks give
// the numbers 2 and 8, each followed by its translated word; without files the text is empty.
QString KnowledgePane::totals() const {
    if (!engine_ || engine_->knowledge().kbFiles().empty()) {
        return {};
    }
    const auto& all = engine_->knowledge().kbFiles();
    quint64 chunks = 0;
    for (const auto& file : all) {
        chunks += file.chunks;
    }
    return QString::number(all.size()) + u' ' + L10n::key(QStringLiteral("files")) +
           QStringLiteral(" · ") + QString::number(chunks) + u' ' +
           L10n::key(QStringLiteral("chunks"));
}

QString KnowledgePane::targetProject() const {
    return engine_ ? engine_->knowledge().targetProject() : QString();
}

QStringList KnowledgePane::projectNames() const {
    QStringList names;
    for (const auto& chip : projects_->rows()) {
        names << chip.name;
    }
    return names;
}

bool KnowledgePane::hasFiles() const {
    return engine_ && !engine_->knowledge().kbFiles().empty();
}

// False when the target's name has no chip in the strip.
bool KnowledgePane::targetListed() const {
    return projectNames().contains(targetProject());
}

QString KnowledgePane::liveText() const {
    const quint32 chunks = engine_ ? engine_->kbLiveChunks() : 0;
    QString text = L10n::key(QStringLiteral("kb_live"));
    if (chunks > 0) {
        text += QStringLiteral(" · ") + QString::number(chunks) + u' ' +
                L10n::key(QStringLiteral("chunks"));
    }
    return text;
}

bool KnowledgePane::liveOn() const {
    return engine_ && engine_->kbLiveChunks() > 0;
}

Wording KnowledgePane::kbStatus() const {
    return engine_ ? engine_->knowledge().kbStatusWording() : Wording();
}

void KnowledgePane::setDropActive(bool active) {
    assign(this, dropActive_, active, &KnowledgePane::dropActiveChanged);
}

// Returns copies in the order the controller lists the files, so the result stays valid when that
// list changes.
std::vector<pelnor::KbFile> KnowledgePane::currentProjectFiles() const {
    std::vector<pelnor::KbFile> files;
    if (!engine_) {
        return files;
    }
    const std::string target = targetProject().toStdString();
    for (const auto& file : engine_->knowledge().kbFiles()) {
        if (file.project == target) {
            files.push_back(file);
        }
    }
    return files;
}

// The vocabulary file appears as a row but cannot be picked, so a project holding nothing else has
// nothing to select.
bool KnowledgePane::hasSelectable() const {
    return std::ranges::any_of(files_->rows(), [](const KbFileRow& row) {
        return nameOf(row.file) != KbFileRules::vocabularyFileName();
    });
}

// Goes through the rows rather than picked_, so a picked name whose file has left the list is
// neither counted nor deleted, and the names come out in row order.
QStringList KnowledgePane::pickedFiles() const {
    QStringList names;
    for (const auto& row : files_->rows()) {
        const QString name = nameOf(row.file);
        if (name != KbFileRules::vocabularyFileName() && picked_.contains(name)) {
            names << name;
        }
    }
    return names;
}

// The check for more than zero keeps a list without selectable files from counting as fully
// picked, since 0 would equal 0.
bool KnowledgePane::allPicked() const {
    const auto selectable = std::ranges::count_if(files_->rows(), [](const KbFileRow& row) {
        return nameOf(row.file) != KbFileRules::vocabularyFileName();
    });
    return selectable > 0 && pickedFiles().size() == selectable;
}

void KnowledgePane::setNewProjectName(const QString& name) {
    assign(this, newProjectName_, name, &KnowledgePane::dialogsChanged);
}

// Blanks alone do not make a name. createProject() tests this again, so it does not rely on the
// button being disabled.
bool KnowledgePane::canCreate() const {
    return !trimmedBlanks(newProjectName_).isEmpty();
}

void KnowledgePane::setRenameText(const QString& text) {
    assign(this, renameText_, text, &KnowledgePane::dialogsChanged);
}

// Asked of the engine at each read, and empty while no project waits for confirmation.
QString KnowledgePane::deleteProjectWarning() const {
    return confirmDeleteProject_ && engine_
               ? engine_->projectDeletionWarning(*confirmDeleteProject_)
               : QString();
}

QString KnowledgePane::confirmDeleteFile() const {
    return confirmDeleteFile_ ? nameOf(*confirmDeleteFile_) : QString();
}

QString KnowledgePane::deleteFileMessage() const {
    return L10n::pair(QStringLiteral("「%@」连同它的转写会移到「最近删除」，30 天后自动删除。"),
                      QStringLiteral("\"%@\" and its transcript move to Recently deleted and are "
                                     "removed for good after 30 days."),
                      {confirmDeleteFile()});
}

// The English format follows the count: 1 gives "Delete 1 file?" and 3 gives "Delete 3 files?".
// The Chinese one needs no plural.
QString KnowledgePane::deletePickedTitle() const {
    const auto picked = pickedCount();
    return L10n::pair(QStringLiteral("删除 %@ 个文件？"),
                      picked == 1 ? QStringLiteral("Delete %@ file?")
                                  : QStringLiteral("Delete %@ files?"),
                      {QString::number(picked)});
}

QString KnowledgePane::deletePickedMessage() const {
    return L10n::pair(
        QStringLiteral("它们会连同转写从项目「%@」移到「最近删除」，30 天后自动删除。"),
        QStringLiteral("They move from project \"%@\" to Recently deleted with "
                       "their transcripts and are removed for good after 30 days."),
        {targetProject()});
}

QString KnowledgePane::renamingFile() const {
    return renamingFile_ ? nameOf(*renamingFile_) : QString();
}

void KnowledgePane::setRenameFileText(const QString& text) {
    assign(this, renameFileText_, text, &KnowledgePane::dialogsChanged);
}

QString KnowledgePane::editingName() const {
    return editing_ ? nameOf(*editing_) : QString();
}

QString KnowledgePane::editingProject() const {
    return editing_ ? projectOf(*editing_) : QString();
}

QString KnowledgePane::text(const QString& bilingual, const QString& uiLang) const {
    Q_UNUSED(uiLang)
    return L10n::text(bilingual);
}

QString KnowledgePane::key(const QString& key, const QString& uiLang) const {
    Q_UNUSED(uiLang)
    return L10n::key(key);
}

QString KnowledgePane::pair(const QString& zh, const QString& en, const QString& argument,
                            const QString& uiLang) const {
    Q_UNUSED(uiLang)
    return L10n::pair(zh, en, {argument});
}

// The empty project stands for the current one; dropFiles() turns it into no value for the engine.
void KnowledgePane::addFiles(const QList<QUrl>& urls) {
    dropFiles(urls, QString());
}

void KnowledgePane::saveMeeting() {
    if (engine_) {
        (void)engine_->saveMeeting(std::nullopt, true);
    }
}

void KnowledgePane::rescan() {
    if (!engine_) {
        return;
    }
    engine_->knowledge().kb()->reindex();
    engine_->knowledge().refreshKnowledgeBase();
    engine_->scheduleEmbedding();
}

void KnowledgePane::setTarget(const QString& project) {
    if (engine_) {
        engine_->knowledge().setTargetProject(project);
    }
}

void KnowledgePane::beginNewProject() {
    assign(this, showNewProject_, true, &KnowledgePane::dialogsChanged);
}

void KnowledgePane::createProject() {
    if (!engine_ || !canCreate()) {
        return;
    }
    KnowledgeControl& knowledge = engine_->knowledge();
    // The knowledge base trims and checks the name itself.
    knowledge.setKbFailure(knowledge.createProject(newProjectName_));
    knowledge.refreshKnowledgeBase();
    // The target must carry the name without its outer blanks to match the project, so " Alpha "
    // is set as "Alpha". It has to be read before the field is cleared below.
    knowledge.setTargetProject(trimmedBlanks(newProjectName_));
    newProjectName_.clear();
    showNewProject_ = false;
    emit dialogsChanged();
}

// Clears the typed name too, so the dialog opens empty the next time.
void KnowledgePane::cancelNewProject() {
    newProjectName_.clear();
    showNewProject_ = false;
    emit dialogsChanged();
}

bool KnowledgePane::canRenameProject() const {
    return engine_ && !engine_->eventActive();
}

// The field starts out with the present name. Both values are set before the signal, so the dialog
// does not open with the text of an earlier rename.
void KnowledgePane::beginRename(const QString& project) {
    if (!canRenameProject()) {
        return;
    }
    renameText_ = project;
    renaming_ = project;
    emit dialogsChanged();
}

// The condition is tested again because a session may have begun while the dialog was open.
// cancelRename() then closes the dialog whether or not the rename was passed on.
void KnowledgePane::commitRename() {
    if (renaming_ && canRenameProject()) {
        engine_->renameProject(*renaming_, renameText_);
    }
    cancelRename();
}

void KnowledgePane::cancelRename() {
    renaming_.reset();
    emit dialogsChanged();
}

// At least two chips are required, so the last project cannot be deleted from here, nor can one go
// while a session runs.
bool KnowledgePane::canDeleteProject() const {
    return projects_->count() >= 2 && engine_ && !engine_->eventActive();
}

void KnowledgePane::beginDeleteProject(const QString& project) {
    if (canDeleteProject()) {
        confirmDeleteProject_ = project;
        emit dialogsChanged();
    }
}

// Both conditions can have changed since the question was asked, so they are checked again; the
// question is closed in either case.
void KnowledgePane::commitDeleteProject() {
    if (engine_ && confirmDeleteProject_ && canDeleteProject()) {
        engine_->deleteProject(*confirmDeleteProject_);
    }
    cancelDeleteProject();
}

void KnowledgePane::cancelDeleteProject() {
    confirmDeleteProject_.reset();
    emit dialogsChanged();
}

void KnowledgePane::openVocabulary(const QString& project) {
    vocabularyProject_ = project;
    emit dialogsChanged();
}

void KnowledgePane::closeVocabulary() {
    vocabularyProject_.reset();
    emit dialogsChanged();
}

// vocabWorking_ doubles as the lock: while it is set, a second request is refused, and so is
// applyVocabulary(). It is set before the task starts, so there is no gap in which another could
// slip in.
void KnowledgePane::suggestVocabulary(const QString& project) {
    if (!engine_ || vocabWorking_ || !engine_->aiAvailable()) {
        return;
    }
    vocabWorking_ = project;
    emit dialogsChanged();
    // The captures are handed on as by-value parameters of a static coroutine, whose frame keeps
    // them after the lambda itself is gone. Capturing `this` instead would leave a dangling
    // pointer if the pane closed during the wait.
    suggestion_ = MainTask::start([self = QPointer(this), engine = QPointer(engine_.data()),
                                   project](auto) { return runSuggestion(self, engine, project); });
}

QCoro::Task<> KnowledgePane::runSuggestion(QPointer<KnowledgePane> self, QPointer<Engine> engine,
                                           QString project) {
    // Pane and engine can both be destroyed during this wait, so each pointer is tested again
    // before it is used below.
    const std::optional<int> count = co_await engine->suggestVocabulary(project);
    if (!engine) {
        co_return;
    }
    // The lock is released whatever the outcome. Only a count above zero opens the vocabulary
    // panel; a count of 0 is just reported in the status line, and no count at all yields the
    // message that AI is needed.
    if (self) {
        self->vocabWorking_.reset();
        if (count && *count > 0) {
            self->vocabularyProject_ = project;
        }
        emit self->dialogsChanged();
    }
    // The result reaches the status line also when the pane has gone.
    engine->knowledge().setKbStatus(
        count ? Wording::pair(
                    QStringLiteral("词表：AI 补充了 %@ 条建议，在词表面板里逐条采纳或忽略"),
                    *count == 1 ? QStringLiteral("Vocabulary: %@ suggestion added; accept or "
                                                 "dismiss it in the vocabulary panel")
                                : QStringLiteral("Vocabulary: %@ suggestions added; accept or "
                                                 "dismiss them in the vocabulary panel"),
                    {QString::number(*count)})
              : Wording::of(QStringLiteral("词表建议需要 AI（API 或本机模型） / Vocabulary "
                                           "suggestions need AI (an API or the on-device model)")));
}

// Refused while suggestions are being fetched for any project, not only for this one.
void KnowledgePane::applyVocabulary(const QString& project) {
    if (!engine_ || vocabWorking_) {
        return;
    }
    const int changed = engine_->applyVocabularyToRecords(project);
    setKbStatus(Wording::pair(QStringLiteral("词表已应用：%@ 个文件有改动"),
                              changed == 1 ? QStringLiteral("Vocabulary applied: %@ file changed")
                                           : QStringLiteral("Vocabulary applied: %@ files changed"),
                              {QString::number(changed)}));
}

// Returns null for a row outside the list, so callers need no range check of their own. The
// pointer leads into the model's rows and is good only until files_->show() replaces them;
// whatever must outlive a refresh has to be copied.
const pelnor::KbFile* KnowledgePane::fileAt(int row) const {
    if (row < 0 || row >= files_->count()) {
        return nullptr;
    }
    return &files_->rows()[static_cast<std::size_t>(row)].file;
}

void KnowledgePane::edit(int row) {
    if (const auto* file = fileAt(row)) {
        editFile(*file);
    }
}

// Keeps a copy of the file, so the editor stays on it when the rows are rebuilt or another project
// becomes current.
void KnowledgePane::editFile(const pelnor::KbFile& file) {
    editing_ = file;
    emit dialogsChanged();
}

void KnowledgePane::closeEditor() {
    editing_.reset();
    emit dialogsChanged();
}

// The request carries the project, the file and the current time from the engine's clock.
void KnowledgePane::openInRecords(int row) {
    const auto* file = fileAt(row);
    if (!engine_ || !file) {
        return;
    }
    engine_->setRecordsRequest(
        RecordsRequest{projectOf(*file), *file, engine_->services().clock->wall()});
}

// Lists the projects other than the file's own. With projects A, B and C, a file in B offers A and
// C; a row that does not exist offers none.
QStringList KnowledgePane::moveTargets(int row) const {
    QStringList targets;
    if (const auto* file = fileAt(row)) {
        for (const QString& name : projectNames()) {
            if (name != projectOf(*file)) {
                targets << name;
            }
        }
    }
    return targets;
}

// A move to the project the file is already in is dropped here. The names are converted to strings
// of their own before the call, so they hold even if the move rebuilds the rows.
void KnowledgePane::moveFile(int row, const QString& project) {
    const auto* file = fileAt(row);
    if (engine_ && file && projectOf(*file) != project) {
        engine_->moveFileToProject(nameOf(*file), projectOf(*file), project);
    }
}

// Remembers the file rather than the row number, because rows can shift while the dialog is open
// and the number would then name another file.
void KnowledgePane::beginRenameFile(int row) {
    if (const auto* file = fileAt(row)) {
        renameFileText_ = KbFileRules::renamePrefill(nameOf(*file));
        renamingFile_ = *file;
        emit dialogsChanged();
    }
}

void KnowledgePane::commitRenameFile() {
    if (engine_ && renamingFile_) {
        // The engine keeps the date stamp and judges an empty title itself.
        engine_->renameRecord(projectOf(*renamingFile_), nameOf(*renamingFile_), renameFileText_);
    }
    cancelRenameFile();
}

void KnowledgePane::cancelRenameFile() {
    renamingFile_.reset();
    emit dialogsChanged();
}

// Stores the file itself for the same reason as beginRenameFile(): the confirmed deletion must hit
// the file that was asked about.
void KnowledgePane::beginDeleteFile(int row) {
    if (const auto* file = fileAt(row)) {
        confirmDeleteFile_ = *file;
        emit dialogsChanged();
    }
}

void KnowledgePane::commitDeleteFile() {
    if (engine_ && confirmDeleteFile_) {
        engine_->removeFiles(projectOf(*confirmDeleteFile_), {nameOf(*confirmDeleteFile_)});
    }
    cancelDeleteFile();
}

void KnowledgePane::cancelDeleteFile() {
    confirmDeleteFile_.reset();
    emit dialogsChanged();
}

// The rows show a pick only in selection mode, so entering it rebuilds them.
void KnowledgePane::startSelecting() {
    selecting_ = true;
    refresh();
}

void KnowledgePane::togglePicked(int row) {
    const auto* file = fileAt(row);
    if (!file || nameOf(*file) == KbFileRules::vocabularyFileName()) {
        return;
    }
    const QString name = nameOf(*file);
    // QSet::remove() returns false when the name was not in the set, and only then is it added;
    // one call thus both tests and unpicks.
    if (!picked_.remove(name)) {
        picked_.insert(name);
    }
    refresh();
}

// A partly picked list is completed first, and only a fully picked one is cleared. With 2 of 5
// files picked, the first call picks all 5 and the second picks none.
void KnowledgePane::toggleSelectAll() {
    if (allPicked()) {
        picked_.clear();
    } else {
        for (const auto& row : files_->rows()) {
            if (nameOf(row.file) != KbFileRules::vocabularyFileName()) {
                picked_.insert(nameOf(row.file));
            }
        }
    }
    refresh();
}

void KnowledgePane::finishSelecting() {
    selecting_ = false;
    picked_.clear();
    refresh();
}

void KnowledgePane::beginDeletePicked() {
    if (pickedCount() > 0) {
        confirmDeletePicked_ = true;
        emit dialogsChanged();
    }
}

// The names are collected first, because finishSelecting() empties the selection and the removal
// may rebuild the rows. They belong to the current project, since a change of target clears the
// picks. Selection mode ends even if nothing was left to delete.
void KnowledgePane::commitDeletePicked() {
    const QStringList names = pickedFiles();
    confirmDeletePicked_ = false;
    emit dialogsChanged();
    if (engine_ && !names.isEmpty()) {
        engine_->removeFiles(targetProject(), names);
    }
    finishSelecting();
}

void KnowledgePane::cancelDeletePicked() {
    // The selection stays.
    confirmDeletePicked_ = false;
    emit dialogsChanged();
}

// URLs that are not local files are left out, and a drop with none at all is refused. If one local
// file and one web address are dropped, the file is added and the drop counts as taken.
bool KnowledgePane::dropFiles(const QList<QUrl>& urls, const QString& project) {
    QStringList paths;
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    if (paths.isEmpty()) {
        return false;
    }
    if (engine_) {
        engine_->addFilesToKnowledgeBase(
            paths, project.isEmpty() ? std::nullopt : std::optional<QString>(project));
    }
    return true;
}

bool KnowledgePane::dropOnProject(const QList<QUrl>& urls, const QString& text,
                                  const QString& project) {
    // An item that carries a file is added as a file, not read as text.
    if (urls.isEmpty() && !text.isEmpty()) {
        // The parsed pair holds the project first and the file name second, while the engine's
        // call takes the name first.
        if (const auto dragged = KbFileRules::parseDragText(text); dragged && engine_) {
            // The engine does nothing when the file is already in the project.
            engine_->moveFileToProject(dragged->second, dragged->first, project);
        }
        return true;
    }
    return dropFiles(urls, project);
}

void KnowledgePane::setQuery(const QString& query) {
    if (query != search_.query()) {
        search_.setQuery(query);
        searchKeyChanged();
    }
}

// An empty string from QML means any project and is stored as no value. Setting the same filter
// again does nothing.
void KnowledgePane::setSearchProject(const QString& project) {
    const auto value = project.isEmpty() ? std::nullopt : std::optional(project);
    if (value != search_.project) {
        search_.project = value;
        searchKeyChanged();
    }
}

void KnowledgePane::setSearchSpeaker(const QString& speaker) {
    const auto value = speaker.isEmpty() ? std::nullopt : std::optional(speaker);
    if (value != search_.speaker) {
        search_.speaker = value;
        searchKeyChanged();
    }
}

// The names are indexed by the numeric value of KbSearch::Period, so their order must match that
// enum and the list in setPeriod(). A value of 2 reads as "month".
QString KnowledgePane::period() const {
    static const char* const names[] = {"all", "week", "month", "year"};
    return QString::fromLatin1(names[static_cast<int>(search_.period)]);
}

// The position in the list becomes the enum value, so "week" gives 1. An unknown name is not
// found, yields -1 and falls back to 0, "all".
void KnowledgePane::setPeriod(const QString& period) {
    static const QStringList names = {"all", "week", "month", "year"};
    const qsizetype at = names.indexOf(period);
    const auto value = static_cast<KbSearch::Period>(at < 0 ? 0 : at);
    if (value != search_.period) {
        search_.period = value;
        searchKeyChanged();
    }
}

QString KnowledgePane::hitCount() const {
    const auto count = search_.hits().size();
    return L10n::pair(QStringLiteral("%@ 条结果"),
                      count == 1 ? QStringLiteral("%@ hit") : QStringLiteral("%@ hits"),
                      {QString::number(count)});
}

QString KnowledgePane::nothingFound() const {
    return L10n::pair(QStringLiteral("没有找到「%@」"), QStringLiteral("Nothing found for \"%@\""),
                      {search_.query()});
}

// For the query "budget" in project Alpha, any speaker, the last week and 12 files, the key is
// "budget|Alpha||week|12". The file count is part of it so that an added or removed file makes a
// new key.
QString KnowledgePane::searchKey() const {
    const std::size_t files = engine_ ? engine_->knowledge().kbFiles().size() : 0;
    return QStringList{search_.query(), searchProject(), searchSpeaker(), period(),
                       QString::number(files)}
        .join(u'|');
}

// The signal goes out before the comparison, so bindings update even when no new search is due.
// refresh() also ends up here, and an unchanged key returns early, which leaves a running pause
// undisturbed. Typing three letters, each within 250 ms of the one before, restarts the pause each
// time and leads to one search after the last.
void KnowledgePane::searchKeyChanged() {
    emit searchChanged();
    const QString key = searchKey();
    if (key == searchKey_) {
        return;
    }
    searchKey_ = key;
    // A new key cancels the wait for the old one; a blank query searches nothing.
    searchPause_.stop();
    if (search_.hasQuery()) {
        searchPause_.start();
    }
}

// Checks again because the engine may have gone during the pause. The clock's time is cut to the
// milliseconds QDateTime takes, which come in as UTC, and is then turned into local time for the
// search.
void KnowledgePane::runSearch() {
    if (!engine_ || !search_.hasQuery()) {
        return;
    }
    search_.run(engine_->knowledge().kbFiles(), engine_->knowledge().kbRoot(),
                QDateTime::fromStdTimePoint(std::chrono::time_point_cast<std::chrono::milliseconds>(
                                                engine_->services().clock->wall()))
                    .toLocalTime());
}

void KnowledgePane::openHit(int row) {
    if (!engine_ || row < 0 || row >= hits_->count()) {
        return;
    }
    // Copied, so that the hit survives if acting on it leads to new search results and the model's
    // rows are replaced.
    const KbSearch::Hit hit = hits_->rows()[static_cast<std::size_t>(row)];
    if (hit.inTranscript) {
        engine_->setRecordsRequest(
            RecordsRequest{projectOf(hit.file), hit.file, engine_->services().clock->wall()});
    } else {
        editFile(hit.file);
    }
}

void KnowledgePane::setKbStatus(const Wording& status) {
    if (engine_) {
        engine_->knowledge().setKbStatus(status);
    }
}

// Only resets the state and emits nothing itself; refresh() calls it and sends the signals once
// the rows are rebuilt.
void KnowledgePane::targetChanged() {
    // A new current project ends the selection.
    picked_.clear();
    selecting_ = false;
}

// The one place that fills the project and file models, always from the controller's present
// state. Without an engine it returns before any signal.
void KnowledgePane::refresh() {
    if (!engine_) {
        return;
    }
    KnowledgeControl& knowledge = engine_->knowledge();
    const QString target = knowledge.targetProject();
    // Has to come before the file rows are built, as they read selecting_ and picked_; otherwise a
    // file in the new project sharing a name with a picked one would appear picked.
    if (target != shownTarget_) {
        shownTarget_ = target;
        targetChanged();
    }
    std::vector<KbProjectChip> chips;
    for (const auto& project : knowledge.kbProjects()) {
        const QString name = QString::fromStdString(project.name);
        chips.push_back({name, project.files, name == target});
    }
    projects_->show(std::move(chips));
    // May hold no value, which equals no file name, so no row is then marked as the session's. The
    // name counts only while a session is active.
    const std::optional<QString>& live = engine_->records().meetingFile();
    std::vector<KbFileRow> rows;
    for (const auto& file : currentProjectFiles()) {
        rows.push_back({file, engine_->eventActive() && live == nameOf(file),
                        selecting_ && picked_.contains(nameOf(file))});
    }
    files_->show(std::move(rows));
    // A file added or removed searches again.
    searchKeyChanged();
    // The signals come last because getters such as projectNames() and hasSelectable() read the
    // models filled above. The dialogs are included since the title and message for deleting
    // picked files depend on the picks and the target.
    emit listsChanged();
    emit selectionChanged();
    emit dialogsChanged();
}

} // namespace corvela
