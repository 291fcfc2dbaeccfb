#pragma once

#include "records/TranscriptRecord.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace corvela {

// A finished import as the run hands it over to be saved: where it goes, what it is called,
// when it happened, the file it came from, its transcript, notes and Q&A section.
struct ImportedRecord {
    QString project;
    QString title;
    QDateTime start;
    QDateTime end;
    QString source; // the imported file's name
    std::vector<TranscriptRecord::Line> lines;
    QString notes; // Markdown; may be empty
    QString qa;    // a finished "## 问答 / Q&A" section, or empty
};

} // namespace corvela
