/*
 * Stores a record as several files and reports the first failure after trying as much as it can.
 * write() goes through folder, recording, companions and document: without the folder it skips to
 * the document, and a failed transcript skips the JSON. keepRecording() has to run before the
 * companions are made, because it sets the spans in the value both are made from. A repeated write
 * recognises a recording that was already moved.
 */
#include "records/RecordWriter.h"

#include "kb/KnowledgeBase.h"
#include "records/RecordLock.h"
#include "records/TranscriptFile.h"
#include "runtime/Folders.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace corvela {

RecordWriter::RecordWriter(std::shared_ptr<pelnor::KnowledgeBase> kb, pelnor::LogSink log)
    : kb_(std::move(kb)), log_(std::move(log)) {}

std::optional<QString> RecordWriter::replaceFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // The chain stops at the first step that fails, so errorString() belongs to that step. A short
    // write counts as a failure and is not committed.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return file.errorString();
    }
    return std::nullopt;
}

std::optional<QString> RecordWriter::moveFile(const QString& from, const QString& to) {
    namespace fs = std::filesystem;
    const fs::path source(from.toStdString());
    const fs::path target(to.toStdString());
    // rename() replaces nothing half-way: the file is either still where it was or whole at
    // its new place.
    std::error_code error;
    fs::rename(source, target, error);
    if (error != std::errc::cross_device_link) {
        return error ? std::optional(QString::fromStdString(error.message())) : std::nullopt;
    }
    // Placed beside the target, hence on its file system: the second rename can replace the target
    // in one step, and a broken copy does not stand under the final name.
    const fs::path part = target.string() + ".part";
    error.clear();
    fs::copy_file(source, part, fs::copy_options::overwrite_existing, error);
    if (!error) {
        fs::rename(part, target, error);
    }
    // A second error object keeps the clean-up from overwriting the error to report. Once the copy
    // is in place, a source that cannot be deleted does not count as a failure.
    std::error_code ignored;
    if (error) {
        fs::remove(part, ignored);
        return QString::fromStdString(error.message());
    }
    fs::remove(source, ignored);
    return std::nullopt;
}

std::optional<QString> RecordWriter::keepRecording(const RecordFiles& files,
                                                   const Recording& recording,
                                                   TranscriptRecord& value) const {
    // An earlier write of this record that failed after the move left it in place.
    const bool movedBefore = !QFileInfo::exists(recording.file) && QFileInfo::exists(files.audio);
    if (!movedBefore) {
        if (const auto failed = moveFile(recording.file, files.audio)) {
            log_(pelnor::LogLevel::Warn,
                 (QStringLiteral("[rec] recording not stored: ") + *failed).toStdString());
            return failed;
        }
    }
    std::vector<TranscriptRecord::AudioSpan> spans = recording.spans;
    // With an offset of -600, a span at session time 630 lands at 30 in the record.
    for (TranscriptRecord::AudioSpan& span : spans) {
        span.t += recording.offset;
    }
    value.audioSpans = std::move(spans);
    log_(pelnor::LogLevel::Info, QStringLiteral("[rec] kept %1 s of audio with the record")
                                     .arg(recording.seconds, 0, 'f', 0)
                                     .toStdString());
    return std::nullopt;
}

std::expected<QString, pelnor::CoreError>
RecordWriter::write(const QString& project, const RecordFiles& files, TranscriptRecord value,
                    const QString& document, const std::optional<Recording>& recording,
                    const QString& warning) const {
    std::optional<QString> failure;
    const auto warn = [&](const QString& reason) {
        log_(pelnor::LogLevel::Warn, (warning + reason).toStdString());
        // value_or() keeps the first reason; later ones are only logged.
        failure = failure.value_or(reason);
    };
    if (const auto reason =
            pelnor::make_folders(QFile::encodeName(files.transcripts).toStdString())) {
        warn(QStringLiteral("cannot create ") + files.transcripts + QStringLiteral(": ") +
             QString::fromStdString(*reason));
    } else {
        if (recording) {
            // keepRecording() has logged its own warning, so its reason does not go through
            // warn().
            if (const auto failed = keepRecording(files, *recording, value)) {
                failure = failure.value_or(*failed);
            }
        }
        // An edit or a pass over the same record's JSON waits for both companions.
        const RecordLock held(files.json);
        // Serialised once, so that the bytes written and the bytes compared on reading back are
        // the same.
        const QByteArray json = value.toJson();
        if (const auto failed =
                replaceFile(files.transcript, TranscriptFile::markdown(value).toUtf8())) {
            warn(*failed);
        } else if (const auto jsonFailed = replaceFile(files.json, json)) {
            warn(*jsonFailed);
        } else if (QFile stored(files.json);
                   !stored.open(QIODevice::ReadOnly) || stored.readAll() != json) {
            warn(files.json + QStringLiteral(" does not read back as written"));
        }
    }
    // Drops the folder and the slash after it: folder "/k/p" and document "/k/p/Weekly.md" give
    // "Weekly.md". The document has to lie under the folder, and the folder path has to come
    // without a closing slash.
    const QString name = files.document.mid(files.folder.size() + 1);
    auto stored =
        kb_->add_document(project.toStdString(), name.toStdString(), document.toStdString());
    if (failure) {
        return std::unexpected(pelnor::CoreError::unavailable(failure->toStdString()));
    }
    if (!stored) {
        return std::unexpected(stored.error());
    }
    return QString::fromStdString(*stored);
}

} // namespace corvela
