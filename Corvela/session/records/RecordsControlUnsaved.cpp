// The records concern after a failed save: the finished session kept, with its recording and
// its crash copy, and written again until there is room for it.
#include "session/records/RecordsControl.h"

#include "async/CancellableSleep.h"
#include "async/CoreAwait.h"
#include "audio/SessionSnapshot.h"
#include "languages/Wording.h"
#include "session/Services.h"
#include "session/knowledge/KnowledgeControl.h"
#include "session/live/AudioControl.h"
#include "session/live/SessionControl.h"

#include <QDateTime>
#include <QFile>

namespace corvela {

// Takes over the content and the recording, asks the recorder to hold the recording's folder, puts
// a crash copy aside and queues the session for retryLoop. The session is queued even when no
// crash copy could be put aside.
void RecordsControl::keepUnsaved(Content content,
                                 std::optional<SessionRecorder::Result> recording) {
    Unsaved unsaved{.content = std::move(content), .recording = std::move(recording)};
    if (unsaved.recording) {
        unsaved.audioHold =
            parts_.audio.recorder().holdRecording(unsaved.recording->file.parent_path());
    }
    // The next session writes its own crash copy: this one's goes aside, the whole session
    // when there is room for it, else the last copy written while it ran.
    SessionSnapshot snapshot;
    snapshot.project = unsaved.content.project;
    snapshot.record = unsaved.content.record;
    if (unsaved.recording) {
        std::vector<TranscriptRecord::AudioSpan> spans = unsaved.recording->spans;
        // Span times count from the session's own start, while the record counts from
        // content.start, so each is shifted by the gap. With a session that began 90 s after
        // content.start, a span at 12 s becomes one at 102 s.
        const double offset =
            std::chrono::duration<double>(unsaved.content.session - unsaved.content.start).count();
        for (TranscriptRecord::AudioSpan& span : spans) {
            span.t += offset;
        }
        snapshot.record.audioSpans = std::move(spans);
    }
    snapshot.transcript = unsaved.content.transcript;
    snapshot.savedAt = QDateTime::fromStdTimePoint(
        std::chrono::time_point_cast<std::chrono::milliseconds>(unsaved.content.end));
    snapshot.recordName = unsaved.content.name;
    if (const auto written = snapshot.writeAside()) {
        unsaved.snapshot = *written;
        // The running copy goes only after the aside copy is written, so a failed write still
        // leaves it for the branch below.
        removeSessionSnapshot();
    } else if (const QStringList running = SessionSnapshot::runningCopies();
               snapshotWritten_ && !running.isEmpty()) {
        unsaved.snapshot = SessionSnapshot::setAside(running.front());
        // Once the running copy is set aside, this run has none left under the usual name and
        // removeSessionSnapshot must not delete one. If setting it aside failed, the flag stays
        // true and the copy still counts as this run's.
        snapshotWritten_ = !unsaved.snapshot;
        if (unsaved.snapshot) {
            // An older copy in the other place is the same session's.
            for (const QString& older : running.mid(1)) {
                QFile::remove(older);
            }
        }
    }
    services_.logWarning(QStringLiteral("[event] the session could not be saved (") +
                         lastSaveFailure_.value_or(QString()) +
                         QStringLiteral("); it is kept and saved again once there is room"));
    unsaved_.push_back(std::move(unsaved));
    // One loop serves the whole list. It ends when the list is empty, so a session kept after that
    // starts a new one.
    if (!retryTask_.running()) {
        QPointer<RecordsControl> self = this;
        retryTask_ = MainTask::start([&](std::shared_ptr<CancellationToken> cancel) {
            return retryLoop(self, std::move(cancel));
        });
    }
}

// Tries each kept session once and returns true while some are still unsaved, which is what keeps
// retryLoop going. A session that fails again stays in the list and does not stop the ones after
// it.
bool RecordsControl::saveUnsavedSessions() {
    for (auto it = unsaved_.begin(); it != unsaved_.end();) {
        const QString project = it->content.project;
        const auto name = storeRecord(it->content, it->recording);
        if (!name) {
            ++it;
            continue;
        }
        // The reservation was made under the name in the content, which can differ from the name
        // the record was stored under, so the key uses the former.
        pendingNames_.remove(project + u'/' + it->content.name);
        if (it->snapshot) {
            QFile::remove(*it->snapshot);
        }
        services_.logInfo(
            QStringLiteral("[event] the session kept after a failed save is saved: ") + project +
            u'/' + *name);
        parts_.session.setLastEventSummary(
            Wording::pair(QStringLiteral("上次会议已存入「%@」：%@"),
                          QStringLiteral("Last session saved to %@: %@"), {project, *name}));
        it = unsaved_.erase(it);
    }
    // The last failure is forgotten only when no session is waiting any more.
    if (unsaved_.empty()) {
        lastSaveFailure_.reset();
    }
    return !unsaved_.empty();
}

QCoro::Task<> RecordsControl::retryLoop(QPointer<RecordsControl> self,
                                        std::shared_ptr<CancellationToken> cancel) {
    if (!self) {
        co_return;
    }
    const std::shared_ptr<pelnor::Clock> clock = self->services_.clock;
    while (!cancel->isCancelled()) {
        co_await awaitEnd(cancellableSleep(*clock, kRetryInterval, cancel));
        // The order matters: self is tested before it is used, and a cancelled loop ends without
        // another attempt to save.
        if (!self || cancel->isCancelled() || !self->saveUnsavedSessions()) {
            co_return;
        }
    }
}

} // namespace corvela
