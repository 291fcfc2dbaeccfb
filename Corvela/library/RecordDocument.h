#pragma once

#include "records/TranscriptRecord.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace corvela {

// A saved record prepared for reading: the record itself, an outline made of its notes
// sections and the questions of its Q&A section with their answers, the moment each was
// asked and the sources each answer cites. Every outline item and question is tied to the
// transcript lines it speaks of, by the moments it cites or else by the keywords it shares
// with them. Line indices are positions in `record.lines`.
//
// A plain value built by pure functions: build and read it on any thread.
struct RecordDocument {
    // One "## " section of the Markdown: its heading without the marker, trimmed of blanks,
    // and the raw lines below it.
    struct Section {
        QString title;
        QStringList body;
        bool operator==(const Section&) const = default;
    };

    // The Markdown cut into notes sections and question sections, each in document order.
    struct Sections {
        std::vector<Section> outline;
        std::vector<Section> questions;
    };

    // What one notes line gives before it is tied to lines.
    struct OutlineLine {
        QString text;
        int level = 0; // 1 for a bullet indented by two or more spaces or tabs
        bool isHeading = false;
        bool operator==(const OutlineLine&) const = default;
    };

    struct OutlineItem {
        int id = 0;
        QString text;
        int level = 0;
        bool isHeading = false;
        std::vector<QDateTime> times; // the moments the raw line cites
        std::vector<int> lines;       // ascending, without repeats
        bool operator==(const OutlineItem&) const = default;
    };

    struct OutlineGroup {
        int id = 0;
        QString title;
        std::vector<OutlineItem> items; // never empty
        bool operator==(const OutlineGroup&) const = default;
    };

    // One source an answer cites; this meeting's own transcript has empty project, file and
    // heading.
    struct SourceRef {
        int index = 0; // the number in brackets, 1 for the first
        QString project;
        QString file;
        QString heading;
        bool operator==(const SourceRef&) const = default;
    };

    struct QaEntry {
        int id = 0;
        QString question;
        QString answer;
        std::optional<QDateTime> askedAt;
        std::vector<SourceRef> sources;
        std::vector<int> lines;
        bool operator==(const QaEntry&) const = default;
    };

    // A question section's body read apart: the answer without its footer line, the sources
    // the footer lists and the first moment it cites.
    struct AnswerParts {
        QString answer;
        std::vector<SourceRef> sources;
        std::optional<QDateTime> askedAt;
    };

    // How close a moment must be to a line's time to tie it (every line within the window),
    // and how far the nearest line may lie when none is within it; in seconds.
    static constexpr double kWindow = 6;
    static constexpr double kReach = 45;

    TranscriptRecord record;
    std::vector<OutlineGroup> outline; // one per notes section that gave items
    std::vector<QaEntry> questions;    // one per question section

    // Ids come from one counter per document starting at 1: each notes section numbers its
    // items, then its group; the questions follow. One id thus never names two things, and a
    // selected id serves the outline and the questions alike. An empty text gives the record
    // alone.
    RecordDocument(TranscriptRecord record, const QString& markdown);

    // The notes sections ("## " headings other than the Q&A and the transcript) and the
    // question sections ("### " headings inside the Q&A section). Text before the first
    // heading, before the first question and in the transcript section is left out. A line
    // is taken without a trailing carriage return, so a file saved with CRLF reads the same.
    [[nodiscard]] static Sections sections(const QString& markdown);

    // One raw notes line as an outline line: "### " and bold lines are headings, bullets
    // lose their marker, quotes, comments, other headings, italic lines and lines that clean
    // to nothing give none.
    [[nodiscard]] static std::optional<OutlineLine> outlineLine(const QString& line);

    // A line without links (their labels stay), clock times and ranges, bold, underline and
    // code marks; runs of white space as one blank, dashes and blanks trimmed at both ends.
    [[nodiscard]] static QString cleanText(const QString& text);

    // The moments a text cites: each time link's Unix seconds, then each valid bare clock
    // time on the local calendar day of `start`. A link's label is not counted again.
    [[nodiscard]] static std::vector<QDateTime> times(const QString& text, const QDateTime& start);

    // The lines within `window` seconds of any moment, or, for a moment with none, its
    // nearest line when that lies within `reach` (ties to the earlier). None for an untimed
    // record.
    [[nodiscard]] static std::vector<int> linesNear(const std::vector<QDateTime>& moments,
                                                    const TranscriptRecord& record,
                                                    double window = kWindow, double reach = kReach);

    // At most two lines that share two or more keywords with `text`: the best and, when it
    // scores at least 0.8 of it, the second; ascending.
    [[nodiscard]] static std::vector<int> linesMatching(const QString& text,
                                                        const TranscriptRecord& record);

    // The words of a text, lower case, of more than two characters and not stop words, and
    // its CJK characters: a single one alone, else every adjacent pair.
    [[nodiscard]] static QSet<QString> keywords(const QString& text);

    // The English words too common to tie a line by.
    [[nodiscard]] static const QSet<QString>& stopWords();

    // A question section's body: the footer line ("*…*" with a time link or "来源 / Sources:")
    // gives the moment and the sources; every other line is the answer.
    [[nodiscard]] static AnswerParts answerParts(const QStringList& body, const QDateTime& start);

    // The sources of the text after "来源 / Sources:": parts split at " · ", each "[n] " and
    // "本次会议…" or "project/file" with " › heading". A part without a number or without "/"
    // is dropped.
    [[nodiscard]] static std::vector<SourceRef> sources(const QString& text);

    // The outline as Markdown: "## " per group, "### " per heading item, "- " bullets indented
    // two spaces per level; one line feed at the end.
    [[nodiscard]] QString outlineMarkdown() const;

    // The questions as Markdown: "### question", an empty line and the answer, the blocks
    // separated by an empty line; empty without questions.
    [[nodiscard]] QString questionsMarkdown() const;

private:
    struct LineIndex;
    // linesMatching with each line's keywords worked out once for the whole document.
    static std::vector<int> linesMatching(const QSet<QString>& keywords, const LineIndex& index);
};

// Every match of `pattern` in `text`, each the texts of its capture groups (the whole match
// first; a group that took no part gives the empty text). A pattern that does not compile
// gives no matches.
[[nodiscard]] std::vector<QStringList> regexMatches(const QString& pattern, const QString& text);

} // namespace corvela
