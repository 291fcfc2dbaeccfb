#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

#include <vector>

namespace corvela {

// The Markdown of a saved record as its writers make it: the header lines, the notes part,
// the plain form of a notes line and the footer under an answer.
class RecordMarkdown {
public:
    // One passage an answer cites.
    struct Source {
        QString project;
        QString file;
        QString heading;
    };

    // What the lines above a record's notes say.
    struct Header {
        QString title;
        QString project;
        QDateTime start;
        QDateTime end;
        std::optional<QString> location; // a line only when given, even when empty
        QString source;                  // after "- 来源 / Source: "
        QString transcriptName;          // the companion transcript's file name
    };

    // The record document: "# <title>", the header lines (time as local "yyyy-MM-dd HH:mm"),
    // an empty line, then `notesPart` or, when that is empty, the transcript heading, an
    // empty line and `transcript` with a line feed.
    [[nodiscard]] static QString text(const Header& header, const QString& notesPart,
                                      const QString& transcript);

    // The notes and answers of a record: "## 笔记 / Notes", an empty line, the trimmed notes
    // and an empty line when the notes are not blank, then the Q&A section `qa` as it is.
    [[nodiscard]] static QString notesPart(const QString& notes, const QString& qa);

    // One line of a record's notes as plain text: links (time links too) reduced to their
    // text; parenthesized lists of hh:mm:ss times, bare hh:mm:ss times and hh:mm–hh:mm ranges
    // removed; "**", "__" and "`" removed; runs of white space one blank; trimmed.
    [[nodiscard]] static QString cleanLine(const QString& line);

    // The italic footer under an answer: a time link "[HH:mm:ss](pelnor://t/<seconds>)" when
    // `askedAt` (Unix seconds) is above 0, and "来源 / Sources: [1] …" when there are
    // sources, joined with " · " between "*" and "*"; empty when there is neither. Local time.
    [[nodiscard]] static QString answerFooter(const std::vector<Source>& sources, double askedAt);
};

} // namespace corvela
