// The knowledge pane's project actions that take a project out of the pane: the whole
// project as a ZIP archive and its digest by the language model.

#include "knowledge/screens/KnowledgePane.h"

#include "knowledge/KbFileRules.h"
#include "languages/L10n.h"
#include "records/RecordFiles.h"
#include "records/ZipFolder.h"
#include "records/screens/RecordExport.h"
#include "session/Engine.h" // and the parts it owns
#include "session/ErrorMessage.h"

#include <QFileInfo>

namespace corvela {

QString KnowledgePane::digestLine() const {
    if (!digesting_) {
        return {};
    }
    return L10n::pair(QStringLiteral("正在生成「%@」的摘要…"),
                      QStringLiteral("Writing the digest for \"%@\"…"), {*digesting_});
}

// The pane sees only the file's name; the full path of the packed archive stays in pendingZip_ for
// saveZipTo.
QString KnowledgePane::zipName() const {
    return pendingZip_.isEmpty() ? QString() : QFileInfo(pendingZip_).fileName();
}

// Packing and saving are two steps: this one leaves the archive's path in pendingZip_ and asks for
// a target, and saveZipTo copies it there. A failure is only logged, and an earlier pendingZip_ is
// kept.
void KnowledgePane::exportProjectZip(const QString& project) {
    if (!engine_) {
        return;
    }
    // The name comes from the list of projects, but it becomes a path: one component only.
    const auto checked = RecordFiles::checkedName(project);
    const QString folder = engine_->knowledge().kbRoot() + u'/' + project;
    // A refused name never reaches zipFolder; its error takes the same way out as a failed
    // packing.
    const auto packed = checked ? zipFolder(folder, project, QDateTime::currentDateTime())
                                : std::expected<QString, QString>(std::unexpected(checked.error()));
    if (!packed) {
        engine_->services().logWarning(QStringLiteral("[export] project zip failed: ") +
                                       packed.error());
        return;
    }
    // The path is set before either signal, so a handler that reads zipName or calls saveZipTo at
    // once finds the new archive.
    pendingZip_ = *packed;
    emit zipChanged();
    emit zipSaveRequested();
}

void KnowledgePane::saveZipTo(const QUrl& target) {
    if (pendingZip_.isEmpty() || !target.isLocalFile()) {
        return;
    }
    // pendingZip_ is not cleared, whether the copy succeeds or fails, so the same archive can be
    // saved again to another target.
    const auto saved = RecordExport::saveCopy(pendingZip_, target.toLocalFile());
    if (!saved) {
        if (engine_) {
            engine_->services().logWarning(QStringLiteral("[export] save failed: ") +
                                           saved.error().text());
        }
        setKbStatus(saved.error());
    }
}

// Lists the projects with at least one file that isDocument does not count as a document, each
// once and in the order of kbFiles. With a record in A, only documents in B and two records in C,
// the result is A, C.
QStringList KnowledgePane::recordProjects() const {
    QStringList projects;
    if (!engine_) {
        return projects;
    }
    for (const auto& file : engine_->knowledge().kbFiles()) {
        const QString project = QString::fromStdString(file.project);
        if (!projects.contains(project) &&
            !KbFileRules::isDocument(QString::fromStdString(file.name))) {
            projects.append(project);
        }
    }
    return projects;
}

// One digest at a time for the pane: digesting_ stays set until runDigest resets it.
bool KnowledgePane::canDigest(const QString& project) const {
    return engine_ && !digesting_ && engine_->aiAvailable() && recordProjects().contains(project);
}

void KnowledgePane::startDigest(const QString& project) {
    if (!canDigest(project)) {
        return;
    }
    // Set before the task starts, so that canDigest already refuses a second call and digestLine
    // names the project.
    digesting_ = project;
    emit digestChanged();
    // The digest runs to its end even when the pane goes; its document stays in the project.
    digest_ = MainTask::start([self = QPointer(this), engine = QPointer(engine_.data()),
                               project](auto) { return runDigest(self, engine, project); });
}

// The parameters are taken by value because they must live in the coroutine's frame across the
// co_await; references could outlive what they point to.
QCoro::Task<> KnowledgePane::runDigest(QPointer<KnowledgePane> self, QPointer<Engine> engine,
                                       QString project) {
    const auto written = co_await engine->writeProjectDigest(project);
    // Pane and engine may both have gone during the wait, so each QPointer is tested again before
    // use.
    if (!self) {
        co_return;
    }
    if (written && engine) {
        const std::string name = written->toStdString();
        const std::string projectName = project.toStdString();
        // The digest returns only a file name, so the entry to open is looked up by project and
        // name together; without a match nothing opens.
        for (const auto& file : engine->knowledge().kbFiles()) {
            if (file.project == projectName && file.name == name) {
                self->editFile(file);
                break;
            }
        }
    } else if (!written) {
        self->digestError_ = errorWording(written.error());
    }
    // Reached after success and failure alike; without the reset canDigest would refuse every
    // later digest.
    self->digesting_.reset();
    emit self->digestChanged();
}

void KnowledgePane::clearDigestError() {
    if (digestError_) {
        digestError_.reset();
        emit digestChanged();
    }
}

} // namespace corvela
