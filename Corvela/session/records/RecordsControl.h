#pragma once

#include "async/MainTask.h"
#include "audio/SessionRecorder.h"
#include "languages/Wording.h"
#include "questions/QaItem.h"
#include "records/RecordWriter.h"
#include "records/TranscriptRecord.h"
#include "session/live/EndDraft.h"
#include "session/live/SessionFinisher.h"
#include "session/records/RecordsRequest.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvela {

class AudioControl;
class CaptionControl;
class KnowledgeControl;
class NotesControl;
class ProjectVocabulary;
class SessionControl;
class SpeakerDiarizer;
class VoiceControl;
struct Services;

// The records concern: the live session as a saved record. It writes the record of a session
// (the record document, its companion transcript and JSON, the kept recording), finishes an
// ended session (saving or discarding it, then patching the final notes and answers in once
// the engines have them), keeps the crash-recovery snapshot of the running session up to date,
// and at launch turns the snapshot a crash left into a record with its audio.
//
// Within one session the record's name is fixed by its first write (meetingFile); later
// writes replace the same files. Main thread only.
class RecordsControl : public QObject, public SessionFinisher {
    Q_OBJECT
    Q_PROPERTY(QString finalizingRecord READ finalizingRecordText NOTIFY finalizingRecordChanged)

public:
    using Time = std::chrono::system_clock::time_point;

    static constexpr std::chrono::seconds kSnapshotInterval{30};

    // Other parts of the controller, which owns them; they outlive this one.
    struct Parts {
        AudioControl& audio;
        CaptionControl& captions;
        NotesControl& notes;
        KnowledgeControl& knowledge;
        SessionControl& session;
        VoiceControl& voices;
        ProjectVocabulary& vocabulary;
    };

    static constexpr double kTranslationWaitSeconds = 6;

    // What saving takes from concerns that own it elsewhere; each may be left empty.
    // Its functions reach into the controller, which owns this part and outlives every call.
    struct Links {
        // The running title asked of the model again (the session goes on); none when it
        // gave none.
        std::function<QCoro::Task<std::optional<QString>>()> refreshRunningTitle;
        // The title proposed during the session; none while there is none.
        std::function<std::optional<QString>()> runningTitle;
        // Waits at most `seconds` for the lines still queued for translation. Empty: no
        // queue, nothing to wait for.
        std::function<QCoro::Task<>(double seconds)> waitForTranslations;
        // The live diarizer, whose recent audio a save dumps on request; none while there is
        // none.
        std::function<std::shared_ptr<SpeakerDiarizer>()> speakerTagger;
        // Forgets the calendar context of the session that was just finished.
        std::function<void()> clearCalendarContext;
    };

    RecordsControl(Services& services, Parts parts, QObject* parent = nullptr);
    ~RecordsControl() override;

    void setLinks(Links links) { links_ = std::move(links); }

    // The saved record whose final notes are still coming.
    const std::optional<QString>& finalizingRecord() const { return finalizingRecord_; }
    QString finalizingRecordText() const { return finalizingRecord_.value_or(QString()); }
    const std::optional<QString>& meetingFile() const { return meetingFile_; }
    // The session's document was renamed (follow it) or moved out of the target project
    // (none: the next save starts a new one). Every change is announced (meetingFileChanged).
    void setMeetingFile(std::optional<QString> name);
    const MainTask& postTask() const { return postTask_; }

    // The last request to the records view to show a project or a file; a saved session
    // asks for its project. Every request is announced, an equal one again included: the
    // view takes it and sets none back.
    const std::optional<RecordsRequest>& recordsRequest() const { return recordsRequest_; }
    void setRecordsRequest(std::optional<RecordsRequest> request);

    // The place of the running session.
    const std::optional<QString>& eventLocation() const { return eventLocation_; }
    void setEventLocation(std::optional<QString> location) { eventLocation_ = std::move(location); }

    // The notes and the Q&A section of the record document.
    [[nodiscard]] QString notesSections() const;
    // The record line of caption line `id`, its times counted from `since`.
    [[nodiscard]] TranscriptRecord::Line recordLine(int id, Time since) const;
    // The live session as a record value; without a title, "yyyy-MM-dd HHmm 会议".
    [[nodiscard]] TranscriptRecord makeSessionRecord(const std::optional<QString>& title,
                                                     Time start, Time end,
                                                     const std::optional<QString>& location) const;

    // Writes the live session as a record of the target project with `transcript` as its
    // embedded transcript; the record's name, or none with the reason in kbStatus. A kept
    // `recording` is moved in beside the record.
    std::optional<QString> writeRecord(const QString& transcript,
                                       const std::optional<QString>& title, Time start, Time end,
                                       const std::optional<QString>& location,
                                       const std::optional<SessionRecorder::Result>& recording);
    // Saves the live transcript (`text`, else the captions with their translations) as a
    // record from the session's start to now, at its place: the record's name, or none when
    // it holds fewer than 8 spoken lines or could not be written. `inBackground`: the record
    // is written by a task that first asks for the running title (writeSessionRecord), and
    // the answer is the session's record as it stands (none before its first write).
    std::optional<QString> saveMeeting(const std::optional<QString>& text,
                                       bool inBackground = false);
    // The background save the last saveMeeting started.
    const MainTask& backgroundSave() const { return backgroundSave_; }
    // The running session as the end form would hand it over at a quit: no title (the
    // running one is taken), from its start to now, at its place, in the target project.
    // None with fewer than 8 spoken lines, which a quit does not save.
    // While the end form shows, a quit takes the title, times, place and project typed into
    // it instead.
    [[nodiscard]] std::optional<EndDraft> quitDraft() const;
    // The end form shows (its draft as typed, none once the form is gone) or no longer does
    // (empty).
    void setShownEndForm(std::function<std::optional<EndDraft>()> draft) {
        shownEndForm_ = std::move(draft);
    }
    // The lines of a transcript that count for saving it: the non-empty ones that are not the
    // indented translation of the line before.
    [[nodiscard]] static qsizetype spokenLineCount(const QString& transcript);
    static constexpr qsizetype kLeastSavedLines = 8;
    // A plain-text copy of the captions in "<data>/transcripts".
    void saveOverlayTranscript();

    // The running session as a record, from its start to now, without ending it; with
    // `refreshTitle` the running title is asked for first. The record's name, or none.
    QCoro::Task<std::optional<QString>> writeSessionRecord(QString transcript, bool refreshTitle);
    // The overlay's "save now": the notes finalized, the session written as a record, and the
    // notes started afresh. The record's name; none when it could not be written, and the
    // notes are then kept.
    QCoro::Task<std::optional<QString>> saveRecordNow(QString transcript);
    // The notes panel's "finalize now": the final notes shown and, when there are any, the
    // session written as a record. None when it was written; an empty wording when no final
    // notes came; the error when finalizing failed.
    QCoro::Task<std::optional<Wording>> finalizeNotesNow();

    // The snapshot loop starts; the patch of the previous record stops.
    void sessionStarted() override;
    // Before a saved session stops: its last snapshot and its voice takes. Then the loop and
    // the patch stop.
    void sessionEnding(const std::optional<EndDraft>& draft) override;
    // Saves (a draft) or discards (none) the session that just ended. The captions hold every
    // line, the recognizer and the captures have stopped, the recording is still open.
    QCoro::Task<> finishSession(std::optional<EndDraft> draft) override;
    // Waits for the final notes and answers and writes them into the saved record, then ends
    // the session's life: summary, reset, vocabulary suggestions.
    static QCoro::Task<> patchRecordWithFinalNotes(QPointer<RecordsControl> self, QString path,
                                                   QString name, QString project, MainTask finalize,
                                                   std::shared_ptr<CancellationToken> cancel);
    // Cancels the patch of the previous session's record (a new session starts or ends).
    void cancelPostTask();

    // Writes the crash-recovery snapshot when forced or when the session changed since the
    // last one; a failure is logged and the next call tries again. Whether it was written.
    // `ending`: the draft of the session being ended, whose project and place it takes.
    bool writeSessionSnapshot(bool force, const EndDraft* ending = nullptr);
    // The snapshot loop of a starting session: a snapshot every 30 s while it runs.
    void startSnapshotTask();
    void cancelSnapshotTask();
    const MainTask& snapshotTask() const { return snapshotTask_; }
    // Removes the snapshot of a session that was saved or discarded.
    void removeSessionSnapshot();

    // The capture lost its input (began) or has it again: the user is told, and at the start
    // of the interruption the running session's snapshot is written at once. Any thread.
    void handleAudioInterruption(bool began);

    // A finished session whose record could not be stored (a full disk) is kept, with its
    // recording, and written again every kRetryInterval while the program runs and at a quit,
    // until it is stored; its crash copy is set aside meanwhile, so that the next launch
    // recovers it should the program end first.
    static constexpr std::chrono::seconds kRetryInterval{30};
    [[nodiscard]] qsizetype unsavedSessions() const {
        return static_cast<qsizetype>(unsaved_.size());
    }
    // Tries every unsaved session again now; whether one is still left unsaved.
    bool saveUnsavedSessions();
    // Why the last finished session is not saved (the record writer's text, as kbStatus
    // showed it); none once it is saved, and after a discard.
    const std::optional<QString>& lastSaveFailure() const { return lastSaveFailure_; }

    // At launch: the session a crash cut off, saved as a record with its audio.
    void recoverInterruptedSession();
    // The leftover recording task of the last recovery; done once the audio is stored or not.
    const std::optional<pelnor::Future<void>>& interruptedRecording() const {
        return interruptedRecording_;
    }

signals:
    void finalizingRecordChanged();
    void recordsRequestChanged();
    // The record the session is saved as has a new name, or none any more.
    void meetingFileChanged();

private:
    struct SnapshotSeen {
        qsizetype lines = -1;
        QString notes;
        qsizetype qa = -1;
    };

    // What a record of the live session holds, taken at one moment and written later.
    struct Content {
        QString name;
        QString project;
        QString title;
        Time start;
        Time end;
        std::optional<QString> location;
        QString notes;
        QString transcript;
        TranscriptRecord record;
        Time session; // the meetingStart it was taken from
    };
    [[nodiscard]] Content takeContent(const QString& transcript,
                                      const std::optional<QString>& title, Time start, Time end,
                                      const std::optional<QString>& location) const;
    // The name of a new record of `project` from `stem` ("<start> <title>"): the first of
    // "<stem>.md", "<stem> (2).md", … that no record, written or being written, has.
    [[nodiscard]] QString freeRecordName(const QString& project, const QString& stem) const;
    std::optional<QString> storeRecord(Content content,
                                       const std::optional<SessionRecorder::Result>& recording);

    // A finished session whose record could not be stored.
    struct Unsaved {
        Content content;
        std::optional<SessionRecorder::Result> recording;
        // Spares the recording's folder while the session waits.
        std::shared_ptr<void> audioHold;
        // Its crash copy set aside, if one could be.
        std::optional<QString> snapshot;
    };
    void keepUnsaved(Content content, std::optional<SessionRecorder::Result> recording);
    static QCoro::Task<> retryLoop(QPointer<RecordsControl> self,
                                   std::shared_ptr<CancellationToken> cancel);

    void setFinalizingRecord(std::optional<QString> path);
    void ensureProject(const QString& project);
    void resetSession();
    void clearCalendarContext();
    // `audioTaken`: an earlier snapshot of this launch took the leftover audio; set when
    // this one does.
    void recoverSnapshot(const QString& path, bool& audioTaken);
    static QCoro::Task<> snapshotLoop(QPointer<RecordsControl> self,
                                      std::shared_ptr<CancellationToken> cancel);
    static QCoro::Task<> saveInBackground(QPointer<RecordsControl> self, QString transcript);

    Services& services_;
    Parts parts_;
    Links links_;
    std::optional<QString> finalizingRecord_;
    std::optional<QString> meetingFile_;
    std::optional<QString> eventLocation_;
    std::optional<RecordsRequest> recordsRequest_;
    SnapshotSeen snapshotSeen_;
    // Whether the snapshot on disk is this run's; only such a one is ever removed.
    bool snapshotWritten_ = false;
    // The last crash copy went to the cache folder, the data folder having no room.
    bool snapshotInCache_ = false;
    // The running session's first line is still to be written to the crash copy at once.
    bool firstSnapshotDue_ = false;
    // "<project>/<name>" of the records taken for a save that has not stored them yet.
    QSet<QString> pendingNames_;
    std::function<std::optional<EndDraft>()> shownEndForm_;
    MainTask postTask_;
    MainTask snapshotTask_;
    MainTask backgroundSave_;
    std::vector<Unsaved> unsaved_;
    std::optional<QString> lastSaveFailure_;
    MainTask retryTask_;
    std::optional<pelnor::Future<void>> interruptedRecording_;
    // The leftover audio of recoveries that failed this run, spared for the next launch's.
    std::vector<std::shared_ptr<void>> leftoverHolds_;
};

} // namespace corvela
