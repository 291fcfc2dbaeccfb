#pragma once

#include "records/RecordFiles.h"
#include "records/TranscriptRecord.h"
#include "runtime/CoreError.h"
#include "runtime/LogSink.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <memory>
#include <optional>
#include <vector>

namespace pelnor {
class KnowledgeBase;
}

namespace corvela {

// Writes the files of one record, in this order: the project's "transcripts" folder, the kept
// recording (moved in), the companion transcript, the record JSON, and last the record
// document through the knowledge base, which indexes it. Every file is replaced atomically,
// so a full disk or a crash leaves the earlier version of each file whole. A companion file
// or a recording that cannot be stored is logged as a warning and never stops the record
// document, but the write still fails: the caller keeps what it has (the session's crash copy,
// the recording where it is) and may write the same record again. The record JSON is read
// back before the write counts. The companions are written with the record's lock held
// (RecordLock). The one writer of the saved session, the recovered session and the import.
// Main thread.
class RecordWriter {
public:
    // A finished recording to keep with the record: its m4a file, its spans (recording
    // offsets of session times) and its length. `offset` is added to every span's session
    // time, for a record whose start is not the session's.
    struct Recording {
        QString file;
        std::vector<TranscriptRecord::AudioSpan> spans;
        double offset = 0;
        double seconds = 0;
    };

    RecordWriter(std::shared_ptr<pelnor::KnowledgeBase> kb, pelnor::LogSink log);

    // Writes record `value` with the document text `document` as `files` of `project`; the
    // name the knowledge base stored it under, or the error of the first file not stored. A
    // kept recording replaces the record's spans; a recording already moved to the record's
    // place by an earlier write of the same record counts as kept. `warning` begins the
    // warning of a failed companion file.
    [[nodiscard]] std::expected<QString, pelnor::CoreError>
    write(const QString& project, const RecordFiles& files, TranscriptRecord value,
          const QString& document, const std::optional<Recording>& recording,
          const QString& warning) const;

    // Replaces the file at `path` with `bytes` atomically; the error's text on failure.
    [[nodiscard]] static std::optional<QString> replaceFile(const QString& path,
                                                            const QByteArray& bytes);
    // Moves the file `from` to `to`, replacing what is there: a rename, or on another file
    // system a copy under a temporary name renamed over. The error's text when it failed
    // (the copy's own, not the rename's); `from` then stays as it was.
    [[nodiscard]] static std::optional<QString> moveFile(const QString& from, const QString& to);

private:
    // The error's text when the recording could not be kept.
    std::optional<QString> keepRecording(const RecordFiles& files, const Recording& recording,
                                         TranscriptRecord& value) const;

    std::shared_ptr<pelnor::KnowledgeBase> kb_;
    pelnor::LogSink log_;
};

} // namespace corvela
