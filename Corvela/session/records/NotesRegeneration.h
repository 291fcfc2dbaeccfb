#pragma once

#include "kb/KbFile.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace corvela {

class KnowledgeControl;
class NotesControl;
class RecordAccess;
class SessionControl;
class VocabularyControl;
struct Services;

// The regeneration concern: writes a saved record's notes again from its transcript (after a
// vocabulary correction or a change of model), with its questions answered again when no
// session runs, for one record with its streamed text shown, or for every record of a
// project one after another with a count. The live notes and questions engines do the work;
// while the questions are rebuilt the knowledge base searches the record's transcript and its
// project, and the record holds only its head, so its old answers are not found again.
//
// Main thread only; the core's work is awaited without blocking. Once the concern is gone a
// running regeneration touches nothing more.
class NotesRegeneration : public QObject {
    Q_OBJECT

public:
    // The record being regenerated: its id ("project/name"), the status line and the notes
    // so far.
    struct Regeneration {
        QString id;
        QString status;
        QString text;
        bool operator==(const Regeneration&) const = default;
    };

    // A project's run: records done of total, the one at work, the names that failed.
    struct Progress {
        QString project;
        int done = 0;
        int total = 0;
        QString current;
        QStringList failed;
        bool operator==(const Progress&) const = default;
    };

    // The transcript the notes are written from, one line per text line, and the Unix time of
    // each line when the record's JSON has times (else empty).
    struct Transcript {
        QString text;
        std::vector<double> times;
    };

    using Report = std::function<void(const QString& status, const QString& text)>;
    using Filter = std::function<bool(const pelnor::KbFile&)>;

    // The shown text of one record changes at most this often while its status stays.
    static constexpr std::chrono::milliseconds kShownEvery{500};
    // Shorter transcripts give no notes.
    static constexpr qsizetype kMinimumTranscript = 51;

    // Other parts of the controller, which owns them; they outlive this one.
    struct Parts {
        KnowledgeControl& knowledge;
        VocabularyControl& vocabulary;
        NotesControl& notes;
        SessionControl& session;
        RecordAccess& access;
    };

    // `recordInUse(project, name)`: another piece of work owns the record (the live session,
    // its finishing, a re-telling of its speakers).
    NotesRegeneration(Services& services, Parts parts,
                      std::function<bool(const QString&, const QString&)> recordInUse,
                      QObject* parent = nullptr);

    const std::optional<Regeneration>& notesRegeneration() const { return notesRegeneration_; }
    const std::optional<Progress>& regeneration() const { return regeneration_; }

    // "project/name".
    [[nodiscard]] static QString regenerationId(const pelnor::KbFile& record);
    // A meeting record ("yyyy-MM-dd HHmm ….md") with its companion transcript.
    [[nodiscard]] static bool isRegenerable(const QString& kbRoot, const pelnor::KbFile& file);

    // One record from the reader, its progress published; false when refused (another
    // regeneration runs, a project run runs, or the record is in use) or when it failed.
    QCoro::Task<bool> regenerateRecordNotes(pelnor::KbFile record);
    // A report of the record `id`: published at once on a new status, else at most every
    // kShownEvery, never shortening the text shown under the same status.
    void showRegenerationProgress(const QString& id, const QString& status, const QString& text);
    // Every regenerable record of `project` that passes `filter`, newest first; none when
    // refused (a session runs, or another regeneration runs), else the final tally.
    QCoro::Task<std::optional<Progress>> regenerateAllRecords(QString project, Filter filter);

    // Writes the record's notes again and, outside a session, its questions and answers; the
    // new record text, or none when it gave up or failed (kbStatus says why).
    QCoro::Task<std::optional<QString>> regenerateNotes(pelnor::KbFile record, Report progress);
    // From the record's JSON, else its companion transcript, else its own transcript section
    // without translations; every line corrected with the project's vocabulary.
    [[nodiscard]] Transcript regenerationTranscript(const pelnor::KbFile& record) const;

signals:
    void notesRegenerationChanged();
    void regenerationChanged();

private:
    void setNotesRegeneration(std::optional<Regeneration> value);
    void setRegeneration(std::optional<Progress> value);
    // Retrieval back where it was (`restore`, the override's undo); outside a session the
    // live text emptied too.
    void endRecordRetrieval(const std::function<void()>& restore);
    std::chrono::steady_clock::time_point now() const;

    Services& services_;
    Parts parts_;
    std::function<bool(const QString&, const QString&)> recordInUse_;
    std::optional<Regeneration> notesRegeneration_;
    std::chrono::steady_clock::time_point notesRegenerationShownAt_{};
    std::optional<Progress> regeneration_;
};

} // namespace corvela
