/*
 * Loads one record of the knowledge base, keeps it as the shown document, and carries out the
 * reader's operations on it: playing, editing, naming speakers, and running notes, speakers or
 * recognition again. Operations go through the engine, which owns the files; the results come back
 * through loadDocument(), which replaces the document and announces documentChanged(). Engine
 * signals are gathered into a few signals of the reader, which QML follows. Project, name and
 * engine must be set before componentComplete(), which does the first load. Opened sources sit in
 * tabs beside the record, where tab -1 is the record itself.
 */
#include "reader/screens/RecordReaderModel.h"

#include "binding/Assign.h"
#include "import/ImportPipeline.h"
#include "languages/L10n.h"
#include "library/RecordList.h"
#include "reader/screens/ReaderOperations.h"
#include "records/RecordFiles.h"
#include "records/SavedRecord.h"
#include "session/Engine.h" // and the parts it owns

#include <QDir>

#include <algorithm>

namespace corvela {

// QML sets the engine, project and name one after another after construction; complete_ holds back
// loading until all are in place.
RecordReaderModel::RecordReaderModel(QObject* parent) : RecordSource(parent), complete_(false) {
    connectPlayer();
}

// Connects but reads no record yet; the document comes with openRecord() or with a signal that
// loads it.
RecordReaderModel::RecordReaderModel(Engine& engine, pelnor::KbFile file, QObject* parent)
    : RecordSource(parent), engine_(&engine), file_(std::move(file)) {
    connectPlayer();
    connectEngine();
}

RecordReaderModel::~RecordReaderModel() {
    player_.pause();
    player_.clearCurrentLine();
    // The import's sheet goes with the reader; an import under way goes on.
    if (recognizing_ && engine_) {
        engine_->importer().closeSheet();
    }
}

// The player works in both directions: a requested passage goes to it, and the line it reaches
// comes back as the playing line.
void RecordReaderModel::connectPlayer() {
    connect(this, &RecordReaderModel::playRequested, &player_, &RecordingPlayer::playPassage);
    connect(&player_, &RecordingPlayer::currentLineChanged, this,
            [this] { setPlayingLine(player_.currentLine()); });
    // engine_ is read on each message, so the log follows a later setEngine() without being set
    // again. Levels other than 'W' are logged as information.
    player_.setLog([this](char level, const QString& message) {
        if (!engine_) {
            return;
        }
        if (level == 'W') {
            engine_->services().logWarning(message);
        } else {
            engine_->services().logInfo(message);
        }
    });
}

// Every sender connected here must also be cut in setEngine(); otherwise the former engine would
// still drive the reader, or a signal would arrive twice. followImport() adds the importer to
// them.
void RecordReaderModel::connectEngine() {
    if (!engine_) {
        return;
    }
    Engine* engine = engine_;
    connect(&engine->knowledge(), &KnowledgeControl::kbFilesChanged, this,
            &RecordReaderModel::loadDocument);
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, &RecordReaderModel::languageChanged);
    connect(this, &RecordReaderModel::languageChanged, this, &RecordReaderModel::operationsChanged);
    connect(this, &RecordReaderModel::documentChanged, this, &RecordReaderModel::operationsChanged);
    connect(engine, &Engine::eventActiveChanged, this, &RecordReaderModel::operationsChanged);
    connect(engine, &Engine::aiChanged, this, &RecordReaderModel::operationsChanged);
    connect(&engine->regenerations(), &NotesRegeneration::notesRegenerationChanged, this,
            &RecordReaderModel::operationsChanged);
    connect(&engine->regenerations(), &NotesRegeneration::regenerationChanged, this,
            &RecordReaderModel::operationsChanged);
    connect(&engine->records(), &RecordsControl::finalizingRecordChanged, this,
            &RecordReaderModel::operationsChanged);
    SpeakerRetellControl& retell = engine->speakerRetell();
    connect(&retell, &SpeakerRetellControl::speakerRetellChanged, this,
            &RecordReaderModel::operationsChanged);
    connect(&retell.speakerRetellProgress(), &SpeakerRetellProgress::fractionChanged, this,
            &RecordReaderModel::retellProgressChanged);
    connect(&retell, &SpeakerRetellControl::speakerRetellResultChanged, this, [this] {
        // A copy, because showRetellResult() ends by clearing the control's result. Results of
        // other records are left alone, and the record is loaded first so that the alert appears
        // over the new speakers.
        const auto result = engine_->speakerRetell().speakerRetellResult();
        if (result && result->id == key()) {
            loadDocument();
            showRetellResult(result);
        }
    });
    // The progress and alert texts are worded when read, so a language change has to announce them
    // as changed.
    connect(this, &RecordReaderModel::languageChanged, this,
            &RecordReaderModel::retellProgressChanged);
    connect(this, &RecordReaderModel::languageChanged, this,
            &RecordReaderModel::retellResultChanged);
    followImport();
    // While this record's notes are written again, its outline follows the streamed text.
    connect(&engine->regenerations(), &NotesRegeneration::notesRegenerationChanged, this, [this] {
        const QString preview = regenerationPreview();
        // Just the outline is replaced here; the transcript, the line ranges and the player stay
        // as loaded, so playback is not disturbed by the stream.
        if (doc_ && !preview.isEmpty()) {
            // Copied first: emplacing destroys the value the record is read from.
            TranscriptRecord record = doc_->record;
            doc_.emplace(std::move(record), preview);
            emit documentChanged();
        }
    });
}

Engine* RecordReaderModel::engine() const {
    return engine_;
}

void RecordReaderModel::setEngine(Engine* engine) {
    if (engine_ == engine) {
        return;
    }
    if (engine_) {
        // The engine's parts are senders of their own, so cutting the engine alone would leave
        // theirs connected.
        disconnect(engine_, nullptr, this, nullptr);
        disconnect(&engine_->knowledge(), nullptr, this, nullptr);
        disconnect(&engine_->ai(), nullptr, this, nullptr);
        disconnect(&engine_->regenerations(), nullptr, this, nullptr);
        disconnect(&engine_->records(), nullptr, this, nullptr);
        disconnect(&engine_->speakerRetell(), nullptr, this, nullptr);
        disconnect(&engine_->speakerRetell().speakerRetellProgress(), nullptr, this, nullptr);
        disconnect(&engine_->importer(), nullptr, this, nullptr);
        // connectEngine() also makes connections from the reader to itself. They would be doubled
        // by the next call if they stayed. For documentChanged only the relay is cut, so other
        // connections of that signal remain.
        disconnect(this, &RecordReaderModel::languageChanged, this, nullptr);
        disconnect(this, &RecordReaderModel::documentChanged, this,
                   &RecordReaderModel::operationsChanged);
    }
    engine_ = engine;
    connectEngine();
    emit fileChanged();
    if (complete_) {
        openRecord();
    }
}

void RecordReaderModel::setProject(const QString& project) {
    if (file_.project == project.toStdString()) {
        return;
    }
    file_.project = project.toStdString();
    emit fileChanged();
    // While QML is still setting properties nothing is loaded; afterwards a change opens the
    // record at once.
    if (complete_) {
        openRecord();
    }
}

void RecordReaderModel::setName(const QString& name) {
    if (file_.name == name.toStdString()) {
        return;
    }
    file_.name = name.toStdString();
    emit fileChanged();
    if (complete_) {
        openRecord();
    }
}

void RecordReaderModel::componentComplete() {
    complete_ = true;
    openRecord();
}

bool RecordReaderModel::hasAudio() const {
    // loadDocument() adds an empty set of spans when a recording is kept, so this also holds for a
    // record that noted none.
    return doc_ && doc_->record.audioSpans.has_value();
}

bool RecordReaderModel::canChange() const {
    return engine_ && !engine_->isRecordInUse(project(), name());
}

void RecordReaderModel::setSide(const QString& side) {
    // Any value other than "questions" falls back to the outline, so side_ has just these two
    // values.
    const QString value = side == u"questions" ? side : QStringLiteral("outline");
    assign(this, side_, value, &RecordReaderModel::sideChanged);
}

bool RecordReaderModel::pending() const {
    if (!engine_) {
        return false;
    }
    const auto& finalizing = engine_->records().finalizingRecord();
    // Both paths are cleaned before comparing, so "/kb//A/x.md" equals "/kb/A/x.md". The
    // comparison is on text; links and letter case are not resolved.
    return finalizing &&
           QDir::cleanPath(*finalizing) ==
               QDir::cleanPath(engine_->knowledge().kbRoot() + u'/' + project() + u'/' + name());
}

void RecordReaderModel::setEditingTranscript(bool on) {
    assign(this, editingTranscript_, on, &RecordReaderModel::modesChanged);
}

void RecordReaderModel::setPicking(bool on) {
    assign(this, picking_, on, &RecordReaderModel::modesChanged);
}

void RecordReaderModel::setLineOpen(bool open) {
    assign(this, lineOpen_, open, &RecordReaderModel::modesChanged);
}

void RecordReaderModel::setPlayingLine(int line) {
    // Negative numbers all become -1, the one value for no line playing.
    assign(this, playingLine_, line < 0 ? -1 : line, &RecordReaderModel::playingLineChanged);
}

QString RecordReaderModel::panelText() const {
    if (!doc_) {
        return {};
    }
    return side_ == u"questions" ? doc_->questionsMarkdown() : doc_->outlineMarkdown();
}

QStringList RecordReaderModel::documentTitles() const {
    QStringList titles;
    for (const pelnor::KbFile& file : documents_) {
        titles.append(RecordList::recordTitle(QString::fromStdString(file.name)));
    }
    return titles;
}

void RecordReaderModel::setTab(int tab) {
    // Out of range selects the record: with two documents open, 0 and 1 are kept and 2 becomes -1.
    // shownProject() and shownName() index without a check and rely on tab_ being -1 or valid.
    const int value = tab >= 0 && tab < static_cast<int>(documents_.size()) ? tab : -1;
    assign(this, tab_, value, &RecordReaderModel::tabsChanged);
}

QString RecordReaderModel::shownProject() const {
    return tab_ < 0 ? QString()
                    : QString::fromStdString(documents_[static_cast<std::size_t>(tab_)].project);
}

QString RecordReaderModel::shownName() const {
    return tab_ < 0 ? QString()
                    : QString::fromStdString(documents_[static_cast<std::size_t>(tab_)].name);
}

void RecordReaderModel::openDocument(const pelnor::KbFile& file) {
    // A document already open is shown in its tab again, so the list holds no duplicates.
    auto found = std::ranges::find(documents_, file);
    if (found == documents_.end()) {
        documents_.push_back(file);
        // push_back() may move the elements, which makes the earlier iterator invalid.
        found = documents_.end() - 1;
    }
    tab_ = static_cast<int>(found - documents_.begin());
    emit tabsChanged();
}

void RecordReaderModel::closeTab(int tab) {
    if (tab < 0 || tab >= static_cast<int>(documents_.size())) {
        return;
    }
    // Copied before the erase, which shifts the positions. With A, B and C open and C shown at 2,
    // closing A leaves C shown at 1; closing C itself goes back to the record.
    const pelnor::KbFile closed = documents_[static_cast<std::size_t>(tab)];
    const std::optional<pelnor::KbFile> shown =
        tab_ >= 0 ? std::optional(documents_[static_cast<std::size_t>(tab_)]) : std::nullopt;
    std::erase(documents_, closed);
    tab_ = -1;
    if (shown && *shown != closed) {
        tab_ = static_cast<int>(std::ranges::find(documents_, *shown) - documents_.begin());
    }
    emit tabsChanged();
}

std::optional<pelnor::KbFile>
RecordReaderModel::resolveSource(const RecordDocument::SourceRef& source) const {
    if (!engine_) {
        return std::nullopt;
    }
    // Project and name must both match exactly. The list is read afresh each time, so a file that
    // has left the knowledge base gives nothing.
    for (const pelnor::KbFile& file : engine_->knowledge().kbFiles()) {
        if (file.project == source.project.toStdString() &&
            file.name == source.file.toStdString()) {
            return file;
        }
    }
    return std::nullopt;
}

void RecordReaderModel::openSource(const RecordDocument::SourceRef& source) {
    if (source.project.isEmpty()) {
        setTab(-1);
        return;
    }
    const std::optional<pelnor::KbFile> found = resolveSource(source);
    if (!found) {
        return;
    }
    // A source that names this very record shows its own tab and does not open it a second time.
    if (found->project == file_.project && found->name == file_.name) {
        setTab(-1);
    } else {
        openDocument(*found);
    }
}

// The language is not used here, but a QML binding that passes its language property is evaluated
// again when that property changes.
QString RecordReaderModel::text(const QString& bilingual, const QString& /*uiLang*/) const {
    return L10n::text(bilingual);
}

void RecordReaderModel::regenerate() {
    if (!engine_) {
        return;
    }
    // The new notes arrive in the outline, so that side is shown while they come.
    setSide(QStringLiteral("outline"));
    regeneration_ = MainTask::start(
        [self = QPointer(this)](auto) { return runRegeneration(self, self->file_); });
}

// Takes its arguments by value, so they live in the coroutine's frame across the wait. The
// QPointer turns null if the reader is destroyed during it.
QCoro::Task<> RecordReaderModel::runRegeneration(QPointer<RecordReaderModel> self,
                                                 pelnor::KbFile file) {
    const bool done = co_await self->engine_->regenerateRecordNotes(std::move(file));
    // The wait may outlast the reader or its engine, so both are checked before anything is
    // touched.
    if (!self || !self->engine_) {
        co_return;
    }
    self->loadDocument();
    if (!done) {
        const Wording status = self->engine_->knowledge().kbStatusWording();
        // The knowledge base's status gives the reason where there is one; the general text is
        // used when it is empty.
        self->regenerationFailure_ =
            status.isEmpty() ? Wording::of(QStringLiteral("请稍后再试 / Try again later")) : status;
        emit self->operationsChanged();
    }
}

void RecordReaderModel::dismissRegenerationFailure() {
    if (!regenerationFailure_.isEmpty()) {
        regenerationFailure_ = {};
        emit operationsChanged();
    }
}

void RecordReaderModel::playLine(int i) {
    if (!engine_ || engine_->eventActive()) {
        return;
    }
    // A tap inside a highlighted run plays the whole run, from its first line to its last.
    const ReaderOperations::Lines played = ReaderOperations::playedLines(highlighted_, i);
    const int count = static_cast<int>(lineRanges_.size());
    // The picked lines come from outside and may not fit the record. Without a recording there are
    // no ranges, so nothing passes this check.
    if (played.first < 0 || played.last >= count) {
        return;
    }
    const auto& first = lineRanges_[static_cast<std::size_t>(played.first)];
    const auto& last = lineRanges_[static_cast<std::size_t>(played.last)];
    if (first && last) {
        // Lines can overlap in time: if the first spans 10 to 15 and the last 12 to 14, the
        // passage runs from 10 to 15 and the first line is not cut short.
        emit playRequested(first->lo, std::max(first->hi, last->hi));
    }
}

QString RecordReaderModel::transcriptText() const {
    return doc_ ? doc_->record.plainText() : QString();
}

QString RecordReaderModel::key() const {
    // The same key marks this record in the engine's running tasks and results, which is how the
    // reader tells its own from those of others.
    return RecordEditControl::recordKey(project(), QString::fromStdString(file_.name));
}

bool RecordReaderModel::showsRegenerate() const {
    return ReaderOperations::isMeetingRecord(QString::fromStdString(file_.name));
}

bool RecordReaderModel::canRegenerate() const {
    if (!engine_) {
        return false;
    }
    const NotesRegeneration& regenerations = engine_->regenerations();
    // A regeneration of any record blocks this one, not just its own. An empty transcript is ruled
    // out as well.
    return doc_ && !doc_->record.lines.empty() && engine_->aiAvailable() &&
           !engine_->eventActive() && !regenerations.notesRegeneration() &&
           !regenerations.regeneration() &&
           !engine_->isRecordInUse(project(), QString::fromStdString(file_.name));
}

bool RecordReaderModel::regenerating() const {
    if (!engine_) {
        return {};
    }
    const auto& running = engine_->regenerations().notesRegeneration();
    return running && running->id == key();
}

QString RecordReaderModel::regenerationText() const {
    if (!engine_) {
        return {};
    }
    const auto& running = engine_->regenerations().notesRegeneration();
    if (!running || running->id != key()) {
        return {};
    }
    return L10n::pair(QStringLiteral("正在重新生成：%@"), QStringLiteral("Regenerating: %@"),
                      {L10n::text(running->status)});
}

QString RecordReaderModel::regenerationPreview() const {
    if (!engine_) {
        return {};
    }
    const auto& running = engine_->regenerations().notesRegeneration();
    if (!running || running->id != key() || running->text.isEmpty()) {
        return {};
    }
    // In the document this text stands in for the record's Markdown, so the streamed notes are put
    // under a heading of their own.
    return QStringLiteral("## 笔记 / Notes\n\n") + running->text;
}

bool RecordReaderModel::canEditTranscript() const {
    return engine_ && doc_ && !doc_->record.lines.empty() &&
           !engine_->isRecordInUse(project(), QString::fromStdString(file_.name));
}

QList<int> RecordReaderModel::highlightedList() const {
    return {highlighted_.begin(), highlighted_.end()};
}

void RecordReaderModel::pickItem(int id, const QList<int>& lines) {
    // The highlighted lines belong to the record, so its tab comes to the front first.
    setTab(-1);
    selectedItem_ = id;
    highlighted_ = {lines.begin(), lines.end()};
    emit pickChanged();
    if (!lines.isEmpty()) {
        focusLine_ = lines.front();
        // Picking the same entry twice leaves focusLine_ unchanged; the raised token still marks a
        // new request. An item without lines clears the highlight but leaves the focus where it
        // was.
        ++focusToken_;
        emit focusChanged();
    }
}

void RecordReaderModel::setReplacing(bool replacing) {
    // Only opening needs an editable transcript; closing goes through at any time.
    if (replacing && !canEditTranscript()) {
        return;
    }
    assign(this, replacing_, replacing, &RecordReaderModel::replacingChanged);
}

int RecordReaderModel::replaceSpelling(const QString& find, const QString& replacement,
                                       bool remember) {
    if (!engine_) {
        return 0;
    }
    setReplacing(false);
    const int changed = engine_->replaceSpellingInRecord(
        find, replacement, project(), QString::fromStdString(file_.name), remember);
    loadDocument();
    return changed;
}

QString RecordReaderModel::title() const {
    return doc_ ? doc_->record.title : RecordList::recordTitle(QString::fromStdString(file_.name));
}

// Reads the saved record again and rebuilds what is derived from it: outline, line ranges,
// recording, player and speaker names. Without an engine or a file name it returns and leaves the
// former document in place.
void RecordReaderModel::loadDocument() {
    if (!engine_ || file_.name.empty()) {
        return;
    }
    const QString project = QString::fromStdString(file_.project);
    const QString name = QString::fromStdString(file_.name);
    TranscriptRecord record = engine_->loadRecord(file_);
    // While this record's notes are written again, the outline shows what has come so far.
    QString markdown = regenerationPreview();
    if (markdown.isEmpty()) {
        // An unreadable or missing Markdown reads as empty: the record is shown without outline.
        const auto files = RecordFiles::locate(engine_->knowledge().kbRoot(), project, name);
        markdown = files ? SavedRecord::readText(files->document) : QString();
    }
    const std::optional<QString> recording = engine_->recordAccess().recordingURL(project, name);
    // A record with a kept recording plays even when it never noted where its audio lies.
    if (recording && !record.audioSpans) {
        record.audioSpans.emplace();
    }
    // Worked out after the spans are filled in and before the record is moved into doc_ below.
    // Without a recording the ranges are empty, so no line can be played.
    lineRanges_ = recording ? LineRanges::of(record) : LineRanges::Ranges{};
    recording_ = recording.value_or(QString());
    player_.setLineRanges(lineRanges_);
    player_.load(recording);
    doc_.emplace(std::move(record), markdown);
    nameSuggestions_ = engine_->voices().loadSpeakerNames(project);
    knownNames_ = engine_->knownSpeakerNames(project);
    // Announced last, so that listeners find the document, the ranges and the names all of one
    // load.
    emit documentChanged();
}

void RecordReaderModel::openRecord() {
    loadDocument();
    if (engine_) {
        // A result that came in before this record was opened is still waiting in the control and
        // is shown now.
        showRetellResult(engine_->speakerRetell().speakerRetellResult());
    }
}

std::optional<TranscriptRecord> RecordReaderModel::exportedRecord() const {
    return doc_ ? std::optional(doc_->record) : std::nullopt;
}

void RecordReaderModel::setEditing(bool editing) {
    if (editing == editing_) {
        return;
    }
    editing_ = editing;
    emit editingChanged();
    // Leaving the editing mode reads the saved record again, so the view shows what is on disk.
    if (!editing) {
        loadDocument();
    }
}

void RecordReaderModel::followImport() {
    ImportPipeline& importer = engine_->importer();
    // Starts from the stage the importer is in now, so a first signal without a change of stage is
    // not taken for one.
    importStage_ = static_cast<int>(importer.stage().kind);
    connect(&importer, &ImportPipeline::changed, this, [this] {
        const ImportPipeline& importer = engine_->importer();
        const ImportPipeline::Stage::Kind kind = importer.stage().kind;
        // The importer's signal also comes without a change of stage; such signals end here.
        if (static_cast<int>(kind) == importStage_) {
            return;
        }
        importStage_ = static_cast<int>(kind);
        emit operationsChanged();
        using Kind = ImportPipeline::Stage::Kind;
        const bool ended = kind == Kind::idle || kind == Kind::done || kind == Kind::cancelled ||
                           kind == Kind::failed;
        const auto& target = importer.target();
        // The record is read again when an import ends, however it ends, and only if it was the
        // import's target.
        if (ended && target && target->project == file_.project && target->name == file_.name) {
            loadDocument();
        }
    });
}

bool RecordReaderModel::canRetell() const {
    return engine_ && engine_->speakerRetell().canRetellSpeakers(project(), name());
}

bool RecordReaderModel::retelling() const {
    if (!engine_) {
        return false;
    }
    const auto& running = engine_->speakerRetell().speakerRetell();
    return running && running->id == key();
}

double RecordReaderModel::retellFraction() const {
    return engine_ ? engine_->speakerRetell().speakerRetellProgress().fraction() : 0;
}

QString RecordReaderModel::retellText() const {
    return ReaderOperations::retellProgressText(retellFraction());
}

void RecordReaderModel::retellSpeakers() {
    if (engine_) {
        engine_->speakerRetell().retellSpeakers(project(), name());
    }
}

void RecordReaderModel::cancelRetell() {
    // The control is shared, so without the check a cancel here would stop the run of another
    // record.
    if (engine_ && retelling()) {
        engine_->speakerRetell().cancelRetell();
    }
}

void RecordReaderModel::showRetellResult(
    const std::optional<SpeakerRetellControl::SpeakerRetellResult>& result) {
    if (!engine_ || !result || result->id != key()) {
        return;
    }
    // Kept before the control clears its own, since `result` may refer to that one. Clearing it
    // also keeps the alert from appearing again when the record is next opened.
    retellResult_ = result;
    emit retellResultChanged();
    engine_->speakerRetell().clearResult();
}

QString RecordReaderModel::retellTitle() const {
    // The alert is built anew on each read, so its words follow the current language.
    return retellResult_ ? ReaderOperations::retellAlert(*retellResult_).title : QString();
}

QString RecordReaderModel::retellMessage() const {
    return retellResult_ ? ReaderOperations::retellAlert(*retellResult_).message.value_or(QString())
                         : QString();
}

bool RecordReaderModel::retellOffersUndo() const {
    return retellResult_ && ReaderOperations::retellAlert(*retellResult_).offersUndo;
}

void RecordReaderModel::undoRetell() {
    if (!engine_) {
        return;
    }
    engine_->speakerRetell().undoRetellSpeakers(project(), name());
    loadDocument();
}

void RecordReaderModel::dismissRetellResult() {
    if (retellResult_) {
        retellResult_.reset();
        emit retellResultChanged();
    }
}

bool RecordReaderModel::canRecognizeAgain() const {
    return engine_ && !engine_->eventActive() && !engine_->importer().stage().busy() &&
           !engine_->isRecordInUse(project(), name());
}

void RecordReaderModel::recognizeAgain() {
    if (!engine_) {
        return;
    }
    const std::optional<QString> recording =
        engine_->recordAccess().recordingURL(project(), name());
    // The importer can refuse; the sheet opens only once it has accepted the recording with this
    // record as target.
    if (!recording || !engine_->importer().prepare(*recording, false, file_)) {
        return;
    }
    assign(this, recognizing_, true, &RecordReaderModel::recognizingChanged);
}

void RecordReaderModel::closeRecognizing() {
    if (!recognizing_) {
        return;
    }
    // Cleared before the sheet is closed, so whatever closeSheet() sets off already finds the mode
    // ended, and a second call does nothing.
    recognizing_ = false;
    emit recognizingChanged();
    if (engine_) {
        engine_->importer().closeSheet();
    }
    loadDocument();
}

int RecordReaderModel::setSpeaker(const QString& name, const RecordSpeakerScope& scope) {
    if (!engine_) {
        return 0;
    }
    const int changed =
        engine_->relabelSpeakerInRecord(name, scope, project(), QString::fromStdString(file_.name));
    // Nothing was written when no line changed, so the load is spared.
    if (changed > 0) {
        loadDocument();
    }
    return changed;
}

bool RecordReaderModel::editLine(int index, const QString& text,
                                 const std::optional<QString>& translation,
                                 const std::optional<QString>& shownText,
                                 const std::optional<QString>& shownTranslation) {
    if (!doc_ || index < 0 || index >= static_cast<int>(doc_->record.lines.size())) {
        return false;
    }
    const TranscriptRecord::Line& showing = doc_->record.lines[static_cast<std::size_t>(index)];
    // A caller that kept the text it opened passes it in; otherwise the line now on show is the
    // measure. Both are copies, as the load at the end replaces the document.
    const QString shown = shownText.value_or(showing.text);
    const QString shownTranslated =
        shownTranslation.value_or(showing.translation.value_or(QString()));
    const QString project = QString::fromStdString(file_.project);
    const QString name = QString::fromStdString(file_.name);
    RecordEditControl& edits = engine_->recordEdits();
    bool written = false;
    {
        // Held from reading the saved record to writing it, so that no other writer comes
        // in between the check and the write.
        const std::optional<RecordLock> lock = edits.holdRecord(project, name);
        std::optional<RecordEditControl::Editable> saved =
            lock ? edits.loadTranscriptRecord(project, name) : std::nullopt;
        if (saved) {
            auto& lines = saved->value.lines;
            const auto at = static_cast<std::size_t>(index);
            // A translation written meanwhile is not overwritten by the one the user saw.
            if (index < static_cast<int>(lines.size()) && lines[at].text == shown &&
                lines[at].translation.value_or(QString()) == shownTranslated) {
                // The file is written only if the record accepts the edit, and only a completed
                // write counts as success.
                if (saved->value.editLine(index, text, translation) &&
                    edits.writeTranscriptRecord(saved->value, saved->transcript, saved->json)) {
                    engine_->services().logInfo(QStringLiteral("[record] one line edited"));
                    written = true;
                }
            } else {
                engine_->knowledge().setKbStatus(Wording::of(QStringLiteral(
                    "记录在显示后已经改动，这一句没有改；请再看一遍后重试 / The record changed "
                    "since it was shown; the line was not changed. Look at it again and retry")));
                engine_->services().logWarning(
                    QStringLiteral("[record] line edit dropped: the record changed meanwhile"));
            }
        }
    }
    // The lock ended with the block above. The load runs whether or not the line was written, so
    // after a refused edit the user sees the current text.
    loadDocument();
    return written;
}

} // namespace corvela
