#pragma once

#include "kb/KbFile.h"
#include "records/TranscriptRecord.h"

#include <QObject>
#include <QString>

#include <optional>

namespace corvela {

class KnowledgeControl;
struct Services;

// The record access concern: reading a saved record back as one value, finding its JSON and
// its kept recording, and creating a project, for the views, the import and the reader. Names of
// projects, records and files come from outside (typed, listed from the sync folder, written by a
// model), so every path is checked to be one folder name below the knowledge-base root before
// anything is read or written. Main thread only; the file work is synchronous.
class RecordAccess : public QObject {
    Q_OBJECT

public:
    // The services and the concerns passed in belong to the controller and outlive this one.
    RecordAccess(Services& services, KnowledgeControl& knowledge, QObject* parent = nullptr);

    // The record `file` as saved: its JSON when it decodes (the document's notes, and its
    // title when the JSON has none, taking precedence), else rebuilt from the document and the
    // companion transcript. Never fails: what cannot be read is left out, and a record with
    // nothing readable comes back with its name as the title and no lines.
    [[nodiscard]] TranscriptRecord loadRecord(const pelnor::KbFile& file) const;
    // The record JSON of a record document ("….md") whose companion transcript and JSON both
    // exist; none otherwise.
    [[nodiscard]] std::optional<QString> recordSidecarURL(const QString& project,
                                                          const QString& name) const;
    // The kept recording of a record document when it exists; none otherwise.
    [[nodiscard]] std::optional<QString> recordingURL(const QString& project,
                                                      const QString& name) const;

    // Creates the project; kbStatus carries the error's text, or is cleared.
    void createProject(const QString& name);

private:
    Services& services_;
    KnowledgeControl& knowledge_;
};

} // namespace corvela
