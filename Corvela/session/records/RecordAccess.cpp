/*
 * Finds and reads the files that belong to a saved record, and creates projects. Paths come from
 * RecordFiles::locate under the knowledge base's root, and a companion is reported only if it is
 * on disk. loadRecord joins the sources: the JSON for the lines when it is usable, else the
 * Markdown transcript, with the document's own notes put over either.
 */
#include "session/records/RecordAccess.h"

#include "records/RecordFiles.h"
#include "records/SavedRecord.h"
#include "records/TranscriptFile.h"
#include "session/Services.h"
#include "session/knowledge/KnowledgeControl.h"

#include <QFile>
#include <QFileInfo>

namespace corvela {

namespace {

// None means the file could not be opened; an empty file gives an empty array.
std::optional<QByteArray> readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace

RecordAccess::RecordAccess(Services& services, KnowledgeControl& knowledge, QObject* parent)
    : QObject(parent), services_(services), knowledge_(knowledge) {}

TranscriptRecord RecordAccess::loadRecord(const pelnor::KbFile& file) const {
    const QString project = QString::fromStdString(file.project);
    const QString name = QString::fromStdString(file.name);
    const bool document = name.endsWith(QStringLiteral(".md"));
    // "Plan.md" gives "Plan"; any other name is used whole.
    const QString fallbackTitle = document ? name.chopped(3) : name;
    const auto files = RecordFiles::locate(knowledge_.kbRoot(), project, name);
    const QString text = files ? SavedRecord::readText(files->document) : QString();
    const QDateTime now = QDateTime::fromStdTimePoint(
        std::chrono::time_point_cast<std::chrono::milliseconds>(services_.clock->wall()));
    // Parsed even when the JSON will be used, since the document's notes and title are needed in
    // both cases.
    const TranscriptRecord::Document head =
        TranscriptRecord::parseRecordMarkdown(text, fallbackTitle, now);

    if (const auto sidecar = recordSidecarURL(project, name)) {
        if (const auto bytes = readBytes(*sidecar)) {
            if (auto decoded = TranscriptRecord::fromJson(*bytes)) {
                // The document's notes win because regeneration rewrites the document and not the
                // JSON, whose notes may be older.
                if (!head.notes.isEmpty()) {
                    decoded->notes = head.notes;
                }
                if (decoded->title.isEmpty()) {
                    decoded->title = head.title;
                }
                return std::move(*decoded);
            }
        }
    }
    TranscriptRecord record;
    record.title = head.title;
    record.project = project;
    record.start = head.start;
    record.end = head.end;
    record.location = head.location;
    // The transcript's Markdown is read only without the JSON, which holds the same lines.
    std::optional<QString> transcript;
    if (files && document && QFileInfo::exists(files->transcript)) {
        if (auto bytes = readBytes(files->transcript)) {
            transcript = QString::fromUtf8(*bytes);
        }
    }
    // Without a readable transcript this parses an empty text, so the caller still gets a record
    // with its head. The start is passed along for the lines' times.
    record.lines = TranscriptFile::parse(transcript.value_or(QString()), head.start);
    if (!head.notes.isEmpty()) {
        record.notes = head.notes;
    }
    return record;
}

std::optional<QString> RecordAccess::recordSidecarURL(const QString& project,
                                                      const QString& name) const {
    if (!name.endsWith(QStringLiteral(".md"))) {
        return std::nullopt;
    }
    const auto files = RecordFiles::locate(knowledge_.kbRoot(), project, name);
    // The JSON counts only beside its companion transcript; alone it is treated as absent, and
    // loadRecord falls back to the Markdown.
    if (!files || !QFileInfo::exists(files->transcript) || !QFileInfo::exists(files->json)) {
        return std::nullopt;
    }
    return files->json;
}

std::optional<QString> RecordAccess::recordingURL(const QString& project,
                                                  const QString& name) const {
    if (!name.endsWith(QStringLiteral(".md"))) {
        return std::nullopt;
    }
    const auto files = RecordFiles::locate(knowledge_.kbRoot(), project, name);
    // The recording needs no transcript beside it.
    if (!files || !QFileInfo::exists(files->audio)) {
        return std::nullopt;
    }
    return files->audio;
}

void RecordAccess::createProject(const QString& name) {
    // A refused name never reaches createProject. The knowledge base is refreshed in both cases.
    if (const auto checked = RecordFiles::checkedName(name); !checked) {
        knowledge_.setKbFailure(checked.error());
    } else {
        knowledge_.setKbFailure(knowledge_.createProject(name));
    }
    knowledge_.refreshKnowledgeBase();
}

} // namespace corvela
