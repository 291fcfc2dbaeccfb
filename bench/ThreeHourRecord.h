#pragma once

// What the reader's benchmarks share: a three-hour record of 3,000 lines, four speakers taking
// turns, every third line in Chinese and the others in English with a translation, timed and
// with its audio from the start; and its notes, 60 outline lines under six topics, with 20
// questions answered.
#include "records/TranscriptRecord.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>
#include <vector>

namespace corvela::bench {

inline constexpr int kRecordLines = 3000;
inline constexpr double kRecordSeconds = 3 * 3600;

inline TranscriptRecord threeHourRecord() {
    TranscriptRecord record;
    record.title = QStringLiteral("Review");
    record.project = QStringLiteral("Team");
    record.start = QDateTime(QDate(2025, 3, 7), QTime(9, 0));
    record.end = record.start.addSecs(static_cast<qint64>(kRecordSeconds));
    record.audioSpans = std::vector<TranscriptRecord::AudioSpan>{{.t = 0, .at = 0}};
    record.spokenTimes = true;
    for (int i = 0; i < kRecordLines; ++i) {
        const double t = (i + 1) * kRecordSeconds / kRecordLines;
        const bool chinese = i % 3 == 0;
        record.lines.push_back(
            {.t = t,
             .speaker = QStringLiteral("S%1").arg(i % 4 + 1),
             .text =
                 chinese
                     ? QStringLiteral("我们讨论了第 %1 项预算和发布计划，还有市场的安排。").arg(i)
                     : QStringLiteral("We went over item %1 of the budget, the launch plan "
                                      "and what marketing needs from the gpt team.")
                           .arg(i),
             .translation = chinese ? std::optional<QString>() : QStringLiteral("第 %1 项").arg(i),
             .s = t - 2});
    }
    return record;
}

inline QString threeHourNotes() {
    QString markdown = QStringLiteral("# Review\n\n## 笔记 / Notes\n\n");
    for (int i = 0; i < 60; ++i) {
        markdown += i % 10 == 0
                        ? QStringLiteral("### Topic %1\n").arg(i)
                        : QStringLiteral("- Budget of item %1 and the launch plan\n").arg(i);
    }
    markdown += QStringLiteral("\n## 问答 / Q&A\n\n");
    for (int i = 0; i < 20; ++i) {
        markdown += QStringLiteral("### What about item %1 of the budget?\n\nAgreed.\n\n").arg(i);
    }
    return markdown;
}

} // namespace corvela::bench
