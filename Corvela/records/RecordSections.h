#pragma once

#include "questions/QaItem.h"

#include <QString>

#include <optional>
#include <vector>

namespace corvela {

// Pure text functions that record writers share: the Q&A section made from the questions
// engine's items, the rewrites of a record's notes and Q&A sections, the time stamp of a
// record's name and the two normalizers of a record title. No state, any thread.
class RecordSections {
public:
    // "## 问答 / Q&A\n\n" and, for each item whose answer is not blank (spaces and tabs),
    // "### question\n\nanswer\n", the general-answer mark when the answer is not from the
    // knowledge base, the answer footer when it has one, and an empty line; empty when no
    // item has an answer.
    [[nodiscard]] static QString qaSectionMarkdown(const std::vector<pelnor::QaItem>& items);

    // The stored form of a title: "/", ":" and "\" in their full-width forms, one line,
    // runs of white space as one blank, trimmed of blanks and tabs.
    [[nodiscard]] static QString collapseWhitespace(const QString& title);

    // A record document with its final notes: the header (everything before the first
    // "\n## ", trimmed), the "## 笔记 / Notes" section of `notes`, then `qa` or, without it,
    // the record's own Q&A section. An embedded transcript part is dropped.
    [[nodiscard]] static QString replacingNotesSection(const QString& record, const QString& notes,
                                                       const std::optional<QString>& qa);
    // A saved record whose notes were written again: the header, the "## 笔记 / Notes" section
    // of `notes`, then `qa` or, without it, the record's own Q&A section; an embedded
    // transcript part stays last, unchanged. Sections the user added are not kept.
    [[nodiscard]] static QString rebuildRecordNotes(const QString& record, const QString& notes,
                                                    const std::optional<QString>& qa);
    // A record document whose Q&A section is `qa`: in place of the old one, or before the
    // embedded transcript part, or at the end.
    [[nodiscard]] static QString replacingQaSection(const QString& record, const QString& qa);

    // The "yyyy-MM-dd HHmm " stamp a record's file name begins with, its blank included;
    // empty when the name has none.
    [[nodiscard]] static QString recordStampPrefix(const QString& name);

    // The text a file name is made from: trimmed, with "/", "\", ":", line feeds and
    // carriage returns as blanks.
    [[nodiscard]] static QString safeFileName(const QString& title);
};

} // namespace corvela
