/*
 * Edits one knowledge-base file by keeping three texts: recordText_ as typed, savedRecord_, which
 * unsaved() compares with it, and diskText_, which save() compares with a fresh read. load() sets
 * all three, and a finished save or regeneration makes them equal again. The engine and the import
 * pipeline report through signals connected in setEngine(), and these are passed on as the notify
 * signals that make QML read the footer, the actions and the menu anew. Regeneration and
 * recognition started here refuse to run over unsaved text, while cancel() and a quit both lead to
 * the discard question.
 */
#include "knowledge/screens/KbFileEditor.h"

#include "binding/Assign.h"
#include "binding/UnsavedWork.h"
#include "knowledge/NotesPreview.h"
#include "languages/L10n.h"
#include "platform/desktop/UrlOpener.h"
#include "platform/reminders/IcsReminderStore.h"
#include "records/AfterMeetingMenuModel.h"
#include "records/ExportFolder.h"
#include "records/RecordFiles.h"
#include "session/Engine.h" // and the parts it owns

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace corvela {

namespace {

// Case counts here: "notes.md" passes, "notes.MD" does not.
bool isRecordName(const QString& name) {
    return name.endsWith(QStringLiteral(".md"));
}

} // namespace

KbFileEditor::KbFileEditor(QObject* parent) : QObject(parent) {
    // The callbacks hold a bare this, so the entry must not outlive the editor; the destructor
    // removes it.
    UnsavedWork::add({.owner = this,
                      .unsaved = [this] { return unsaved(); },
                      .ask =
                          [this](std::function<void()> settled) {
                              // Stored before cancel() raises the question: discard() runs it once
                              // the text is dropped, keepEditing() throws it away.
                              quitAfterDiscard_ = std::move(settled);
                              cancel();
                          }});
}

KbFileEditor::~KbFileEditor() {
    UnsavedWork::remove(this);
}

Engine* KbFileEditor::engine() const {
    return engine_;
}

void KbFileEditor::setEngine(Engine* engine) {
    // The first engine that is not null stays for good, so the connections below are made once.
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    // The subtitle's chunk count comes from the knowledge base's list through file(), so a new
    // list means reading it again.
    connect(&engine->knowledge(), &KnowledgeControl::kbFilesChanged, this, [this] {
        emit fileChanged();
        emit stateChanged();
    });
    // The texts are translated when they are read, so a language change needs only the signals.
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, [this] {
        emit fileChanged();
        emit footerChanged();
        emit stateChanged();
        emit menuChanged();
    });
    // The file shown was renamed or moved: the editor follows it, so that a save lands in it
    // instead of making the old name again.
    connect(&engine->recordMoves(), &RecordMoveControl::fileMoved, this,
            [this](const QString& project, const QString& name, const QString& newProject,
                   const QString& newName) {
                // Both fields change before a signal goes out, so no reader meets the new project
                // with the old name.
                if (project == fileProject_ && name == fileName_) {
                    fileProject_ = newProject;
                    fileName_ = newName;
                    emit fileChanged();
                    emit stateChanged();
                }
            });
    // canRegenerate() depends on the AI being available and canRecognizeAgain() on no event being
    // active; these two signals keep both current.
    connect(engine, &Engine::aiChanged, this, &KbFileEditor::stateChanged);
    connect(engine, &Engine::eventActiveChanged, this, &KbFileEditor::stateChanged);
    connect(&engine->importer(), &ImportPipeline::changed, this, &KbFileEditor::importerChanged);
    Services& services = engine->services();
    // The menu gets functions instead of values, so it sees the text and name of the moment it
    // asks. The name is copied first because remove() changes the string in place: "weekly.md"
    // gives the title "weekly" and fileName_ stays whole.
    menu_ = std::make_unique<AfterMeetingMenuModel>(
        [this] { return recordText_; },
        [this] { return QString(fileName_).remove(QStringLiteral(".md")); }, true,
        [opener = services.urlOpener, clock = services.clock] {
            return std::make_shared<IcsReminderStore>(opener, &ExportFolder::create, clock);
        },
        services.urlOpener);
    for (auto changed : {&AfterMeetingMenuModel::itemsChanged, &AfterMeetingMenuModel::busyChanged,
                         &AfterMeetingMenuModel::messageChanged}) {
        connect(menu_.get(), changed, this, &KbFileEditor::menuChanged);
    }
    emit engineChanged();
    // The current stage counts from the start: this record may be at work already.
    importerChanged();
}

// The name decides location(), and with it the record actions. It may also make this file the
// pipeline's target, so the stage is looked at again.
void KbFileEditor::setFileName(const QString& name) {
    if (assign(this, fileName_, name, &KbFileEditor::fileChanged)) {
        emit stateChanged();
        importerChanged();
    }
}

void KbFileEditor::setFileProject(const QString& project) {
    if (assign(this, fileProject_, project, &KbFileEditor::fileChanged)) {
        emit stateChanged();
        importerChanged();
    }
}

// An unchanged text sends no signals, which ends the echo when a bound view writes back what it
// was just given.
void KbFileEditor::setRecordText(const QString& text) {
    if (text != recordText_) {
        setText(text);
    }
}

// Signals go out even for an equal text: after a save only savedRecord_ has moved, yet unsaved,
// the footer and canSave depend on it.
void KbFileEditor::setText(const QString& text) {
    recordText_ = text;
    emit textChanged();
    emit footerChanged();
    emit stateChanged();
}

QString KbFileEditor::subtitle() const {
    // Only a count of 1 takes the English singular: "1 chunk", but "0 chunks" and "2 chunks".
    const auto chunks = file().chunks;
    return L10n::pair(QStringLiteral("项目「%@」 · %@ 段"),
                      chunks == 1 ? QStringLiteral("Project \"%@\" · %@ chunk")
                                  : QStringLiteral("Project \"%@\" · %@ chunks"),
                      {fileProject_, QString::number(chunks)});
}

// A notice wins while nothing is unsaved, then an error, even over unsaved edits, then the unsaved
// state, then the hint. After a notice, typing one character gives "unsaved", and taking it out
// again brings the notice back. footerText() must test in the same order, or the text would not
// fit its kind.
QString KbFileEditor::footerKind() const {
    if (notice_ && !unsaved()) {
        return QStringLiteral("notice");
    }
    if (error_) {
        return QStringLiteral("error");
    }
    return unsaved() ? QStringLiteral("unsaved") : QStringLiteral("hint");
}

QString KbFileEditor::footerText() const {
    if (notice_ && !unsaved()) {
        return notice_->text();
    }
    if (error_) {
        return error_->text();
    }
    if (unsaved()) {
        return L10n::text(QStringLiteral("有未保存的修改 / Unsaved changes"));
    }
    return L10n::text(QStringLiteral("保存后会重新建立索引，问答会用新内容 / Saving re-indexes the "
                                     "file; answers use the new text"));
}

QString KbFileEditor::regenerationStatus() const {
    // The status is kept in its bilingual form and translated here, so it follows a language
    // change in the middle of a run.
    return L10n::text(regenerationStatus_);
}

bool KbFileEditor::showsRegenerate() const {
    // A location exists only with an engine set, so engine_ needs no test of its own inside this
    // block.
    if (const auto path = location(); path && isRecordName(fileName_)) {
        const auto companion =
            RecordFiles::projectFile(engine_->knowledge().kbRoot(), fileProject_,
                                     NotesPreview::companionTranscript(fileName_));
        if (companion && QFileInfo::exists(*companion)) {
            return true;
        }
    }
    return NotesPreview::hasTranscriptSection(recordText_);
}

bool KbFileEditor::canRegenerate() const {
    // The notes are written again into the record as saved: unsaved edits would be lost.
    return engine_ && engine_->aiAvailable() && !unsaved();
}

std::optional<QString> KbFileEditor::recording() const {
    if (!engine_ || !location()) {
        return std::nullopt;
    }
    return engine_->recordAccess().recordingURL(fileProject_, fileName_);
}

bool KbFileEditor::showsRecognizeAgain() const {
    return recording().has_value();
}

bool KbFileEditor::canRecognizeAgain() const {
    // Unsaved edits block this because the file is read again over the text once the import sheet
    // closes. Whether a recording exists is not asked here; showsRecognizeAgain() and
    // recognizeAgain() do that.
    return engine_ && !regenerating_ && !unsaved() && !beingRecognized_ &&
           !engine_->eventActive() && !engine_->isRecordInUse(fileProject_, fileName_);
}

QString KbFileEditor::afterMeetingName() const {
    return AfterMeetingMenuModel::accessibleName();
}

QString KbFileEditor::afterMeetingHelp() const {
    return AfterMeetingMenuModel::helpText();
}

QString KbFileEditor::remindersText() const {
    // The menu is made in setEngine(); until then its texts are empty and its items disabled.
    return menu_ ? menu_->remindersItemText() : QString();
}

bool KbFileEditor::remindersEnabled() const {
    return menu_ && menu_->remindersEnabled();
}

bool KbFileEditor::mailEnabled() const {
    return menu_ && menu_->mailEnabled();
}

QString KbFileEditor::menuMessage() const {
    return menu_ ? menu_->message() : QString();
}

std::optional<QString> KbFileEditor::location() const {
    if (!engine_ || fileName_.isEmpty()) {
        return std::nullopt;
    }
    const auto path =
        RecordFiles::projectFile(engine_->knowledge().kbRoot(), fileProject_, fileName_);
    return path ? std::optional(*path) : std::nullopt;
}

pelnor::KbFile KbFileEditor::file() const {
    const std::string name = fileName_.toStdString();
    const std::string project = fileProject_.toStdString();
    if (engine_) {
        for (const auto& listed : engine_->knowledge().kbFiles()) {
            if (listed.project == project && listed.name == name) {
                return listed;
            }
        }
    }
    // An unlisted file still gets its name and project, so the callers that hand a record on
    // always have one to give.
    return pelnor::KbFile{.name = name, .project = project};
}

QString KbFileEditor::text(const QString& bilingual, const QString& uiLang) const {
    // The value is not used, but a QML binding that passes the language here is evaluated again
    // when it changes.
    Q_UNUSED(uiLang)
    return L10n::text(bilingual);
}

// None means the file has no location or could not be opened, while an empty file gives an empty
// text. save() needs the difference: a file deleted since it was loaded does not count as
// unchanged, even if it was empty.
std::optional<QString> KbFileEditor::readDisk() const {
    const auto path = location();
    if (!path) {
        return std::nullopt;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

void KbFileEditor::load() {
    diskText_ = readDisk();
    setError(std::nullopt);
    assign(this, confirmDiscard_, false, &KbFileEditor::confirmDiscardChanged);
    // Set before setText(), so that unsaved() is already false when its signals are handled.
    savedRecord_ = diskText_.value_or(QString());
    setText(savedRecord_);
}

void KbFileEditor::save() {
    setError(std::nullopt);
    if (beingRecognized_) {
        return;
    }
    if (unsaved()) {
        const auto path = location();
        if (!engine_ || !path) {
            setError(Wording::of(QStringLiteral("invalid file name / 文件名无效: ") + fileName_));
            return;
        }
        // Another program (or a sync) wrote the file after it was loaded: the user decides.
        const std::optional<QString> onDisk = readDisk();
        // Say "A" was loaded and the disk now holds "B": diskText_ becomes "B" and this save
        // stops. The next save reads "B", finds it equal and writes the typed text; a change to
        // "C" in between would stop it once more.
        if (onDisk != diskText_) {
            diskText_ = onDisk;
            setError(Wording::pair(
                QStringLiteral(
                    "「%@」在别处被改过。再按一次保存会覆盖那些改动，取消可以放弃你的修改。"),
                QStringLiteral("%@ was changed elsewhere since it was opened. Save again to write "
                               "over those changes, or Cancel to drop yours."),
                {fileName_}));
            return;
        }
        if (const auto failed = engine_->saveKbDocument(recordText_, *path, true)) {
            setError(Wording::of(*failed));
            return;
        }
        // Without this the next save would take the editor's own write for a change made
        // elsewhere. A failed write returns above, so the text then still counts as unsaved.
        diskText_ = recordText_;
        savedRecord_ = recordText_;
        setText(recordText_);
    }
    emit closed();
}

void KbFileEditor::cancel() {
    if (unsaved()) {
        assign(this, confirmDiscard_, true, &KbFileEditor::confirmDiscardChanged);
        return;
    }
    emit closed();
}

void KbFileEditor::discard() {
    assign(this, confirmDiscard_, false, &KbFileEditor::confirmDiscardChanged);
    // The text dropped, the editor holds nothing a quit would ask about.
    setRecordText(savedRecord_);
    // Moved into a local and the member emptied, so it runs at most once and nothing after
    // closed() touches the editor's fields.
    const std::function<void()> quit = std::exchange(quitAfterDiscard_, {});
    emit closed();
    if (quit) {
        quit();
    }
}

void KbFileEditor::keepEditing() {
    // Dropping the continuation calls the quit off: a later discard then only closes the editor.
    quitAfterDiscard_ = {};
    assign(this, confirmDiscard_, false, &KbFileEditor::confirmDiscardChanged);
}

void KbFileEditor::reveal() {
    if (const auto path = location(); path && engine_ && engine_->services().urlOpener) {
        (void)engine_->services().urlOpener->open(
            QUrl::fromLocalFile(QFileInfo(*path).absolutePath()));
    }
}

void KbFileEditor::regenerate() {
    if (!engine_ || regenerating_ || unsaved() || !location()) {
        return;
    }
    // Set before the task starts, so a second call stops at the test above.
    regenerating_ = true;
    regenerationStatus_ = QStringLiteral("连接模型 / contacting the model");
    // Reset directly instead of through the setters, so one footerChanged below covers both.
    notice_.reset();
    error_.reset();
    emit stateChanged();
    emit footerChanged();
    regeneration_ = MainTask::start(
        [self = QPointer(this), engine = QPointer(engine_.data()), record = file(),
         starting = recordText_](auto) { return runRegeneration(self, engine, record, starting); });
}

// Static and with parameters by value: the coroutine keeps them in its own frame across the
// co_await, during which the editor may be destroyed.
QCoro::Task<> KbFileEditor::runRegeneration(QPointer<KbFileEditor> self, QPointer<Engine> engine,
                                            pelnor::KbFile record, QString starting) {
    // Both parts are cut from the starting text, since each preview overwrites recordText_. The
    // notes that arrive are placed between them.
    const QString header = NotesPreview::header(starting);
    const QString qa = NotesPreview::qaSection(starting);
    // The host may have shown another file in this editor meanwhile: its text is left alone.
    const auto same = [name = QString::fromStdString(record.name),
                       project =
                           QString::fromStdString(record.project)](const KbFileEditor& editor) {
        return editor.fileName_ == name && editor.fileProject_ == project;
    };
    const std::optional<QString> saved = co_await engine->regenerations().regenerateNotes(
        std::move(record), [self, header, qa, same](const QString& status, const QString& notes) {
            if (!self) {
                return;
            }
            // The status belongs to the run and is kept whichever file is shown, but the text
            // changes only while the run's record is still in the editor. An update with empty
            // notes carries the status alone.
            self->regenerationStatus_ = status;
            emit self->stateChanged();
            if (!notes.isEmpty() && same(*self)) {
                self->setText(NotesPreview::preview(header, notes, qa));
            }
        });
    // The editor may have gone during the wait, so self is tested again before use.
    if (!self) {
        co_return;
    }
    if (saved && same(*self)) {
        // All three texts take the record as saved. With the old diskText_ the next save would
        // report this run's own write as a change made elsewhere.
        self->diskText_ = *saved;
        self->savedRecord_ = *saved;
        self->setText(*saved);
        const auto items = NotesPreview::qaItems(*saved);
        self->setNotice(Wording::pair(
            QStringLiteral("重新生成完成，已保存：笔记约 %@ 字，问答 %@ 条。可以关闭了。"),
            items == 1 ? QStringLiteral("Regenerated and saved: about %@ characters of notes, %@ "
                                        "Q&A item. You can close this window.")
                       : QStringLiteral("Regenerated and saved: about %@ characters of notes, %@ "
                                        "Q&A items. You can close this window."),
            {QString::number(NotesPreview::notesLength(*saved)), QString::number(items)}));
    } else if (same(*self)) {
        // The previews made the text differ from savedRecord_. A run starts only without unsaved
        // edits, so giving back the starting text undoes that too.
        self->setText(starting);
        self->setError(engine ? engine->knowledge().kbStatus() : std::nullopt);
    }
    // Reached after success and failure alike, also when another file is shown by now; otherwise
    // the editor would refuse each later run.
    self->regenerating_ = false;
    self->regenerationStatus_.clear();
    emit self->stateChanged();
}

void KbFileEditor::recognizeAgain() {
    if (!engine_ || !canRecognizeAgain()) {
        return;
    }
    const std::optional<QString> url = recording();
    if (!url) {
        return;
    }
    if (engine_->importer().prepare(*url, false, file())) {
        recognizing_ = true;
        emit stateChanged();
    }
}

void KbFileEditor::importSheetClosed() {
    // The flag is cleared before the sheet is closed, so a repeated call ends here.
    if (!recognizing_) {
        return;
    }
    recognizing_ = false;
    emit stateChanged();
    if (engine_) {
        engine_->importer().closeSheet();
    }
    load();
}

// Acts on changes of the busy state alone. For a run of idle, busy, busy, idle, the first busy
// notes whether edits were pending, the second does nothing, and the last idle reads the file
// again if there were none.
void KbFileEditor::importerChanged() {
    if (!engine_) {
        return;
    }
    const ImportPipeline& pipeline = engine_->importer();
    // The record by its place: its size and chunks change while it is recognized again.
    const auto& target = pipeline.target();
    // Project and name must both match, since two projects can hold files of the same name.
    if (!target || QString::fromStdString(target->project) != fileProject_ ||
        QString::fromStdString(target->name) != fileName_) {
        return;
    }
    const bool was = beingRecognized_;
    beingRecognized_ = pipeline.stage().busy();
    if (!was && beingRecognized_) {
        unsavedWhenRecognized_ = unsaved();
    }
    if (was != beingRecognized_) {
        emit stateChanged();
    }
    // Text typed before a recognition started elsewhere stays; the first save says that the
    // file changed meanwhile.
    if (was && !beingRecognized_ && !unsavedWhenRecognized_) {
        load();
    }
}

void KbFileEditor::openAfterMeeting() {
    if (menu_) {
        // Typing does not tell the menu anything, so it is refreshed each time it opens.
        menu_->refresh();
    }
}

void KbFileEditor::sendToReminders() {
    if (menu_) {
        menu_->sendToReminders();
    }
}

void KbFileEditor::mailNotes() {
    if (menu_) {
        menu_->mailNotes();
    }
}

void KbFileEditor::dismissMenuMessage() {
    if (menu_) {
        menu_->dismissMessage();
    }
}

void KbFileEditor::setError(std::optional<Wording> error) {
    // save() and load() clear the error on every call, often with none set; the comparison keeps
    // the footer from being read again for nothing.
    if (error != error_) {
        error_ = std::move(error);
        emit footerChanged();
    }
}

void KbFileEditor::setNotice(std::optional<Wording> notice) {
    if (notice != notice_) {
        notice_ = std::move(notice);
        emit footerChanged();
    }
}

} // namespace corvela
