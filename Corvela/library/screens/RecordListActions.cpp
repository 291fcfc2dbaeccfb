/*
 * Turns the user's choices in a record list into calls on the engine, and derives the menu states
 * and dialog texts that go with them. Actions that need a dialog run in two steps: a begin method
 * stores what the question is about, then a commit method closes the dialog and calls the engine,
 * or a cancel method just clears the state. Texts and permissions are computed at each read, so
 * the class only has to announce that they may have changed: stateChanged for the menu and rows,
 * dialogsChanged for the dialogs. The project is read from the record list each time, so code that
 * needs the old name after an engine call saves it first.
 */
#include "library/screens/RecordListActions.h"

#include "async/MainTask.h"
#include "languages/L10n.h"
#include "languages/TextTrim.h"
#include "library/RecordList.h"
#include "library/screens/RecordListModel.h"
#include "session/Engine.h" // and the parts it owns

#include <algorithm>

namespace corvela {

namespace {

QString nameOf(const pelnor::KbFile& file) {
    return QString::fromStdString(file.name);
}

QString projectOf(const pelnor::KbFile& file) {
    return QString::fromStdString(file.project);
}

// A free function with by-value parameters, because the coroutine frame then owns both; captures
// of a coroutine lambda would live in the lambda object, which may be gone before the coroutine
// ends. The QPointer reads null once the engine is destroyed.
QCoro::Task<> runRegeneration(QPointer<Engine> engine, QString project) {
    if (engine) {
        // The outcome is the controller's status line; the list keeps nothing of it.
        co_await engine->regenerateAllRecords(std::move(project));
    }
}

} // namespace

RecordListActions::RecordListActions(Engine& engine, RecordListModel& records, QObject* parent)
    : QObject(parent), engine_(engine), records_(records) {
    // Shared by the sources that affect only the menu and rows: one signal makes all properties
    // bound to stateChanged be read again.
    const auto changed = [this] { emit stateChanged(); };
    connect(&records_, &RecordListModel::projectChanged, this, changed);
    connect(&engine_.knowledge(), &KnowledgeControl::kbProjectsChanged, this, changed);
    connect(&engine_.knowledge(), &KnowledgeControl::kbFilesChanged, this, changed);
    connect(&engine_.regenerations(), &NotesRegeneration::regenerationChanged, this, changed);
    connect(&engine_, &Engine::eventActiveChanged, this, [this] {
        // A session files into a project: a rename or delete question asked before it began
        // is withdrawn.
        if (!canRenameProject()) {
            cancelRenameProject();
        }
        // Also false with fewer than two projects, so an open question is dropped in that case
        // too.
        if (!canDeleteProject()) {
            cancelDeleteProject();
        }
        emit stateChanged();
    });
    connect(&engine_, &Engine::aiChanged, this, changed);
    connect(&engine_.vocabulary(), &VocabularyControl::globalVocabularyChanged, this, changed);
    connect(&engine_.vocabularyFiles(), &VocabularyFiles::vocabularySizesChanged, this, changed);
    // The dialogs' texts are built in the current language when read, so an open dialog needs its
    // own signal here.
    connect(&engine_.ai(), &AiConcern::uiLangChanged, this, [this] {
        emit stateChanged();
        emit dialogsChanged();
    });
}

QString RecordListActions::project() const {
    return records_.project();
}

int RecordListActions::transcribedRecords() const {
    const QString root = engine_.knowledge().kbRoot();
    // Counted from the knowledge base's files instead of the shown rows, so the result does not
    // depend on what the list displays.
    const std::vector<pelnor::KbFile> records =
        RecordList::records(engine_.knowledge().kbFiles(), project(), {}, {});
    return static_cast<int>(std::ranges::count_if(records, [&](const pelnor::KbFile& file) {
        return NotesRegeneration::isRegenerable(root, file);
    }));
}

bool RecordListActions::canRegenerate() const {
    // A regeneration in another project blocks this one too. The record count comes last because
    // it walks the files, and is skipped when a cheaper test already fails.
    return !engine_.regenerations().regeneration() && !engine_.eventActive() &&
           engine_.aiAvailable() && transcribedRecords() > 0;
}

bool RecordListActions::canRenameProject() const {
    return !engine_.eventActive();
}

bool RecordListActions::canDeleteProject() const {
    return engine_.knowledge().kbProjects().size() >= 2 && !engine_.eventActive();
}

bool RecordListActions::regenerating() const {
    const auto& progress = engine_.regenerations().regeneration();
    // A run in another project does not count, so the progress row disappears when the list
    // switches away and returns with the project.
    return progress && progress->project == project();
}

// Reports whichever run is active, even one in another project; regenerating() tells whether it
// belongs here.
double RecordListActions::progressValue() const {
    const auto& progress = engine_.regenerations().regeneration();
    return progress ? progressShare(progress->done, progress->total) : 0.0;
}

QString RecordListActions::progressText() const {
    const auto& progress = engine_.regenerations().regeneration();
    if (!progress) {
        return {};
    }
    return L10n::pair(QStringLiteral("正在重新生成第 %@ 条，共 %@ 条：%@"),
                      QStringLiteral("Regenerating %@ of %@: %@"),
                      {QString::number(progressNumber(progress->done, progress->total)),
                       QString::number(progress->total),
                       RecordList::recordTitle(progress->current)});
}

int RecordListActions::progressNumber(int done, int total) {
    // `done` counts finished records, so the one at work is the next: 2 of 5 done gives 3. With 5
    // of 5 done, the limit keeps it at 5 instead of 6.
    return std::min(done + 1, total);
}

double RecordListActions::progressShare(int done, int total) {
    // The cast comes before the division, which would otherwise drop the fraction: 1 of 4 gives
    // 0.25. A total of 0 divides by 1.
    return static_cast<double>(done) / std::max(total, 1);
}

QString RecordListActions::vocabularyText() const {
    const QString global = QString::number(engine_.vocabulary().globalVocabulary().size());
    // Asked when shown: a size not counted yet starts its count and reads "…" until then.
    const auto size = engine_.vocabularySize(project());
    // vocabularySizesChanged leads to stateChanged, which has this text read again and the
    // placeholder replaced once the size is there.
    return L10n::pair(QStringLiteral("全局 %@ 个词 · 本项目 %@ 个词"),
                      QStringLiteral("Global %@ · this project %@"),
                      {global, size ? QString::number(size->terms) : QStringLiteral("…")});
}

QString RecordListActions::suggestionsText() const {
    // Looks only at the sizes at hand and requests none itself; a project without an entry is
    // treated like one without suggestions.
    const auto& sizes = engine_.vocabularyFiles().vocabularySizes();
    const auto found = sizes.constFind(project());
    if (found == sizes.constEnd() || found->suggested < 1) {
        return {};
    }
    return L10n::pair(QStringLiteral("%@ 条 AI 建议"),
                      found->suggested == 1 ? QStringLiteral("%@ AI suggestion")
                                            : QStringLiteral("%@ AI suggestions"),
                      {QString::number(found->suggested)});
}

QStringList RecordListActions::moveTargets() const {
    QStringList targets = projectNames();
    targets.removeAll(project());
    return targets;
}

QString RecordListActions::confirmDelete() const {
    // The full file name, not the title, since it also marks the dialog as open; an empty string
    // means closed.
    return confirmDelete_ ? nameOf(*confirmDelete_) : QString();
}

QString RecordListActions::deleteMessage() const {
    // The property can be read while the dialog is closed, so a missing record gives an empty
    // title instead of reading an empty optional.
    return L10n::pair(
        QStringLiteral("「%@」连同它的转写会移到「最近删除」，30 天后自动删除。"),
        QStringLiteral("\"%@\" and its transcript move to Recently deleted and are removed for "
                       "good after 30 days."),
        {confirmDelete_ ? RecordList::recordTitle(nameOf(*confirmDelete_)) : QString()});
}

QString RecordListActions::renaming() const {
    return renaming_ ? nameOf(*renaming_) : QString();
}

void RecordListActions::setRenameText(const QString& text) {
    // An unchanged text sends no signal, which keeps a text field bound both ways from triggering
    // itself.
    if (text != renameText_) {
        renameText_ = text;
        emit dialogsChanged();
    }
}

QString RecordListActions::regenerateMessage() const {
    const auto records = transcribedRecords();
    // The Chinese sentence names the project first, so its placeholders carry argument numbers;
    // the English ones take the arguments in order. For 3 records in "Work", argument 1 is "3" and
    // argument 2 is "Work" in both.
    return L10n::pair(
        QStringLiteral("「%2$@」的 %1$@ 条记录会用各自的转写重新写一遍笔记和问答，原来的笔记和问答"
                       "被替换。会调用 AI 服务，需要一些时间。"),
        records == 1
            ? QStringLiteral("The notes and Q&A of %@ record in %@ are written again from its "
                             "transcript, replacing the current ones. This calls the AI service "
                             "and takes a while.")
            : QStringLiteral("The notes and Q&A of %@ records in %@ are written again from their "
                             "transcripts, replacing the current ones. This calls the AI service "
                             "and takes a while."),
        {QString::number(records), project()});
}

QString RecordListActions::deleteProjectTitle() const {
    return L10n::pair(QStringLiteral("删除项目「%@」？"), QStringLiteral("Delete project \"%@\"?"),
                      {project()});
}

QString RecordListActions::deleteProjectWarning() const {
    // The engine is asked for the warning only while the question is open.
    return confirmDeleteProject_ ? engine_.projectDeletionWarning(project()) : QString();
}

void RecordListActions::setProjectNameText(const QString& text) {
    if (text != projectNameText_) {
        projectNameText_ = text;
        emit dialogsChanged();
    }
}

void RecordListActions::togglePin(int row) {
    if (row < 0 || row >= records_.count()) {
        return;
    }
    const RecordListRow& shown = records_.rows()[static_cast<std::size_t>(row)];
    // The names are built as new strings before the call, so nothing passed on refers to the row
    // if the engine's change replaces the rows.
    engine_.setPinned(projectOf(shown.file), nameOf(shown.file), !shown.pinned);
}

void RecordListActions::beginRenameRecord(int row) {
    const auto file = recordAt(row);
    if (!file) {
        return;
    }
    // Text and file are both set before the signal, so the dialog opens already filled. The file
    // is kept as a copy, not as a row number, because rows may shift while the dialog is open.
    renameText_ = RecordList::recordTitle(nameOf(*file));
    renaming_ = file;
    emit dialogsChanged();
}

void RecordListActions::commitRenameRecord() {
    if (!renaming_) {
        return;
    }
    // Copied first because cancelRenameRecord() empties the optional. It leaves renameText_ alone,
    // so the typed text can still be read after it.
    const pelnor::KbFile file = *renaming_;
    cancelRenameRecord();
    // Taken as typed: the controller cleans it and keeps the stamp and the extension.
    engine_.renameRecord(projectOf(file), nameOf(file), renameText_);
}

void RecordListActions::cancelRenameRecord() {
    // Signals only if a rename was open, so a repeated call does nothing; the other cancel methods
    // work the same way.
    if (renaming_) {
        renaming_.reset();
        emit dialogsChanged();
    }
}

void RecordListActions::moveRecord(int row, const QString& target) {
    const auto file = recordAt(row);
    // The target is checked against the current projects, as the menu it was picked from may be
    // out of date. A move to the record's own project is ignored.
    if (file && target != projectOf(*file) && projectNames().contains(target)) {
        engine_.moveFileToProject(nameOf(*file), projectOf(*file), target);
    }
}

void RecordListActions::beginDeleteRecord(int row) {
    if (const auto file = recordAt(row)) {
        confirmDelete_ = file;
        emit dialogsChanged();
    }
}

void RecordListActions::deleteRecord() {
    if (!confirmDelete_) {
        return;
    }
    // Copied before the cancel empties the optional. The dialog is closed before the removal
    // starts, and a second call finds nothing to delete.
    const pelnor::KbFile file = *confirmDelete_;
    cancelDeleteRecord();
    engine_.removeFiles(projectOf(file), {nameOf(file)});
}

void RecordListActions::cancelDeleteRecord() {
    if (confirmDelete_) {
        confirmDelete_.reset();
        emit dialogsChanged();
    }
}

void RecordListActions::beginRegenerate() {
    if (canRegenerate()) {
        confirmRegenerate_ = true;
        emit dialogsChanged();
    }
}

void RecordListActions::startRegenerate() {
    // Only a question that is still open can start the work, so a second confirmation has no
    // effect.
    if (!confirmRegenerate_) {
        return;
    }
    cancelRegenerate();
    // The controller refuses it by itself while a session or another regeneration runs.
    (void)MainTask::start([engine = QPointer(&engine_), project = project()](auto) {
        // The project name was copied at the start, so choosing another project later does not
        // redirect the run.
        return runRegeneration(engine, project);
    });
}

void RecordListActions::cancelRegenerate() {
    if (confirmRegenerate_) {
        confirmRegenerate_ = false;
        emit dialogsChanged();
    }
}

void RecordListActions::beginRenameProject() {
    if (!canRenameProject()) {
        return;
    }
    projectNameText_ = project();
    renamingProject_ = true;
    emit dialogsChanged();
}

void RecordListActions::commitRenameProject() {
    if (!renamingProject_) {
        return;
    }
    // Closed before the checks, so a name that is empty, unchanged or refused ends the dialog as
    // well.
    cancelRenameProject();
    if (!canRenameProject()) {
        return;
    }
    // Saved before the engine call, since project() follows the record list and may answer
    // differently afterwards.
    const QString old = project();
    const QString name = trimSpacesAndTabs(projectNameText_);
    if (name.isEmpty() || name == old) {
        return;
    }
    engine_.renameProject(old, name);
    // Followed only when the rename happened: a name refused because another project has it
    // is listed too, and must not take the list there.
    const QStringList names = projectNames();
    // Reads the project list right after the call, so it relies on the engine having applied the
    // rename by then. Renaming "A" to an existing "B" leaves both listed, and nothing is chosen.
    if (names.contains(name) && !names.contains(old)) {
        emit projectChosen(name);
    }
}

void RecordListActions::cancelRenameProject() {
    if (renamingProject_) {
        renamingProject_ = false;
        emit dialogsChanged();
    }
}

void RecordListActions::beginDeleteProject() {
    if (canDeleteProject()) {
        confirmDeleteProject_ = true;
        emit dialogsChanged();
    }
}

void RecordListActions::deleteProject() {
    if (!confirmDeleteProject_) {
        return;
    }
    const QString deleted = project();
    cancelDeleteProject();
    // Asked again because the number of projects may have dropped since the question opened, and
    // only a session change withdraws it.
    if (!canDeleteProject()) {
        return;
    }
    engine_.deleteProject(deleted);
    // Loops over its own list of names and returns after the first signal, so a listener may
    // change the projects without disturbing the loop.
    for (const QString& name : projectNames()) {
        if (name != deleted) {
            emit projectChosen(name);
            return;
        }
    }
}

void RecordListActions::cancelDeleteProject() {
    if (confirmDeleteProject_) {
        confirmDeleteProject_ = false;
        emit dialogsChanged();
    }
}

std::optional<pelnor::KbFile> RecordListActions::recordAt(int row) const {
    if (row < 0 || row >= records_.count()) {
        return std::nullopt;
    }
    // Returns a copy, which callers can keep after the rows have changed.
    return records_.rows()[static_cast<std::size_t>(row)].file;
}

QStringList RecordListActions::projectNames() const {
    QStringList names;
    for (const pelnor::KbProject& kbProject : engine_.knowledge().kbProjects()) {
        names << QString::fromStdString(kbProject.name);
    }
    return names;
}

} // namespace corvela
