#pragma once

#include "records/TranscriptRecord.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace corvela {

// The human-readable transcript beside a record's JSON: "<record name> 转写.md" in the
// project's "transcripts" folder. markdown() writes it and parse() reads it back when the
// JSON is missing; the two agree on the format:
//
//   # <title> · 转写 / Transcript
//
//   - 时间 / Time: 2025-03-01 09:30 – 10:15
//   - 项目 / Project: <project>
//   - 地点 / Location: <place>           (only with a place)
//
//   **<speaker>** · 09:30:05␠␠           (a heading when the speaker changes or after 90 s;
//   <text>                                the time only for a timed record)
//   > <translation>
//
// Clock times are local. Neither direction fails. Pure functions: any thread.
class TranscriptFile {
public:
    // The file's text. Lines without a speaker are headed by "发言 / Speech" in the
    // interface language of the moment.
    static QString markdown(const TranscriptRecord& record);

    // The lines of a transcript file. Each line takes the time of the heading above it,
    // counted from `start` (a heading past midnight counts into the next day); without a
    // start every time is 0. Lines never carry `s`.
    static std::vector<TranscriptRecord::Line> parse(const QString& text,
                                                     const std::optional<QDateTime>& start);

    // parse() without a start, each line as "speaker: text" or its text alone.
    static QStringList textLines(const QString& text);

    // The headings that mean "no speaker": the unnamed-speaker word in every interface
    // language.
    static const QSet<QString>& genericSpeakerNames();

    // The record name of a record document: its file name without the final ".md" (only
    // that one, so a title such as "README.md review" keeps its own ".md").
    static QString recordName(const QString& documentFileName);

    // "<record name> 转写.md" and "<record name> 转写.json".
    static QString markdownFileName(const QString& recordName);
    static QString jsonFileName(const QString& recordName);
};

} // namespace corvela
