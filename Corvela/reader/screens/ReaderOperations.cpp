/*
 * Works out what the reader shows for its operations from plain values: whether a file name is a
 * meeting record's, the progress line, the result alert and the lines to play. The functions keep
 * no state between calls and do not call one another, apart from the helper that words the alert's
 * English message.
 */
#include "reader/screens/ReaderOperations.h"

#include "languages/L10n.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace corvela {

namespace {

// The English side of the retell's message, with one line or one speaker in the singular.
QString englishRetold(int changed, int speakers) {
    if (changed == 1) {
        return speakers == 1 ? QStringLiteral("%@ line got another speaker; the record now has "
                                              "%@ speaker. Tap a name such as S1 to change it.")
                             : QStringLiteral("%@ line got another speaker; the record now has "
                                              "%@ speakers. Tap a name such as S1 to change it.");
    }
    return speakers == 1 ? QStringLiteral("%@ lines got another speaker; the record now has %@ "
                                          "speaker. Tap a name such as S1 to change it.")
                         : QStringLiteral("%@ lines got another speaker; the record now has %@ "
                                          "speakers. Tap a name such as S1 to change it.");
}

} // namespace

bool ReaderOperations::isMeetingRecord(const QString& fileName) {
    // The time and the blank after it are required: "2024-05-01 0930 Standup.md" matches,
    // "2024-05-01 Standup.md" does not. The form is checked, not whether the date exists.
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{4} "));
    return stamp.match(fileName).hasMatch();
}

QString ReaderOperations::retellProgressText(double fraction) {
    // NaN and infinities count as 0 before the clamp; 1.7 gives 100 and -0.2 gives 0. The cut
    // downward keeps 100 from showing before the work is complete.
    const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    const int percent = static_cast<int>(std::floor(clamped * 100));
    return L10n::pair(QStringLiteral("正在按录音分辨说话人 %@%%"),
                      QStringLiteral("Telling the speakers apart from the recording, %@%%"),
                      {QString::number(percent)});
}

ReaderOperations::RetellAlert
ReaderOperations::retellAlert(const SpeakerRetellControl::SpeakerRetellResult& result) {
    // A failure wins over any count in the result, and only a result with changed lines offers the
    // undo.
    if (result.failure) {
        return {.title = L10n::text(QStringLiteral(
                    "没能重新分辨说话人 / The speakers could not be told apart again")),
                .message = *result.failure,
                .offersUndo = false};
    }
    if (result.changed < 1) {
        return {.title = L10n::text(QStringLiteral("说话人没有变化 / No line got another speaker")),
                .message = std::nullopt,
                .offersUndo = false};
    }
    return {.title =
                L10n::text(QStringLiteral("说话人已重新分辨 / The speakers were told apart again")),
            .message = L10n::pair(
                QStringLiteral("%@ 句换了说话人，这条记录现在有 %@ 位说话人。标为 S1、S2… "
                               "的人，点名字可以改。"),
                englishRetold(result.changed, result.speakers),
                {QString::number(result.changed), QString::number(result.speakers)}),
            .offersUndo = true};
}

ReaderOperations::Lines ReaderOperations::playedLines(const std::set<int>& highlighted, int line) {
    Lines lines{line, line};
    if (!highlighted.contains(line)) {
        return lines;
    }
    while (highlighted.contains(lines.first - 1)) {
        --lines.first;
    }
    while (highlighted.contains(lines.last + 1)) {
        ++lines.last;
    }
    return lines;
}

} // namespace corvela
