// The records concern at launch: the sessions a crash or a quit left, saved as records.
#include "session/records/RecordsControl.h"

#include "audio/SessionRecorder.h"
#include "audio/SessionSnapshot.h"
#include "languages/L10n.h"
#include "records/RecordFiles.h"
#include "records/RecordMarkdown.h"
#include "records/RecordWriter.h"
#include "records/TranscriptRecord.h"
#include "runtime/Runtime.h"
#include "session/ErrorMessage.h"
#include "session/Services.h"
#include "session/knowledge/KnowledgeControl.h"
#include "session/live/AudioControl.h"
#include "session/live/SessionControl.h"
#include "settings/UnreadableFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace corvela {

namespace {

std::optional<QString> readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

// The record JSON at `json` without the audio it was saved to have.
void dropAudioSpans(const QString& json) {
    const auto text = readText(json);
    if (!text) {
        return;
    }
    auto record = TranscriptRecord::fromJson(text->toUtf8());
    if (!record || !record->audioSpans) {
        return;
    }
    record->audioSpans.reset();
    (void)RecordWriter::replaceFile(json, record->toJson());
}

// The leftover recording of an interrupted session, encoded and moved beside its record; a
// record whose audio could not be kept stops claiming it.
void storeInterruptedRecording(const SessionRecorder::LeftoverHold& leftover,
                               const std::filesystem::path& destination, const QString& json,
                               const pelnor::LogSink& log) {
    const auto m4a = SessionRecorder::encodeLeftoverIn(leftover.recording, log);
    if (!m4a) {
        dropAudioSpans(json);
        return;
    }
    if (const auto failed = RecordWriter::moveFile(QString::fromStdString(m4a->string()),
                                                   QString::fromStdString(destination.string()))) {
        log(pelnor::LogLevel::Warn,
            "[rec] the interrupted session's recording not stored: " + failed->toStdString());
        dropAudioSpans(json);
        return;
    }
    log(pelnor::LogLevel::Info, "[rec] the interrupted session's recording kept with its record");
}

} // namespace

// --- Recovery ----------------------------------------------------------------------------

void RecordsControl::recoverInterruptedSession() {
    if (services_.demoLanguage) {
        return;
    }
    // A copy that cannot be read is still all that is left of that session: kept beside, so
    // that the next session's copy does not replace it. One kept from a failed recovery is
    // kept beside too, and said so once, where it was passed over at every launch unsaid.
    const QStringList copies =
        QStringList{SessionSnapshot::filePath(), SessionSnapshot::fallbackPath()} +
        SessionSnapshot::asideCopies();
    for (const QString& path : copies) {
        const auto bytes = readText(path);
        if (!bytes || bytes->isEmpty() || SessionSnapshot::fromJson(bytes->toUtf8())) {
            continue;
        }
        if (const auto aside = UnreadableFile::setAside(path)) {
            services_.logWarning(QStringLiteral("[session] crash copy unreadable, kept as ") +
                                 *aside);
            parts_.session.setLastEventSummary(Wording::pair(
                QStringLiteral("上次会议的恢复副本已损坏，已另存"),
                QStringLiteral("The last session's recovery copy is damaged and was kept aside")));
        }
    }
    // The copy of the session a crash or a quit cut off, the newest of the data folder's and
    // the cache folder's, then those whose save or recovery failed before, oldest first. An
    // older copy of that session goes first: it never comes back as a second record.
    const QStringList running = SessionSnapshot::runningCopies();
    for (const QString& older : running.mid(1)) {
        QFile::remove(older);
    }
    const QStringList paths = running.mid(0, 1) + SessionSnapshot::asideCopies();
    // The leftover audio is the latest session's: the first snapshot recovered takes it.
    bool audioTaken = false;
    for (const QString& path : paths) {
        recoverSnapshot(path, audioTaken);
    }
}

void RecordsControl::recoverSnapshot(const QString& path, bool& audioTaken) {
    const auto bytes = readText(path);
    if (!bytes) {
        return;
    }
    auto snapshot = SessionSnapshot::fromJson(bytes->toUtf8());
    if (!snapshot) {
        return;
    }
    // Out of the way before anything is saved, so that a crash during the recovery does not
    // repeat it at every launch; the file itself stays until the record is stored.
    const QString recovering = QFileInfo(path).absolutePath() + u'/' +
                               QFileInfo(SessionSnapshot::filePath()).completeBaseName() +
                               QStringLiteral(".recovering.json");
    QFile::remove(recovering);
    const QString held = QFile::rename(path, recovering) ? recovering : path;

    const bool leftover =
        !audioTaken && SessionRecorder::hasLeftover(SessionRecorder::recordingFolder());
    TranscriptRecord record = snapshot->record;
    if (record.lines.empty() && record.notes.value_or(QString()).isEmpty() && !leftover) {
        QFile::remove(held);
        return;
    }
    QString project = snapshot->project;
    if (!RecordFiles::checkedName(project)) {
        services_.logWarning(QStringLiteral("[session] snapshot project refused: ") + project);
        project = parts_.knowledge.targetProject();
    }
    ensureProject(project);
    parts_.knowledge.refreshKnowledgeBase();
    // A save that failed part-way named its record already: written again under that name,
    // with its own title, the meeting stays one record.
    const bool named = snapshot->recordName && snapshot->project == project;
    if (!named) {
        record.title =
            record.start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HHmm")) + u' ' +
            L10n::pair(QStringLiteral("会议（意外中断）"), QStringLiteral("Session (interrupted)"));
    }
    record.project = project;
    record.end = snapshot->savedAt;
    const QString name = named ? *snapshot->recordName : freeRecordName(project, record.title);

    const auto keepAside = [&](const QString& reason, bool written) {
        services_.logWarning(QStringLiteral("[session] recovery failed: ") + reason);
        parts_.session.setLastEventSummary(
            Wording::pair(QStringLiteral("上次会议意外中断，恢复保存失败"),
                          QStringLiteral("The last session was cut off and could "
                                         "not be saved")));
        // What this try wrote of the record is taken over by the next one.
        SessionSnapshot aside = *snapshot;
        aside.project = project;
        // A name refused before anything was written is not tried again.
        aside.recordName = written ? std::optional(name) : std::nullopt;
        if (aside.writeAside()) {
            QFile::remove(held);
        } else {
            (void)SessionSnapshot::setAside(held);
        }
        // Its audio stays for the next try too: no session started meanwhile removes it.
        if (leftover) {
            audioTaken = true;
            if (auto hold = parts_.audio.recorder().holdLeftover()) {
                leftoverHolds_.push_back(std::move(hold->release));
            }
        }
    };
    const auto files = RecordFiles::locate(parts_.knowledge.kbRoot(), project, name);
    if (!files) {
        keepAside(files.error(), false);
        return;
    }
    if (leftover) {
        if (!record.audioSpans || record.audioSpans->empty()) {
            record.audioSpans = std::vector<TranscriptRecord::AudioSpan>{{.t = 0, .at = 0}};
        }
    } else {
        record.audioSpans.reset();
    }
    const QString notes = record.notes.value_or(QString());
    const QString document = RecordMarkdown::text(
        {.title = record.title,
         .project = project,
         .start = record.start,
         .end = record.end,
         .location = record.location,
         .source =
             QStringLiteral("Corvela 会议记录（意外中断后恢复 / recovered after an interruption）"),
         .transcriptName = files->transcriptName},
        notes, snapshot->transcript);
    const qsizetype lines = static_cast<qsizetype>(record.lines.size());
    const auto stored = RecordWriter(parts_.knowledge.kb(), services_.log)
                            .write(project, *files, std::move(record), document, std::nullopt,
                                   QStringLiteral("[session] recovered transcript not written: "));
    if (!stored) {
        // The leftover audio stays where it is for the next try.
        keepAside(errorMessage(stored.error()), true);
        return;
    }
    QFile::remove(held);
    // Started once the record JSON is written, which it may have to take the audio out of;
    // its folder is held from the next session's start until it is encoded and moved.
    if (leftover) {
        audioTaken = true;
        if (auto recording = parts_.audio.recorder().holdLeftover()) {
            interruptedRecording_ = pelnor::spawn_blocking(
                [recording = std::move(*recording),
                 destination = std::filesystem::path(files->audio.toStdString()),
                 json = files->json, log = services_.log] {
                    storeInterruptedRecording(recording, destination, json, log);
                });
        }
    }
    parts_.session.setLastEventSummary(Wording::pair(
        QStringLiteral("上次会议在 %@ 意外中断（%@ 行），已保存到「%@」：%@"),
        lines == 1 ? QStringLiteral("The last session was cut off at %@ (%@ line) and has been "
                                    "saved to %@: %@")
                   : QStringLiteral("The last session was cut off at %@ (%@ lines) and has been "
                                    "saved to %@: %@"),
        {snapshot->savedAt.toLocalTime().toString(QStringLiteral("HH:mm")), QString::number(lines),
         project, *stored}));
    services_.logWarning(QStringLiteral("[session] recovered an interrupted session: ") +
                         QString::number(lines) + QStringLiteral(" lines → ") + project + u'/' +
                         *stored);
}

} // namespace corvela
