/*
 * Turns a transcript record into display rows and serves their fields to QML by role. rowsOf()
 * builds the complete list from the record and the current marks without keeping anything, so a
 * change of mark, language or record means calling it again. It uses a LocalClock made once per
 * call to format heading times. roleData() then only reads finished rows.
 */
#include "reader/screens/TranscriptLinesModel.h"

#include "languages/L10n.h"

#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <optional>

namespace corvela {

namespace {

// The "HH:mm:ss" of moments in a record, read against the UTC offset of its start when its
// last line keeps that offset, as a meeting almost always does; else each moment is converted
// to local time, which costs more than the rest of the rows together.
class LocalClock {
public:
    // Leaves offsetMs_ empty, and so text() on the slower path, when the start is invalid, the
    // last line is a day or more in, or the offset differs between start and last line. The
    // largest time is searched for, so the lines need not be in time order.
    explicit LocalClock(const TranscriptRecord& record) : start_(record.start) {
        double last = 0;
        for (const TranscriptRecord::Line& line : record.lines) {
            last = std::max(last, line.t);
        }
        // Offsets change at most twice a year, so one that is the same a day apart held between.
        constexpr double kDay = 24 * 3600;
        const int offset = start_.toLocalTime().offsetFromUtc();
        if (start_.isValid() && last < kDay &&
            moment(last).toLocalTime().offsetFromUtc() == offset) {
            offsetMs_ = qint64(offset) * 1000;
        }
    }

    [[nodiscard]] QString text(double seconds) const {
        constexpr qint64 kDayMs = 24 * 3600 * 1000;
        if (!offsetMs_) {
            return moment(seconds).toLocalTime().toString(QStringLiteral("HH:mm:ss"));
        }
        // Shifts UTC milliseconds by the offset and keeps the time of day. At 20:00:00 UTC with an
        // offset of +8 h, 72,000,000 + 28,800,000 gives 100,800,000, which leaves 14,400,000 after
        // a day is taken off: 04:00:00.
        const qint64 local = moment(seconds).toMSecsSinceEpoch() + *offsetMs_;
        // The remainder of a negative number is negative in C++, as for moments before 1970;
        // adding a day and reducing again brings it into range. -1000 becomes 86,399,000, or
        // 23:59:59.
        const auto ofDay = static_cast<int>(((local % kDayMs) + kDayMs) % kDayMs);
        return QTime::fromMSecsSinceStartOfDay(ofDay).toString(QStringLiteral("HH:mm:ss"));
    }

private:
    [[nodiscard]] QDateTime moment(double seconds) const {
        return start_.addMSecs(static_cast<qint64>(seconds * 1000));
    }

    QDateTime start_;
    std::optional<qint64> offsetMs_;
};

} // namespace

// The names delegates use for the fields. A new role needs an entry here and a case in roleData().
QHash<int, QByteArray> TranscriptLinesModel::roleNames() const {
    return {{IndexRole, "index"},
            {HeadingRole, "heading"},
            {SpeakerRole, "speaker"},
            {TimeRole, "time"},
            {TextRole, "text"},
            {TranslationRole, "translation"},
            {HighlightedRole, "highlighted"},
            {PlayingRole, "playing"},
            {PickedRole, "picked"}};
}

std::vector<TranscriptRow> TranscriptLinesModel::rowsOf(const TranscriptRecord& record,
                                                        const std::set<int>& highlighted,
                                                        int playing, const std::set<int>& picked) {
    // One line with a time above zero is enough to count the record as timed; then a heading at 0
    // also shows its clock time. If no line has one, the times stay empty.
    const bool timed = std::ranges::any_of(record.lines, [](const auto& l) { return l.t > 0; });
    // Looked up once per call and stored in the rows, so they must be rebuilt when the language
    // changes.
    const QString speech = L10n::text(QStringLiteral("发言 / Speech"));
    const LocalClock clock(record);
    std::vector<TranscriptRow> rows;
    rows.reserve(record.lines.size());
    for (std::size_t j = 0; j < record.lines.size(); ++j) {
        const TranscriptRecord::Line& line = record.lines[j];
        const int i = static_cast<int>(j);
        // speaker and time are left out here and stay empty on every line that does not start a
        // passage. The indices in highlighted, playing and picked are positions in record.lines.
        TranscriptRow row{.index = i,
                          .heading = record.startsPassage(i),
                          .text = line.text,
                          .translation = line.translation.value_or(QString()),
                          .highlighted = highlighted.contains(i),
                          .playing = playing == i,
                          .picked = picked.contains(i)};
        if (row.heading) {
            row.speaker = line.speaker.value_or(speech);
            if (timed) {
                row.time = clock.text(line.t);
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

QVariant TranscriptLinesModel::roleData(const TranscriptRow& row, int role) const {
    switch (role) {
    case IndexRole:
        return row.index;
    case HeadingRole:
        return row.heading;
    case SpeakerRole:
        return row.speaker;
    case TimeRole:
        return row.time;
    case TextRole:
        return row.text;
    case TranslationRole:
        return row.translation;
    case HighlightedRole:
        return row.highlighted;
    case PlayingRole:
        return row.playing;
    case PickedRole:
        return row.picked;
    default:
        // An unknown role gets an invalid QVariant.
        return {};
    }
}

} // namespace corvela
