/*
 * Renames speakers in a saved record over a scope that is a variant: either a speaker's old name
 * or a range of line indices. oldName() doubles as the test for which alternative is held, and
 * apply() branches on it. A scope made by shownLines() carries copies of lines, so a caller can
 * ask matches() first and then let apply() write, since apply() makes no such check itself.
 */
#include "records/RecordSpeakerScope.h"

#include <algorithm>

namespace corvela {

const QString* RecordSpeakerScope::oldName() const {
    const auto* every = std::get_if<EveryLine>(&scope);
    return every ? &every->oldName : nullptr;
}

RecordSpeakerScope RecordSpeakerScope::shownLines(const TranscriptRecord& record, int first,
                                                  int last) {
    Lines range{first, last, {}};
    const int count = static_cast<int>(record.lines.size());
    for (int index = std::max(first, 0); index <= std::min(last, count - 1); ++index) {
        range.shown.push_back(record.lines[static_cast<std::size_t>(index)]);
    }
    return {std::move(range)};
}

bool RecordSpeakerScope::matches(const TranscriptRecord& record) const {
    const Lines* range = std::get_if<Lines>(&scope);
    if (!range || range->shown.empty()) {
        return true;
    }
    const auto count = static_cast<int>(range->shown.size());
    // The count comes from the copied lines, not from `last`; this test keeps each index of the
    // loop below inside record.lines.
    if (range->first < 0 || range->first + count > static_cast<int>(record.lines.size())) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const TranscriptRecord::Line& seen = range->shown[static_cast<std::size_t>(i)];
        const TranscriptRecord::Line& now =
            record.lines[static_cast<std::size_t>(range->first + i)];
        if (seen.t != now.t || seen.speaker != now.speaker || seen.text != now.text) {
            return false;
        }
    }
    return true;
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
