#pragma once

#include "records/ExportFormat.h"
#include "records/TranscriptRecord.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>

#include <expected>
#include <vector>

namespace corvela {

// Turns a saved meeting into the files that leave the application: Markdown with the record
// and the transcript, a plain-text transcript, SRT and WebVTT subtitles, and a paginated A4
// PDF. Dates show in the local time zone. Times show only for a timed record (one line with
// a time above 0), decided once per record.
//
// Everything but write() is a pure function of its arguments and may run on any thread.
// pdf() needs the QGuiApplication for its fonts and gives empty bytes without one.
class Exporter {
public:
    // One subtitle cue: shown from `start` to `end`, seconds from the record's start.
    struct Cue {
        double start = 0;
        double end = 0;
        TranscriptRecord::Line line;
    };

    // A piece of the PDF's text with its font and colour.
    struct StyledRun {
        QString text;
        QFont font;
        QColor color;
    };

    // Writes data() as fileName() into a new private export folder (ExportFolder) and
    // returns the file's path, or the file system's error. The file is put in place only
    // once whole: a failure (a full disk) leaves neither a cut-off file nor its folder.
    [[nodiscard]] static std::expected<QString, QString>
    write(const TranscriptRecord& record, ExportFormat format, const QString& language);

    // The file's bytes: UTF-8 without a byte-order mark for the text formats. `language`,
    // the default language's code, picks the PDF's fonts.
    static QByteArray data(const TranscriptRecord& record, ExportFormat format,
                           const QString& language);

    // "yyyy-MM-dd <title>.<extension>", "/" and ":" in the title made full-width, and
    // "transcript" for an empty title.
    static QString fileName(const TranscriptRecord& record, ExportFormat format);

    // The "- 项目 / Project: " … "- 来源 / Source: Corvela" list, one line each.
    static QString headerLines(const TranscriptRecord& record);

    static QString markdown(const TranscriptRecord& record);

    // The plain-text export: title, header without its "- " marks, then the lines.
    static QString text(const TranscriptRecord& record);

    // How long a text takes to read, 1.2 to 12 seconds.
    static double readingSeconds(const QString& text);

    // The lines in time order, each cue ending at its line's time, lasting at least 0.6 s
    // and never overlapping the one before.
    static std::vector<Cue> cues(const TranscriptRecord& record);

    // "01:02:05,400" with `separator` before the milliseconds; 0 for a time that is not
    // finite or too large.
    static QString cueTime(double seconds, const QString& separator);

    static QString srt(const TranscriptRecord& record);
    static QString vtt(const TranscriptRecord& record);

    // The PDF's text: title, header, notes and transcript, in the UI font for `language` (a
    // language code such as "zh", "zh-Hant" or "ja", which picks the face of the CJK font).
    static std::vector<StyledRun> pdfText(const TranscriptRecord& record, const QString& language);

    // A4 pages of pdfText(); empty bytes when no PDF can be made.
    static QByteArray pdf(const TranscriptRecord& record, const QString& language);
};

} // namespace corvela
