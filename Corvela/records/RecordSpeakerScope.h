#pragma once

#include "records/TranscriptRecord.h"

#include <QString>

#include <variant>
#include <vector>

namespace corvela {

// Which lines of a saved record a speaker rename touches: every line of one speaker, or a
// closed range of line indices, with the lines the user saw there when they are known. A
// plain value.
struct RecordSpeakerScope {
    struct EveryLine {
        QString oldName;
    };
    struct Lines {
        int first = 0;
        int last = 0; // inclusive
        // The lines first…last as shown; empty when not known.
        std::vector<TranscriptRecord::Line> shown;
    };

    std::variant<EveryLine, Lines> scope;

    static RecordSpeakerScope everyLine(QString oldName) { return {EveryLine{std::move(oldName)}}; }
    static RecordSpeakerScope lines(int first, int last) { return {Lines{first, last, {}}}; }
    // The range first…last of `record`, the lines it holds there kept as the ones shown.
    static RecordSpeakerScope shownLines(const TranscriptRecord& record, int first, int last);

    // The old name of an every-line scope; none for a range.
    [[nodiscard]] const QString* oldName() const;

    // Gives the scope's lines the name `name`: in a range, every index that exists and whose
    // line does not already carry the name (a line without speaker gets it too); for every
    // line, each line of the old speaker (nothing when old and new are equal). The number of
    // lines changed.
    int apply(const QString& name, TranscriptRecord& record) const;

    // False when the range's shown lines are no longer the lines of `record` at those indices
    // (by time, speaker and text): the record changed since it was shown, and the indices
    // would name other lines. True for every line of a speaker and for a range shown nothing.
    [[nodiscard]] bool matches(const TranscriptRecord& record) const;
};

} // namespace corvela
