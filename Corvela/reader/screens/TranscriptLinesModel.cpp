#include "reader/screens/TranscriptLinesModel.h"

#include "languages/L10n.h"

#include <algorithm>

namespace corvela {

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
    const bool timed = std::ranges::any_of(record.lines, [](const auto& l) { return l.t > 0; });
    const QString speech = L10n::text(QStringLiteral("发言 / Speech"));
    std::vector<TranscriptRow> rows;
    rows.reserve(record.lines.size());
    for (std::size_t j = 0; j < record.lines.size(); ++j) {
        const TranscriptRecord::Line& line = record.lines[j];
        const int i = static_cast<int>(j);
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
                row.time = record.start.addMSecs(static_cast<qint64>(line.t * 1000))
                               .toLocalTime()
                               .toString(QStringLiteral("HH:mm:ss"));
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
        return {};
    }
}

} // namespace corvela
