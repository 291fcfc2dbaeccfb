#pragma once

#include "runtime/LogSink.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace corvela {

// One answer to a question asked of a whole project, with the passages it rests on. Kept,
// oldest first and at most 200, in the project's "transcripts/asked.json": a pretty-printed
// UTF-8 JSON array of objects with the field names below, the id in upper-case hyphenated
// form, the date as ISO 8601 UTC without fractions ("2026-05-04T09:30:00Z"), "failure" left
// out when there is none.
struct ProjectAnswer {
    struct Source {
        QString project;
        QString file;  // within its project
        QString quote; // the passage's whole text

        bool operator==(const Source&) const = default;
    };

    static constexpr qsizetype kKept = 200;

    QUuid id;
    QString question; // trimmed
    QString answer;   // Markdown as the core gave it; empty when the ask failed
    QList<Source> sources;
    bool fromKb = false;
    bool none = false;              // the core found nothing
    std::optional<QString> failure; // the user-facing error of a failed ask
    QDateTime date;                 // whole seconds once saved

    bool operator==(const ProjectAnswer&) const = default;

    [[nodiscard]] QJsonObject toJson() const;
    // None when a required key (every one but "failure") is missing or of the wrong kind.
    [[nodiscard]] static std::optional<ProjectAnswer> fromJson(const QJsonObject& object);

    // The file of `project` under the knowledge-base root `kbRoot`; none for a project name
    // that is not one folder name, or when a step of the path resolves outside the root, or,
    // for a project folder that is a link to a folder elsewhere, outside that folder.
    [[nodiscard]] static std::optional<QString> filePath(const QString& kbRoot,
                                                         const QString& project);
    // The project's answers, oldest first; empty for a missing or unreadable file or one with
    // an entry that does not decode. Never fails, logs nothing.
    [[nodiscard]] static std::vector<ProjectAnswer> loadAll(const QString& kbRoot,
                                                            const QString& project);
    // Writes the newest 200 of `answers` atomically, or removes the file for an empty list
    // (ignoring every error). A file there that does not read as answers is first kept
    // beside as "asked.json.unreadable" (Settings' naming), logged as "[ask] the questions
    // of <project> could not be read, kept as <path>"; one that cannot be kept is left and
    // nothing is written. A failure is logged as "[ask] could not save the questions of
    // <project>: <error>" and leaves the file as it was.
    static void saveAll(const QString& kbRoot, const std::vector<ProjectAnswer>& answers,
                        const QString& project, const pelnor::LogSink& log);
};

} // namespace corvela
