#include "records/RecordSpeakerScope.h"

#include <algorithm>

namespace corvela {

const QString* RecordSpeakerScope::oldName() const {
    const auto* every = std::get_if<EveryLine>(&scope);
    return every ? &every->oldName : nullptr;
}

int RecordSpeakerScope::apply(const QString& name, TranscriptRecord& record) const {
    int changed = 0;
    if (const QString* old = oldName()) {
        if (*old == name) {
            return 0;
        }
        for (TranscriptRecord::Line& line : record.lines) {
            if (line.speaker == *old) {
                line.speaker = name;
                ++changed;
            }
        }
        return changed;
    }
    const Lines& range = std::get<Lines>(scope);
    const int count = static_cast<int>(record.lines.size());
    for (int index = std::max(range.first, 0); index <= std::min(range.last, count - 1); ++index) {
        TranscriptRecord::Line& line = record.lines[static_cast<std::size_t>(index)];
        if (line.speaker != name) {
            line.speaker = name;
            ++changed;
        }
    }
    return changed;
}

} // namespace corvela
