// The records concern during a session: the crash snapshot written as the meeting goes, and
// the audio interruptions that write one at once.
#include "session/records/RecordsControl.h"

#include "async/CancellableSleep.h"
#include "async/CoreAwait.h"
#include "audio/SessionSnapshot.h"
#include "languages/L10n.h"
#include "records/RecordFiles.h"
#include "session/Services.h"
#include "session/knowledge/KnowledgeControl.h"
#include "session/live/AudioControl.h"
#include "session/live/CaptionControl.h"
#include "session/live/SessionControl.h"
#include "session/notes/NotesControl.h"

#include <QDateTime>

namespace corvela {

// --- Snapshots ---------------------------------------------------------------------------

bool RecordsControl::writeSessionSnapshot(bool force, const EndDraft* ending) {
    if (!parts_.session.eventActive()) {
        return false;
    }
    const CaptionModel& captions = parts_.captions.captions();
    const auto lines = static_cast<qsizetype>(captions.archive.size());
    const QString notes = parts_.notes.notesMarkdown();
    const auto qa = static_cast<qsizetype>(parts_.notes.qaItems().size());
    // The caption line count, the notes text and the number of Q&A items decide whether there is
    // something new. An unforced call that finds all three as they were at the last written
    // snapshot stops here, so a recording that only got longer does not cause a write.
    if (!force && lines == snapshotSeen_.lines && notes == snapshotSeen_.notes &&
        qa == snapshotSeen_.qa) {
        return false;
    }
    const auto spans = parts_.audio.recorder().currentSpans();
    // Even a forced call writes nothing while there are no lines, no notes and no audio spans. Q&A
    // items are not looked at here, so they alone do not make a snapshot.
    if (lines == 0 && notes.isEmpty() && (!spans || spans->empty())) {
        return false;
    }
    const Time now = services_.clock->wall();
    SessionSnapshot snapshot;
    snapshot.project = parts_.knowledge.targetProject();
    std::optional<QString> location = eventLocation_;
    if (ending) {
        // Should the save not get done, the next launch files the session where the user
        // asked, at the place the user gave.
        const QString project = ending->project.trimmed();
        if (!project.isEmpty() && RecordFiles::checkedName(project)) {
            snapshot.project = project;
        }
        // A draft place that is missing or blank clears the location: "  " trims to an empty
        // string and becomes nullopt. The project differs, since a blank or invalid name there
        // leaves the target project set above.
        const QString place = ending->location.value_or(QString()).trimmed();
        location = place.isEmpty() ? std::nullopt : std::optional(place);
    }
    snapshot.record = makeSessionRecord(std::nullopt, parts_.session.meetingStart(), now, location);
    snapshot.record.audioSpans = spans;
    snapshot.transcript = captions.textWithTranslations();
    snapshot.savedAt =
        QDateTime::fromStdTimePoint(std::chrono::time_point_cast<std::chrono::milliseconds>(now));
    const auto written = snapshot.write();
    // On failure snapshotSeen_ keeps its old values, so content that has not reached the disk
    // still counts as changed at the next interval.
    if (!written) {
        services_.logWarning(QStringLiteral("[session] snapshot not written: ") + written.error());
        return false;
    }
    // The path returned can differ from filePath(). Testing the flag of the previous write makes
    // the warning appear when writing moves to the other place, not at every interval; a later
    // write to filePath() clears the flag, so another move warns again.
    if (*written != SessionSnapshot::filePath() && !snapshotInCache_) {
        services_.logWarning(
            QStringLiteral(
                "[session] no room for the snapshot in the data folder; it is kept in ") +
            *written);
    }
    snapshotInCache_ = *written != SessionSnapshot::filePath();
    snapshotSeen_ = {.lines = lines, .notes = notes, .qa = qa};
    snapshotWritten_ = true;
    return true;
}

void RecordsControl::startSnapshotTask() {
    // The old loop is cancelled before a new one starts, so two loops do not go on writing for the
    // same object.
    snapshotTask_.cancel();
    // Without this, a new session that stands at 12 lines with the same notes and Q&A count as the
    // last written one would look unchanged and be skipped.
    snapshotSeen_ = {};
    firstSnapshotDue_ = true;
    QPointer<RecordsControl> self = this;
    snapshotTask_ = MainTask::start([&](std::shared_ptr<CancellationToken> cancel) {
        return snapshotLoop(self, std::move(cancel));
    });
}

void RecordsControl::cancelSnapshotTask() {
    snapshotTask_.cancel();
    snapshotTask_ = MainTask();
}

void RecordsControl::removeSessionSnapshot() {
    // A snapshot this run did not write belongs to a session that is still to be recovered.
    if (snapshotWritten_) {
        (void)SessionSnapshot::remove();
        snapshotWritten_ = false;
    }
}

QCoro::Task<> RecordsControl::snapshotLoop(QPointer<RecordsControl> self,
                                           std::shared_ptr<CancellationToken> cancel) {
    if (!self) {
        co_return;
    }
    // The loop holds its own share of the clock, so the sleep does not depend on this object
    // staying alive.
    const std::shared_ptr<pelnor::Clock> clock = self->services_.clock;
    while (!cancel->isCancelled()) {
        co_await awaitEnd(cancellableSleep(*clock, kSnapshotInterval, cancel));
        // The object may be destroyed or the task cancelled during the sleep, so both are tested
        // again before self is used.
        if (!self || cancel->isCancelled()) {
            co_return;
        }
        self->writeSessionSnapshot(false);
    }
}

void RecordsControl::handleAudioInterruption(bool began) {
    QPointer<RecordsControl> self = this;
    // Queued, so the work runs later from the event loop of this object's thread, whichever thread
    // reports the interruption.
    QMetaObject::invokeMethod(
        this,
        [self, began] {
            if (!self) {
                return;
            }
            if (began) {
                self->services_.logWarning(QStringLiteral(
                    "[audio] interrupted (call or another app took the audio session)"));
                self->parts_.captions.statusLine(Wording::pair(
                    QStringLiteral("音频被打断（通话或其他 App），识别暂停，结束后自动继续"),
                    QStringLiteral("Audio interrupted (a call or another app); recognition resumes "
                                   "when it ends")));
                // Forced, so the snapshot is written even when the captions, notes and Q&A have
                // not changed since the last one.
                self->writeSessionSnapshot(true);
                return;
            }
            self->services_.logInfo(QStringLiteral("[audio] interruption over, capture resumed"));
            self->parts_.captions.statusLine(
                L10n::pair(QStringLiteral("音频恢复，继续识别"),
                           QStringLiteral("Audio back, recognition continues")));
        },
        Qt::QueuedConnection);
}

} // namespace corvela
