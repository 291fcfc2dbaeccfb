#include "records/RecordWriter.h"

#include "kb/KnowledgeBase.h"
#include "records/RecordLock.h"
#include "records/TranscriptFile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace corvela {

RecordWriter::RecordWriter(std::shared_ptr<pelnor::KnowledgeBase> kb, pelnor::LogSink log)
    : kb_(std::move(kb)), log_(std::move(log)) {}

std::optional<QString> RecordWriter::replaceFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return file.errorString();
    }
    return std::nullopt;
}

void RecordWriter::keepRecording(const RecordFiles& files, const Recording& recording,
                                 TranscriptRecord& value) const {
    QFile::remove(files.audio);
    // rename() replaces nothing half-way: the m4a is either still where the recorder left it
    // or whole at its new place.
    if (std::rename(QFile::encodeName(recording.file).constData(),
                    QFile::encodeName(files.audio).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        if (!QFile::copy(recording.file, files.audio)) {
            log_(pelnor::LogLevel::Warn,
                 (QStringLiteral("[rec] recording not stored: ") + reason).toStdString());
            return;
        }
        QFile::remove(recording.file);
    }
    std::vector<TranscriptRecord::AudioSpan> spans = recording.spans;
    for (TranscriptRecord::AudioSpan& span : spans) {
        span.t += recording.offset;
    }
    value.audioSpans = std::move(spans);
    log_(pelnor::LogLevel::Info, QStringLiteral("[rec] kept %1 s of audio with the record")
                                     .arg(recording.seconds, 0, 'f', 0)
                                     .toStdString());
}

std::expected<QString, pelnor::CoreError>
RecordWriter::write(const QString& project, const RecordFiles& files, TranscriptRecord value,
                    const QString& document, const std::optional<Recording>& recording,
                    const QString& warning) const {
    const auto warn = [&](const QString& reason) {
        log_(pelnor::LogLevel::Warn, (warning + reason).toStdString());
    };
    if (!QDir().mkpath(files.transcripts)) {
        warn(QStringLiteral("cannot create ") + files.transcripts);
    } else {
        if (recording) {
            keepRecording(files, *recording, value);
        }
        // An edit or a pass over the same record's JSON waits for both companions.
        const RecordLock held(files.json);
        if (const auto failed =
                replaceFile(files.transcript, TranscriptFile::markdown(value).toUtf8())) {
            warn(*failed);
        } else if (const auto jsonFailed = replaceFile(files.json, value.toJson())) {
            warn(*jsonFailed);
        }
    }
    const QString name = files.document.mid(files.folder.size() + 1);
    auto stored =
        kb_->add_document(project.toStdString(), name.toStdString(), document.toStdString());
    if (!stored) {
        return std::unexpected(stored.error());
    }
    return QString::fromStdString(*stored);
}

} // namespace corvela
