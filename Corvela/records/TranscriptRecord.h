#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>
#include <vector>

namespace corvela {

// A saved meeting as one value: title, project, start and end, place, the transcript lines
// with speakers and translations, the notes, and the map between transcript times and the
// kept recording. Every saver writes it with toJson() and every loader reads it with
// fromJson(), so the JSON file in a project's "transcripts" folder has one form.
//
// A plain value with no shared state: build, copy and encode it on any thread.
struct TranscriptRecord {
    // One transcript line. Times are seconds counted from the record's start.
    struct Line {
        double t = 0;                   // when the line ended; 0: no time known
        std::optional<QString> speaker; // absent for an unnamed speaker
        QString text;
        std::optional<QString> translation; // absent or empty: none
        std::optional<double> s;            // when its speech began, when known

        bool operator==(const Line& other) const;
    };

    // One stretch of the kept recording: transcript time `t` lies at offset `at` in the
    // recording file. A record's spans ascend in both `t` and `at`; between two spans the
    // transcript may have a gap (a pause) that the recording does not have.
    struct AudioSpan {
        double t = 0;
        double at = 0;

        bool operator==(const AudioSpan&) const = default;

        // The recording offset of transcript time `seconds`. A moment before the first span
        // maps to its start, one inside a pause to the start of the next stretch; 0 without
        // spans.
        static double recordingTime(const std::vector<AudioSpan>& spans, double seconds);

        // The transcript time of recording offset `seconds`, uncapped; `seconds` itself
        // without spans.
        static double transcriptTime(const std::vector<AudioSpan>& spans, double seconds);
    };

    // What a record document (the project's "yyyy-MM-dd HHmm <title>.md") tells about its
    // meeting, as parseRecordMarkdown() reads it.
    struct Document {
        QString title;
        std::optional<QString> location;
        QString notes;
        QDateTime start;
        QDateTime end;
    };

    QString title;
    QString project;
    QDateTime start;
    QDateTime end;
    std::optional<QString> location;
    std::vector<Line> lines;
    std::optional<QString> notes;
    std::optional<std::vector<AudioSpan>> audioSpans;
    // True when every line's time came from the recognizer's audio timing; records that are
    // read and written again keep it as it was.
    std::optional<bool> spokenTimes;

    // Texts compare under canonical equivalence, dates and numbers exactly.
    bool operator==(const TranscriptRecord& other) const;

    // Pretty-printed JSON with sorted keys, dates as ISO 8601 in UTC with whole seconds
    // ("2025-03-01T09:30:00Z"), absent optionals left out.
    QByteArray toJson() const;

    // Reads what toJson() writes. Unknown members are ignored. Fails, with a short
    // description for the log, when the text is not JSON, a required member is missing or
    // any member has the wrong type; the loader then rebuilds the record from its documents.
    [[nodiscard]] static std::expected<TranscriptRecord, QString> fromJson(const QByteArray& json);

    // Reads the header and notes of a record document, for a record whose JSON is missing.
    // `defaultTitle` stands in for a missing "# " line and `now` for unreadable times (the
    // caller passes its clock's time). Never fails.
    static Document parseRecordMarkdown(const QString& text, const QString& defaultTitle,
                                        const QDateTime& now);

    // The longest gap between two lines of one passage, in seconds.
    static constexpr double kPassageGap = 90;

    // A closed range of line indices.
    struct LineRange {
        int first = 0;
        int last = 0;
        bool operator==(const LineRange&) const = default;
    };

    // Whether a passage (consecutive lines of one speaker, two lines without speaker
    // counting as one, none more than 90 s after the line before) begins at line `index`;
    // true at the first line and outside the lines.
    bool startsPassage(int index) const;
    // The passage of line `index`; index…index outside the lines.
    LineRange passage(int index) const;
    // The distinct speakers in order of first appearance; lines without one are skipped.
    QStringList speakersInOrder() const;
    // The number of lines whose speaker is exactly `speaker`.
    int lineCount(const QString& speaker) const;
    // The speaker at `seconds` of `lines`: that of the first line ending at or after it,
    // unless the moment lies more than 2 s before that line's start, or, without a start,
    // more than 30 s before a later line's end.
    static std::optional<QString> speakerAt(double seconds, const std::vector<Line>& lines);

    // Puts a user's correction into line `index`: the text and the translation trimmed, an
    // empty translation as none. False, and nothing changed, for an index outside the
    // lines, an empty text or a line that already reads so. Speaker and times stay.
    bool editLine(int index, const QString& text, const std::optional<QString>& translation);

    // True when at least one line has a time above 0; only such records show times.
    bool isTimed() const;

    // The transcript lines as plain text: "[mm:ss] " for a timed record, "Speaker: ", the
    // text, and "  → " with the translation on a line of its own.
    QString plainText() const;

    // "05:07" below an hour, "1:02:05" from an hour on; seconds are cut toward zero, and a
    // time that is not finite or too large shows as 0.
    static QString timeText(double seconds);
};

} // namespace corvela
