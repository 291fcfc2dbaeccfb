#include "import/ImportedRecordFiles.h"

#include "kb/KnowledgeBase.h"
#include "languages/L10n.h"
#include "records/RecordSections.h"
#include "records/TranscriptFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace corvela {

namespace {

// The notes part of the record: the notes section, then the Q&A section.
QString notesPart(const QString& notes, const QString& qa) {
    const QString trimmed = notes.trimmed();
    if (trimmed.isEmpty()) {
        return qa;
    }
    return QStringLiteral("## 笔记 / Notes\n\n") + trimmed + QStringLiteral("\n\n") + qa;
}

std::optional<QString> writeFile(const QString& path, const QByteArray& bytes, bool atomic) {
    if (atomic) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
            !file.commit()) {
            return file.errorString();
        }
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        return file.errorString();
    }
    return std::nullopt;
}

} // namespace

ImportedRecordFiles::ImportedRecordFiles(std::shared_ptr<pelnor::KnowledgeBase> kb,
                                         pelnor::LogSink log)
    : kb_(std::move(kb)), log_(std::move(log)) {}

QString ImportedRecordFiles::storedTitle(const QString& title) {
    const QString stored = RecordSections::collapseWhitespace(title).trimmed();
    return stored.isEmpty() ? L10n::text(QStringLiteral("导入的录音 / Imported recording"))
                            : stored;
}

QString ImportedRecordFiles::recordName(const QString& projectFolder, const QString& title,
                                        const QDateTime& start) {
    const QString stamp = start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HHmm"));
    QString name = RecordSections::safeFileName(stamp + u' ' + title + QStringLiteral(".md"));
    for (int n = 2; QFileInfo::exists(projectFolder + u'/' + name); ++n) {
        name = RecordSections::safeFileName(stamp + u' ' + title + QStringLiteral(" (") +
                                            QString::number(n) + QStringLiteral(").md"));
    }
    return name;
}

QString ImportedRecordFiles::plainTranscript(const std::vector<TranscriptRecord::Line>& lines) {
    QStringList rows;
    for (const TranscriptRecord::Line& line : lines) {
        QString row = line.speaker ? *line.speaker + QStringLiteral(": ") + line.text : line.text;
        if (line.translation && !line.translation->isEmpty()) {
            row += QStringLiteral("\n  → ") + *line.translation;
        }
        rows << row;
    }
    return rows.join(u'\n');
}

QString ImportedRecordFiles::document(const ImportedRecord& record, const QString& title,
                                      const QString& transcriptName) {
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
    QString text = QStringLiteral("# ") + title + QStringLiteral("\n\n");
    text += QStringLiteral("- 项目 / Project: ") + record.project + u'\n';
    text += QStringLiteral("- 时间 / Time: ") + record.start.toLocalTime().toString(format) +
            QStringLiteral(" – ") + record.end.toLocalTime().toString(format) + u'\n';
    text += QStringLiteral("- 来源 / Source: Corvela 导入 / import · ") + record.source + u'\n';
    text += QStringLiteral("- 转写 / Transcript: transcripts/") + transcriptName + u'\n';
    text += u'\n';
    if (!record.notes.trimmed().isEmpty() || !record.qa.isEmpty()) {
        text += notesPart(record.notes, record.qa);
    } else {
        text +=
            QStringLiteral("## 转写 / Transcript（原文，→ 为译文 / original, → translation）\n\n") +
            plainTranscript(record.lines) + u'\n';
    }
    return text;
}

std::expected<QString, QString> ImportedRecordFiles::save(const ImportedRecord& record) {
    const QString root = QString::fromStdString(kb_->root().string());
    const QString projectFolder = root + u'/' + record.project;
    const QString title = storedTitle(record.title);
    const QString name = recordName(projectFolder, title, record.start);
    QString transcriptName = name;
    transcriptName.replace(QStringLiteral(".md"), QStringLiteral(" 转写.md"));
    QString jsonName = transcriptName;
    jsonName.replace(QStringLiteral(".md"), QStringLiteral(".json"));

    const QString transcripts = projectFolder + QStringLiteral("/transcripts");
    std::optional<QString> failure;
    if (!QDir().mkpath(transcripts)) {
        failure = QStringLiteral("cannot create ") + transcripts;
    } else {
        TranscriptRecord value;
        value.title = title;
        value.project = record.project;
        value.start = record.start;
        value.end = record.end;
        value.lines = record.lines;
        const QString notes = notesPart(record.notes, record.qa);
        if (!notes.isEmpty()) {
            value.notes = notes;
        }
        failure = writeFile(transcripts + u'/' + transcriptName,
                            TranscriptFile::markdown(value).toUtf8(), true);
        if (!failure) {
            failure = writeFile(transcripts + u'/' + jsonName, value.toJson(), false);
        }
    }
    if (failure) {
        log_(pelnor::LogLevel::Warn,
             (QStringLiteral("[kb] transcript not written: ") + *failure).toStdString());
    }
    const auto stored = kb_->add_document(record.project.toStdString(), name.toStdString(),
                                          document(record, title, transcriptName).toStdString());
    if (!stored) {
        return std::unexpected(L10n::pair(QStringLiteral("导入入库失败：%@"),
                                          QStringLiteral("Saving the import failed: %@"),
                                          {QString::fromStdString(stored.error().display())}));
    }
    return QString::fromStdString(*stored);
}

} // namespace corvela
