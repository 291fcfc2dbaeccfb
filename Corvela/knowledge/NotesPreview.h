#pragma once

#include <QString>

namespace corvela {

// What the file editor shows of a record while its notes are written again, and what it says
// once they are: the record's header and its Q&A section kept around the notes streamed so
// far, the length of the new notes and the number of answered questions. Only the record's
// section headings matter here. Pure functions; any thread.
class NotesPreview {
public:
    // The text before the first line break followed by "## "; the whole text without one.
    [[nodiscard]] static QString header(const QString& record);
    // From the first "## 问答 / Q&A" to the end, cut before the first transcript heading
    // after it; empty without a Q&A section.
    [[nodiscard]] static QString qaSection(const QString& record);
    // The trimmed header, the notes heading and the notes so far, then the trimmed Q&A
    // section and a line break when there is one.
    [[nodiscard]] static QString preview(const QString& header, const QString& notes,
                                         const QString& qaSection);
    // The characters after the first notes heading; all of them without one.
    [[nodiscard]] static qsizetype notesLength(const QString& record);
    // How many times a line break is followed by "### ".
    [[nodiscard]] static qsizetype qaItems(const QString& record);
    // The record holds its transcript inline.
    [[nodiscard]] static bool hasTranscriptSection(const QString& record);
    // The companion transcript of a record in its project: "transcripts/" and the name with
    // every ".md" replaced by " 转写.md".
    [[nodiscard]] static QString companionTranscript(const QString& name);
};

} // namespace corvela
