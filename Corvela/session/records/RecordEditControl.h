#pragma once

#include "records/RecordFiles.h"
#include "records/RecordLock.h"
#include "records/RecordSpeakerScope.h"
#include "records/TranscriptRecord.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace corvela {

class KnowledgeControl;
class RecordsControl;
class VocabularyFiles;
class VoiceControl;
struct Services;

// Edits of saved records after their meeting: whether a record may be edited now, the
// editable form of a record (its JSON and the companion transcript rendered from it),
// speaker renames, one spelling replaced through a whole record, a new transcript put in
// place of the old, the launch-time renaming of companion files that no longer match their
// record, and the duration and preview line of each record for the record list.
//
// A record is named by its project and file name; its key is "project/name". Every file
// name from outside goes through RecordFiles, so no edit reaches outside the knowledge
// base. The record document is only rewritten after its JSON and companion transcript
// were written; every edit holds the record's lock from reading them to writing them. Main
// thread only; the metadata is read off it.
class RecordEditControl : public QObject {
    Q_OBJECT

public:
    // Other parts of the controller, which owns them; they outlive this one.
    struct Parts {
        KnowledgeControl& knowledge;
        RecordsControl& records;
        VoiceControl& voices;
        VocabularyFiles& vocabularyFiles;
    };

    // A record as it may be edited: the value and where its two editable files lie.
    struct Editable {
        TranscriptRecord value;
        QString transcript; // the companion transcript "… 转写.md"
        QString json;       // the record JSON "… 转写.json"
    };

    // What the record list shows beside a record.
    struct RecordMeta {
        std::optional<double> duration; // seconds from start to end, from the record JSON
        QString snippet;                // the first bullet of the notes in plain text
        bool damaged = false;           // its record JSON is there and does not decode
        bool operator==(const RecordMeta&) const = default;
    };

    RecordEditControl(Services& services, Parts parts, QObject* parent = nullptr);

    // "project/name".
    [[nodiscard]] static QString recordKey(const QString& project, const QString& name);

    // Another piece of work that owns a record while it runs (a re-telling of its speakers,
    // the regeneration of its notes): asked with the record key.
    // The function reaches into the controller, which owns this part and outlives every call.
    void addInUseCheck(std::function<bool(const QString& key)> check);
    // The live session's document in the target project, the record being finalized, or one
    // that a registered piece of work holds.
    [[nodiscard]] bool isRecordInUse(const QString& project, const QString& name) const;

    // The record as it may be edited; none when it is in use, is not a Markdown record, or
    // has no companion transcript. Without a readable JSON the value comes from the
    // documents, without their notes.
    [[nodiscard]] std::optional<Editable> loadTranscriptRecord(const QString& project,
                                                               const QString& name) const;
    // The record's lock, for a read-modify-write of its JSON and companion transcript: held
    // from before the record is loaded until after it was written, a pass over the records
    // on a worker waits for the edit and then corrects it instead of writing over it. None
    // for a name outside the knowledge base.
    [[nodiscard]] std::optional<RecordLock> holdRecord(const QString& project,
                                                       const QString& name) const;
    // Writes the JSON, then the companion transcript, each atomically, with the record's
    // lock held. On the first failure kbStatus shows the error and "[record] edit not
    // written: " is logged. The record document is never touched here.
    bool writeTranscriptRecord(const TranscriptRecord& value, const QString& transcript,
                               const QString& json);

    // Gives the scope's lines the speaker `speaker`; with every line of a speaker, also in the
    // notes and the record document below its header (whole words only). The number of
    // lines relabelled; 0 for a blank name, a record that may not be edited, a scope that
    // matches nothing, a range whose lines changed since they were shown (kbStatus says so),
    // or a failed write.
    int relabelSpeakerInRecord(const QString& speaker, const RecordSpeakerScope& scope,
                               const QString& project, const QString& name);

    // Replaces one spelling through the whole record: the lines' texts and translations, the
    // notes, and the record document below its header, link targets untouched; keeps the
    // pair in the project's vocabulary when asked. The number of transcript lines changed;
    // 0 when nothing was done.
    int replaceSpellingInRecord(const QString& wrong, const QString& right, const QString& project,
                                const QString& name, bool addToVocabulary);

    // Puts freshly recognized lines in place of the record's transcript: the JSON (spoken
    // times, no notes) and the companion transcript, then an embedded transcript part of the
    // record document. False when the record is in use, the lines are empty or a companion
    // file could not be written.
    bool replaceRecordTranscript(const QString& project, const QString& name,
                                 const std::vector<TranscriptRecord::Line>& lines);

    // At launch: companion files named after an older form of their record's name (a colon
    // in it, say) are renamed to match it, when the record exists under the cleaned name and
    // the new name is free; the record's transcript link follows. The number renamed.
    int alignCompanionTranscriptNames();

    // The list's metadata of each record asked for so far, by record key; a placeholder
    // (no duration, empty snippet) while it is read or when it could not be.
    const QHash<QString, RecordMeta>& recordMeta() const { return recordMeta_; }
    // Reads the record's metadata in the background, once per record. A damaged record JSON
    // is left as it is and named in the log, once a run.
    void loadRecordMeta(const QString& project, const QString& name);

signals:
    void recordMetaChanged();

private:
    [[nodiscard]] std::optional<RecordFiles> filesOf(const QString& project,
                                                     const QString& name) const;
    [[nodiscard]] QDateTime now() const;

    Services& services_;
    Parts parts_;
    std::vector<std::function<bool(const QString&)>> inUseChecks_;
    QHash<QString, RecordMeta> recordMeta_;
    QSet<QString> damagedLogged_;
};

} // namespace corvela
