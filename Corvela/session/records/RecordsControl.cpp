/*
 * Turns a live captioned session into a stored meeting record: a Markdown document, its JSON
 * record and, when kept, the recording. Saves gather the live state with takeContent and hand it
 * to storeRecord, which writes the files and reports through the knowledge base status.
 * Mid-session saves reuse meetingFile_, so they update one document. Ending runs sessionEnding and
 * finishSession; after a successful save patchRecordWithFinalNotes rewrites the notes once the
 * engines have finished, and then resets the session. Since a new session can begin during those
 * waits, the coroutines check that the controller still lives, and finishSession also compares
 * session start times before it touches live state.
 */
#include "session/records/RecordsControl.h"

#include "async/CancellableSleep.h"
#include "async/CoreAwait.h"
#include "audio/RecordingEncoder.h"
#include "audio/SessionSnapshot.h"
#include "kb/KnowledgeBase.h"
#include "languages/Wording.h"
#include "records/RecordFiles.h"
#include "records/RecordMarkdown.h"
#include "records/RecordSections.h"
#include "records/TranscriptFile.h"
#include "runtime/Runtime.h"
#include "session/ErrorMessage.h"
#include "session/Services.h"
#include "session/knowledge/KnowledgeControl.h"
#include "session/live/AudioControl.h"
#include "session/live/CaptionControl.h"
#include "session/live/DebugAudioDump.h"
#include "session/live/SessionControl.h"
#include "session/notes/NotesControl.h"
#include "session/speakers/VoiceControl.h"
#include "session/vocabulary/ProjectVocabulary.h"
#include "settings/Settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace corvela {

namespace {

// The result is in UTC with milliseconds kept and anything finer dropped, which is why the places
// that build file names call toLocalTime first.
QDateTime dateTime(RecordsControl::Time time) {
    return QDateTime::fromStdTimePoint(
        std::chrono::time_point_cast<std::chrono::milliseconds>(time));
}

// The result is signed: it is negative when `to` lies before `from`. recordLine clamps that to
// zero, while the recording offset in storeRecord keeps the sign.
double secondsBetween(RecordsControl::Time from, RecordsControl::Time to) {
    return std::chrono::duration<double>(to - from).count();
}

Wording savingFailed(const QString& reason) {
    return Wording::of(QStringLiteral("会议入库失败 / saving the meeting failed: ") + reason);
}

// An unreadable file gives nullopt, which the patch must tell apart from an empty one. The file is
// opened without text mode, so line ends reach the patch as they are on disk.
std::optional<QString> readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

RecordsControl::RecordsControl(Services& services, Parts parts, QObject* parent)
    : QObject(parent), services_(services), parts_(parts) {
    connect(&parts_.captions, &CaptionControl::linesForgotten, this, [this] {
        parts_.notes.refreshQaItems();
        // The crash copy on disk must not keep what the user had forgotten.
        snapshotSeen_ = {};
        // If the copy cannot be rewritten, the one on disk would still hold the forgotten lines,
        // so it is removed even though the session then has no crash copy until a later write.
        if (!writeSessionSnapshot(true)) {
            removeSessionSnapshot();
        }
    });
    // A crash before the loop's first turn would lose the first lines: the crash copy is
    // written as soon as the session has one, then at the loop's interval.
    connect(&parts_.captions, &CaptionControl::captionsChanged, this, [this] {
        // captionsChanged can fire before a line is archived, so the flag stays set until the
        // archive holds something. It is cleared before the write, so a failed first write is not
        // repeated from here.
        if (firstSnapshotDue_ && parts_.session.eventActive() &&
            !parts_.captions.captions().archive.empty()) {
            firstSnapshotDue_ = false;
            writeSessionSnapshot(false);
        }
    });
}

// The tasks resume on the event loop and could outlive this object. Cancelling asks them to stop,
// and the coroutines here also hold a QPointer that they test after waiting.
RecordsControl::~RecordsControl() {
    postTask_.cancel();
    snapshotTask_.cancel();
    backgroundSave_.cancel();
    retryTask_.cancel();
}

// Holds the path of the record whose final notes are still to come, or nullopt when there is none.
// The signal is sent only on a real change.
void RecordsControl::setFinalizingRecord(std::optional<QString> path) {
    if (path != finalizingRecord_) {
        finalizingRecord_ = std::move(path);
        emit finalizingRecordChanged();
    }
}

// Unlike the setters that compare first, this one signals every time, so asking for the same
// project again is still noticed.
void RecordsControl::setRecordsRequest(std::optional<RecordsRequest> request) {
    recordsRequest_ = std::move(request);
    emit recordsRequestChanged();
}

// --- The record --------------------------------------------------------------------------

QString RecordsControl::notesSections() const {
    // Both the Markdown document and the JSON record take their notes from here, so the two carry
    // the same text when built together. The result can be empty, and makeSessionRecord then
    // leaves the record's notes unset.
    return RecordMarkdown::notesPart(parts_.notes.notesMarkdown(),
                                     RecordSections::qaSectionMarkdown(parts_.notes.qaItems()));
}

// Collects what the separate caption maps hold for one id; whatever a map lacks stays unset in the
// line. Times are seconds after `since` and never negative.
TranscriptRecord::Line RecordsControl::recordLine(int id, Time since) const {
    const CaptionModel& captions = parts_.captions.captions();
    TranscriptRecord::Line line;
    const auto time = captions.times.find(id);
    // A line without a known time counts as heard at `since` and gets 0. One heard 2 seconds
    // before a start that the user moved later gives -2, which is raised to 0.
    line.t =
        std::max(0.0, secondsBetween(since, time != captions.times.end() ? time->second : since));
    if (const auto slot = captions.speakers.find(id); slot != captions.speakers.end()) {
        line.speaker = captions.speakerName(slot->second);
    }
    if (const auto text = captions.archive.find(id); text != captions.archive.end()) {
        line.text = text->second;
    }
    if (const auto translation = captions.translations.find(id);
        translation != captions.translations.end()) {
        line.translation = translation->second;
    }
    if (const auto start = captions.starts.find(id); start != captions.starts.end()) {
        line.s = std::max(0.0, secondsBetween(since, start->second));
    }
    return line;
}

// Builds the JSON side of a record from the live captions, so it must run before the session is
// reset. Lines follow the archive's own order.
TranscriptRecord RecordsControl::makeSessionRecord(const std::optional<QString>& title, Time start,
                                                   Time end,
                                                   const std::optional<QString>& location) const {
    const CaptionModel& captions = parts_.captions.captions();
    TranscriptRecord record;
    record.title =
        title.value_or(dateTime(start).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HHmm")) +
                       QStringLiteral(" 会议"));
    record.project = parts_.knowledge.targetProject();
    record.start = dateTime(start);
    record.end = dateTime(end);
    record.location = location;
    // Starts false for an empty archive and turns false at the first line missing from `spoken`.
    // Only when every line is there does the record claim spoken times; with 9 of 10 the flag
    // stays unset.
    bool allSpoken = !captions.archive.empty();
    for (const auto& [id, text] : captions.archive) {
        record.lines.push_back(recordLine(id, start));
        allSpoken = allSpoken && captions.spoken.contains(id);
    }
    if (const QString notes = notesSections(); !notes.isEmpty()) {
        record.notes = notes;
    }
    if (allSpoken) {
        record.spokenTimes = true;
    }
    return record;
}

// Takes and stores in one go, for saves with no wait between the two. finishSession calls the
// halves separately because it must wait for the recorder in between.
std::optional<QString>
RecordsControl::writeRecord(const QString& transcript, const std::optional<QString>& title,
                            Time start, Time end, const std::optional<QString>& location,
                            const std::optional<SessionRecorder::Result>& recording) {
    return storeRecord(takeContent(transcript, title, start, end, location), recording);
}

// Tries the plain name first, then numbers from 2: with "stem.md" and "stem (2).md" taken, the
// result is "stem (3).md". Each candidate goes through safeFileName before it is tested, so the
// name tested is the name used.
QString RecordsControl::freeRecordName(const QString& project, const QString& stem) const {
    const QString root = parts_.knowledge.kbRoot();
    // Another session of the same minute and title, saved or still being saved, keeps its
    // files: this one takes the next free name.
    const auto taken = [&](const QString& name) {
        // A record waiting to be written has no file yet, so only this set shows that its name is
        // in use. The key must be built just as finishSession builds it, project, slash, name.
        if (pendingNames_.contains(project + u'/' + name)) {
            return true;
        }
        // A JSON left without its document also blocks the name, since a new record would write
        // over it. A name that locate refuses counts as free here; storeRecord meets the same
        // refusal and reports it.
        const auto files = RecordFiles::locate(root, project, name);
        return files && (QFileInfo::exists(files->document) || QFileInfo::exists(files->json));
    };
    QString name = RecordSections::safeFileName(stem + QStringLiteral(".md"));
    for (int n = 2; taken(name); ++n) {
        name = RecordSections::safeFileName(stem + QStringLiteral(" (") + QString::number(n) +
                                            QStringLiteral(").md"));
    }
    return name;
}

// Freezes all that a record needs, so that storeRecord can run later without reading captions or
// notes again. A session already saved keeps its file name even if its title has changed since;
// otherwise a free name is made from the local start time and the title.
RecordsControl::Content RecordsControl::takeContent(const QString& transcript,
                                                    const std::optional<QString>& title, Time start,
                                                    Time end,
                                                    const std::optional<QString>& location) const {
    const QString name = meetingFile_.value_or(freeRecordName(
        parts_.knowledge.targetProject(),
        dateTime(start).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HHmm")) + u' ' +
            (title ? RecordSections::collapseWhitespace(*title) : QStringLiteral("会议"))));
    // Without a title the heading is taken from the file name, so the two agree, including a
    // number added to make the name free.
    const QString displayTitle = title.value_or(RecordFiles::stem(name));
    return Content{.name = name,
                   .project = parts_.knowledge.targetProject(),
                   .title = displayTitle,
                   .start = start,
                   .end = end,
                   .location = location,
                   .notes = notesSections(),
                   .transcript = transcript,
                   .record = makeSessionRecord(displayTitle, start, end, location),
                   .session = parts_.session.meetingStart()};
}

// Puts a taken Content on disk and returns the document's name. Each failure sets the knowledge
// base status before returning nullopt, and finishSession reads that text straight afterwards.
// Content is taken by value because its record is moved into the writer, while the caller may need
// its own copy for another try.
std::optional<QString>
RecordsControl::storeRecord(Content content,
                            const std::optional<SessionRecorder::Result>& recording) {
    const auto files =
        RecordFiles::locate(parts_.knowledge.kbRoot(), content.project, content.name);
    if (!files) {
        parts_.knowledge.setKbStatus(savingFailed(files.error()));
        return std::nullopt;
    }
    // A recording the end could not encode (no room) is encoded from its raw audio now; until
    // then the record is saved without it and waits to be saved again, the audio kept.
    // The raw audio goes once it is encoded: while it is there, the m4a beside it is not
    // whole.
    std::optional<QString> unencoded;
    // Raw audio is encoded only when session.pcm lies beside the recording and the record has no
    // audio file yet. Without a recording the path is empty and the test stops there.
    if (const std::filesystem::path pcm =
            recording ? recording->file.parent_path() / "session.pcm" : std::filesystem::path();
        recording && std::filesystem::exists(pcm) && !QFileInfo::exists(files->audio)) {
        std::error_code ignored;
        // Exactly one of the two files goes. After a failure the partial encoding is removed and
        // the raw audio stays for the next try; after a success the raw audio is removed, which
        // marks the encoded file as whole.
        if (const auto encoded = RecordingEncoder::encode(pcm, recording->file); !encoded) {
            unencoded = QString::fromStdString(encoded.error());
            services_.logWarning(QStringLiteral("[rec] recording not stored: ") + *unencoded);
            std::filesystem::remove(recording->file, ignored);
        } else {
            std::filesystem::remove(pcm, ignored);
        }
    }
    // Stays empty when encoding failed, so the writer is not given a file that has just been
    // removed. The offset is the session's start measured from the record's start: moving the
    // start 60 seconds earlier in the form gives 60, moving it 60 seconds later gives -60.
    std::optional<RecordWriter::Recording> kept;
    if (recording && !unencoded) {
        kept = RecordWriter::Recording{
            .file = QString::fromStdString(recording->file.string()),
            .spans = recording->spans,
            .offset = secondsBetween(content.start, content.session),
            .seconds = recording->seconds,
        };
    }
    const QString document = RecordMarkdown::text({.title = content.title,
                                                   .project = content.project,
                                                   .start = dateTime(content.start),
                                                   .end = dateTime(content.end),
                                                   .location = content.location,
                                                   .source = QStringLiteral("Corvela 会议记录"),
                                                   .transcriptName = files->transcriptName},
                                                  content.notes, content.transcript);
    const auto stored = RecordWriter(parts_.knowledge.kb(), services_.log)
                            .write(content.project, *files, std::move(content.record), document,
                                   kept, QStringLiteral("[kb] transcript not written: "));
    // A document written without its recording still counts as a failure. The caller then keeps
    // the content and can store it again with the audio, although the text is already on disk.
    if (!stored || unencoded) {
        parts_.knowledge.setKbStatus(
            savingFailed(stored ? *unencoded : QString::fromStdString(stored.error().message())));
        return std::nullopt;
    }
    // A session that began meanwhile names its own record.
    if (content.session == parts_.session.meetingStart()) {
        setMeetingFile(*stored);
    }
    parts_.knowledge.refreshKnowledgeBase();
    parts_.knowledge.setKbStatus(Wording::of(QStringLiteral("本次会议已存入「") + content.project +
                                             QStringLiteral("」：") + *stored +
                                             QStringLiteral(" / meeting saved")));
    parts_.knowledge.scheduleEmbedding();
    return *stored;
}

// Translation lines, which begin with two spaces and an arrow, do not count, so an original line,
// its translation and another original line make 2. The transcript is trimmed as a whole first,
// which strips the indent of its very first line.
qsizetype RecordsControl::spokenLineCount(const QString& transcript) {
    const QStringList lines = transcript.trimmed().split(u'\n', Qt::SkipEmptyParts);
    return std::ranges::count_if(
        lines, [](const QString& line) { return !line.startsWith(QStringLiteral("  → ")); });
}

// Returns nullopt without any status when there are fewer than kLeastSavedLines spoken lines. A
// foreground save writes at once, untitled, and returns the stored name; a background save returns
// the name the record had before, which is nullopt for a session not saved yet.
std::optional<QString> RecordsControl::saveMeeting(const std::optional<QString>& text,
                                                   bool inBackground) {
    const QString transcript =
        text.value_or(parts_.captions.captions().textWithTranslations()).trimmed();
    if (spokenLineCount(transcript) < kLeastSavedLines) {
        return std::nullopt;
    }
    if (inBackground) {
        // The record as it stands when the save is asked for, whenever the task gets to it.
        std::optional<QString> current = meetingFile_;
        QPointer<RecordsControl> self = this;
        // Only the transcript text is fixed at this point. The end time, location and notes are
        // read when writeSessionRecord reaches writeRecord, after the title has been refreshed.
        backgroundSave_ = MainTask::start(
            [&](std::shared_ptr<CancellationToken>) { return saveInBackground(self, transcript); });
        return current;
    }
    return writeRecord(transcript, std::nullopt, parts_.session.meetingStart(),
                       services_.clock->wall(), eventLocation_, std::nullopt);
}

// What the user has typed in an open end form wins over the defaults. The empty title is filled
// from the running title by finishSession, and nullopt means there is too little to save.
std::optional<EndDraft> RecordsControl::quitDraft() const {
    if (spokenLineCount(parts_.captions.captions().textWithTranslations()) < kLeastSavedLines) {
        return std::nullopt;
    }
    if (shownEndForm_) {
        if (std::optional<EndDraft> typed = shownEndForm_()) {
            return typed;
        }
    }
    return EndDraft{.title = QString(),
                    .start = parts_.session.meetingStart(),
                    .end = services_.clock->wall(),
                    .location = eventLocation_,
                    .project = parts_.knowledge.targetProject()};
}

// Keeps a plain text copy in the data folder, apart from the knowledge base, so the words survive
// even when storing the record fails. A failure here is only logged and does not hold up the
// ending.
void RecordsControl::saveOverlayTranscript() {
    const QString text = parts_.captions.captions().textWithTranslations();
    if (text.trimmed().isEmpty()) {
        return;
    }
    const QString folder = services_.folders.data + QStringLiteral("/transcripts");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/transcript_") +
                         dateTime(services_.clock->wall())
                             .toLocalTime()
                             .toString(QStringLiteral("yyyyMMdd_HHmmss")) +
                         QStringLiteral(".txt");
    if (const auto failed = RecordWriter::replaceFile(path, text.toUtf8())) {
        services_.logInfo(QStringLiteral("[overlay] save failed: ") + *failed);
        return;
    }
    services_.logInfo(QStringLiteral("[overlay] saved transcript to ") + path);
}

// With refreshTitle set, a fresh title is preferred and the last known one is the fallback; if
// neither exists, takeContent uses its default. The transcript is a value because the coroutine
// waits and may outlast the caller's string. No recording is passed, since the session may still
// be recording.
QCoro::Task<std::optional<QString>> RecordsControl::writeSessionRecord(QString transcript,
                                                                       bool refreshTitle) {
    QPointer<RecordsControl> self = this;
    std::optional<QString> title;
    if (refreshTitle) {
        if (links_.refreshRunningTitle) {
            title = co_await links_.refreshRunningTitle();
            if (!self) {
                co_return std::nullopt;
            }
        }
        if (!title && links_.runningTitle) {
            title = links_.runningTitle();
        }
    }
    co_return writeRecord(transcript, title, parts_.session.meetingStart(), services_.clock->wall(),
                          eventLocation_, std::nullopt);
}

// Takes the controller as a QPointer because it may be gone before the task runs. The result can
// be dropped: storeRecord has already put success or failure in the knowledge base status.
QCoro::Task<> RecordsControl::saveInBackground(QPointer<RecordsControl> self, QString transcript) {
    if (self) {
        (void)co_await self->writeSessionRecord(std::move(transcript), true);
    }
}

// Finalizes the notes, writes the record, then empties the engine, in that order. The shared
// pointer keeps the engine alive across the waits even if this controller goes away.
QCoro::Task<std::optional<QString>> RecordsControl::saveRecordNow(QString transcript) {
    QPointer<RecordsControl> self = this;
    const std::shared_ptr<pelnor::NotesEngine> notes = parts_.notes.notes();
    const auto finalized = co_await awaitCore(notes->finalize(false));
    if (!self) {
        co_return std::nullopt;
    }
    // The record takes the notes just finalized; the engine starts afresh right after, so
    // they would be lost otherwise.
    if (finalized && !services_.demoLanguage) {
        parts_.notes.setNotesMarkdown(QString::fromStdString(notes->markdown()));
    }
    const auto name = co_await writeSessionRecord(std::move(transcript), true);
    // Unwritten, the notes are still only here.
    if (!self || !name) {
        co_return name;
    }
    // Reached only after the record was written. The shown notes are then read again from the
    // emptied engine, so the next save does not repeat what this record already holds.
    notes->reset();
    if (!services_.demoLanguage) {
        parts_.notes.setNotesMarkdown(QString::fromStdString(notes->markdown()));
    }
    co_return name;
}

// The result tells three outcomes apart: a filled wording for a failed finalization, an empty one
// when it succeeded but returned false, so nothing is written, and nullopt once a save was tried.
// A failed save shows only in the knowledge base status.
QCoro::Task<std::optional<Wording>> RecordsControl::finalizeNotesNow() {
    QPointer<RecordsControl> self = this;
    const std::shared_ptr<pelnor::NotesEngine> notes = parts_.notes.notes();
    const auto finalized = co_await awaitCore(notes->finalize(false));
    if (!self) {
        co_return std::nullopt;
    }
    if (!services_.demoLanguage) {
        parts_.notes.setNotesMarkdown(QString::fromStdString(notes->markdown()));
    }
    if (!finalized) {
        co_return errorWording(finalized.error());
    }
    if (!*finalized) {
        co_return Wording();
    }
    (void)co_await writeSessionRecord(parts_.captions.captions().textWithTranslations(), true);
    co_return std::nullopt;
}

// --- Finishing ---------------------------------------------------------------------------

void RecordsControl::ensureProject(const QString& project) {
    KnowledgeControl& knowledge = parts_.knowledge;
    // The comparison is exact, including case. A project already listed is left alone; a new one
    // is created and the list refreshed, so that it is known before it becomes the target.
    if (std::ranges::any_of(knowledge.kbProjects(), [&](const auto& entry) {
            return QString::fromStdString(entry.name) == project;
        })) {
        return;
    }
    knowledge.setKbFailure(knowledge.createProject(project));
    knowledge.refreshKnowledgeBase();
}

// This name decides where the next save goes: while set, takeContent writes to the same document
// again; once cleared, a free name is chosen.
void RecordsControl::setMeetingFile(std::optional<QString> name) {
    if (name != meetingFile_) {
        meetingFile_ = std::move(name);
        emit meetingFileChanged();
    }
}

// Name and location go together with the live session, so nothing of this record can reach the
// next one.
void RecordsControl::resetSession() {
    setMeetingFile(std::nullopt);
    eventLocation_.reset();
    parts_.session.resetSession();
}

void RecordsControl::clearCalendarContext() {
    if (links_.clearCalendarContext) {
        links_.clearCalendarContext();
    }
}

void RecordsControl::sessionStarted() {
    // The previous session's final notes may still have been coming: its record's name and
    // place are its own, and this session's saves must never write over them.
    cancelPostTask();
    setMeetingFile(std::nullopt);
    eventLocation_.reset();
    startSnapshotTask();
}

// The draft goes into the crash copy before the snapshot task is stopped, so a crash while
// finishing still finds the title, times and project the user entered. Without a draft the session
// is being discarded and nothing is written.
void RecordsControl::sessionEnding(const std::optional<EndDraft>& draft) {
    if (draft) {
        writeSessionSnapshot(true, &*draft);
        parts_.voices.saveSessionVoiceTakes(draft->project);
    }
    cancelSnapshotTask();
    cancelPostTask();
}

// The mark is cleared here because a cancelled patch returns without clearing it, and the record
// would otherwise seem to be finalizing for good.
void RecordsControl::cancelPostTask() {
    postTask_.cancel();
    postTask_ = MainTask();
    setFinalizingRecord(std::nullopt);
}

// Without a draft everything of the session is thrown away. With one, the content is taken and
// stored, and the outcome depends on two things: whether the next session has already begun and
// whether storing succeeded. Each wait is followed by a check that the controller still exists.
QCoro::Task<> RecordsControl::finishSession(std::optional<EndDraft> draft) {
    QPointer<RecordsControl> self = this;
    SessionRecorder& recorder = parts_.audio.recorder();
    NotesControl& notes = parts_.notes;
    // The running finalization is cancelled before the engine is emptied, and the crash copy is
    // removed so that a discarded session is not offered again.
    if (!draft) {
        recorder.discard();
        lastSaveFailure_.reset();
        notes.finalizeTask().cancel();
        notes.notes()->reset();
        resetSession();
        removeSessionSnapshot();
        clearCalendarContext();
        co_return;
    }
    // The wait is bounded by kTranslationWaitSeconds, so a translation that never arrives cannot
    // block the ending. It must come before the transcript is read below, or late translations
    // would be missing.
    if (links_.waitForTranslations) {
        co_await links_.waitForTranslations(kTranslationWaitSeconds);
        if (!self) {
            co_return;
        }
    }
    saveOverlayTranscript();

    // A name that fails the check is reported and the target project stays as it was, so the
    // record is still saved there. The target must be set before takeContent, which reads it.
    const QString project = draft->project.trimmed();
    if (!project.isEmpty()) {
        if (const auto checked = RecordFiles::checkedName(project); !checked) {
            parts_.knowledge.setKbFailure(checked.error());
        } else {
            ensureProject(project);
            parts_.knowledge.setTargetProject(project);
        }
    }
    QString title = draft->title.trimmed();
    if (title.isEmpty() && links_.runningTitle) {
        title = links_.runningTitle().value_or(QString()).trimmed();
    }
    notes.refreshQaItems();

    // Taken before the recording is encoded, which can take long enough for the next session
    // to start: the record holds this session whatever the live state is by then.
    const QString location = draft->location.value_or(QString()).trimmed();
    Content content =
        takeContent(parts_.captions.captions().textWithTranslations(),
                    title.isEmpty() ? std::nullopt : std::optional(title), draft->start, draft->end,
                    location.isEmpty() ? std::nullopt : std::optional(location));
    const Time session = content.session;
    const QString savedTo = content.project;
    const QString pending = content.project + u'/' + content.name;
    // Reserved before the wait for the recorder: a session that starts in the meantime with the
    // same minute and title then gets the next free name.
    pendingNames_.insert(pending);
    std::optional<SessionRecorder::Result> recording;
    if (services_.settings->boolean(QStringLiteral("keepRecording"))) {
        const auto stopped = co_await awaitCore(recorder.stop());
        if (!self) {
            co_return;
        }
        // A recorder that fails to stop properly costs only the audio; the record is saved without
        // it.
        if (stopped) {
            recording = *stopped;
        }
    } else {
        recorder.discard();
    }
    // Passed as a copy, because after a failure the same content is moved into keepUnsaved.
    const auto name = storeRecord(content, recording);
    if (name) {
        pendingNames_.remove(pending);
        lastSaveFailure_.reset();
    } else {
        // Nothing of the session is lost: it waits, its name still taken, for room to save.
        lastSaveFailure_ = parts_.knowledge.kbStatusText();
        keepUnsaved(std::move(content), std::move(recording));
    }
    // The start time identifies the session. If it has changed during the waits, only the summary
    // is updated, and none of the resets below may run, since they would wipe the session now
    // live.
    if (parts_.session.meetingStart() != session) {
        // The next session runs: its snapshot, notes, calendar and live state are its own.
        services_.logInfo(QStringLiteral("[event] the last session was saved while the next one "
                                         "ran; its final notes are not patched in"));
        parts_.session.setLastEventSummary(
            name ? Wording::pair(QStringLiteral("上次会议已存入「%@」：%@"),
                                 QStringLiteral("Last session saved to %@: %@"), {savedTo, *name})
                 : Wording::of(QStringLiteral(
                       "保存失败，请看知识库页 / Saving failed, see the knowledge base page")));
        co_return;
    }

    // The unsaved content is already with keepUnsaved, so the live state can be cleared for the
    // next session. Unlike the saved path, this one does not call removeSessionSnapshot.
    if (!name) {
        parts_.session.setLastEventSummary(Wording::of(
            QStringLiteral("保存失败，请看知识库页 / Saving failed, see the knowledge base page")));
        notes.finalizeTask().cancel();
        notes.notes()->reset();
        resetSession();
        clearCalendarContext();
        co_return;
    }
    // The crash copy goes only now that the record is on disk; removed earlier, a crash during the
    // store would lose the session.
    removeSessionSnapshot();
    Settings& settings = *services_.settings;
    if (!services_.kbRootOverride) {
        settings.setValue(QStringLiteral("completedSessions"),
                          settings.number(QStringLiteral("completedSessions")) + 1);
    }
    const QString target = parts_.knowledge.targetProject();
    parts_.session.setLastEventSummary(
        Wording::pair(QStringLiteral("上次会议已存入「%@」：%@（笔记还在整理中…）"),
                      QStringLiteral("Last session saved to %@: %@ (notes still being finalized…)"),
                      {target, *name}));
    setRecordsRequest(
        RecordsRequest{.project = target, .file = std::nullopt, .stamp = services_.clock->wall()});
    const MainTask finalize = notes.finalizeTask();
    const QString path = parts_.knowledge.kbRoot() + u'/' + target + u'/' + *name;
    setFinalizingRecord(path);
    // The live session is not reset here, because the patch still needs the notes and questions
    // engines; it does the reset itself at its end. The task is kept in postTask_ so that a new
    // session can cancel it.
    postTask_ = MainTask::start([&](std::shared_ptr<CancellationToken> cancel) {
        return patchRecordWithFinalNotes(self, path, *name, target, finalize, std::move(cancel));
    });
    if (links_.speakerTagger) {
        DebugAudioDump::write(services_, links_.speakerTagger());
    }
    clearCalendarContext();
}

// Waits for the last answers and the final notes, then replaces those sections in the stored
// document. If cancelled, it leaves the document and the session alone, as they may belong to the
// next session by then.
QCoro::Task<> RecordsControl::patchRecordWithFinalNotes(QPointer<RecordsControl> self, QString path,
                                                        QString name, QString project,
                                                        MainTask finalize,
                                                        std::shared_ptr<CancellationToken> cancel) {
    if (!self) {
        co_return;
    }
    const std::shared_ptr<pelnor::NotesEngine> notes = self->parts_.notes.notes();
    const std::shared_ptr<pelnor::QuestionsEngine> questions = self->parts_.notes.questions();
    // The final notes run beside the last answers; a failed finalization leaves the engine's
    // document as it was.
    const pelnor::Future<void> notesDone = finalize ? finalize.finished() : [&] {
        pelnor::Promise<void> done;
        notes->finalize(false).then([done](const auto&) { done.set({}); });
        return done.future();
    }();
    co_await awaitEnd(questions->recheck_all());
    if (!self || cancel->isCancelled()) {
        // The finalization is asked to stop and waited for: nothing of it may land after
        // the patch has ended.
        finalize.cancel();
        co_await awaitEnd(notesDone);
        co_return;
    }
    // Answers are taken right after the recheck, before the second wait, so they are fixed while
    // the notes may still be running.
    self->parts_.notes.setQaItems(questions->items());
    const QString qa = RecordSections::qaSectionMarkdown(self->parts_.notes.qaItems());
    co_await awaitEnd(notesDone);
    if (!self || cancel->isCancelled()) {
        co_return;
    }
    // No wait follows until the session has been reset, so the check just made holds for the whole
    // patch.
    const QString finalNotes = QString::fromStdString(notes->markdown());
    if (!self->services_.demoLanguage) {
        self->parts_.notes.setNotesMarkdown(finalNotes);
    }

    // Final notes replace the stored ones only from 81 UTF-16 units up, so 80 are passed over, as
    // are notes that open with a Markdown quote. In that case the document keeps the notes it was
    // saved with.
    const bool useNotes = finalNotes.size() >= 81 && !finalNotes.startsWith(QStringLiteral("> "));
    if (useNotes || !qa.isEmpty()) {
        // A record the user moved or deleted meanwhile, or one that cannot be read now, is
        // left alone: writing the patch would replace it with a document without its header.
        if (const auto text = readText(path); !text) {
            self->services_.logWarning(QStringLiteral("[event] record not patched: ") + path +
                                       QStringLiteral(" cannot be read"));
        } else {
            // With usable notes the whole notes section is replaced, answers included. Otherwise
            // only the answers are, and they cannot be empty there because the outer condition has
            // already required one of the two.
            const QString patched =
                useNotes ? RecordSections::replacingNotesSection(
                               *text, finalNotes, qa.isEmpty() ? std::nullopt : std::optional(qa))
                         : RecordSections::replacingQaSection(*text, qa);
            // An unchanged text is not written again, which also spares the rescan.
            if (patched != *text) {
                if (const auto failed = RecordWriter::replaceFile(path, patched.toUtf8())) {
                    self->services_.logWarning(QStringLiteral("[event] record not patched: ") +
                                               *failed);
                } else {
                    self->services_.logInfo(
                        QStringLiteral("[event] final notes / answers written into ") + name);
                    // The rescan runs on another thread and is not waited for, so the lambda holds
                    // its own reference to the knowledge base.
                    const std::shared_ptr<pelnor::KnowledgeBase> kb = self->parts_.knowledge.kb();
                    (void)pelnor::spawn_blocking([kb] { kb->rescan(); });
                }
            }
        }
    }
    // Replaces the summary that said the notes were still being finalized, even when the record
    // was left unpatched, so that message does not linger.
    self->parts_.session.setLastEventSummary(
        Wording::pair(QStringLiteral("上次会议已存入「%@」：%@"),
                      QStringLiteral("Last session saved to %@: %@"), {project, name}));
    self->setFinalizingRecord(std::nullopt);
    // The engine is emptied only after its text was copied into finalNotes and written; resetting
    // the session then frees meetingFile_ for the next record.
    notes->reset();
    self->resetSession();
    // The vocabulary learns from the record just saved.
    (void)co_await self->parts_.vocabulary.suggestVocabulary(project);
}

} // namespace corvela
