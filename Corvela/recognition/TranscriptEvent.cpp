/*
 * Prints an event as its case name with the text in parentheses, adding the run count or the
 * sample range where the case has one.
 */
#include "recognition/TranscriptEvent.h"

namespace corvela {

std::ostream& operator<<(std::ostream& out, const TranscriptEvent& event) {
    std::visit(
        [&](const auto& e) {
            using Case = std::decay_t<decltype(e)>;
            // Read before the branches because each case has a `text`; a case without one would
            // not compile here.
            const std::string text = e.text.toStdString();
            if constexpr (std::is_same_v<Case, TranscriptEvent::Partial>) {
                out << "partial(" << text << ")";
            } else if constexpr (std::is_same_v<Case, TranscriptEvent::Final>) {
                out << "final(" << text << ")";
            } else if constexpr (std::is_same_v<Case, TranscriptEvent::FinalTimed>) {
                out << "finalTimed(" << text << ", " << e.runs.size() << " runs)";
            } else if constexpr (std::is_same_v<Case, TranscriptEvent::FinalRange>) {
                out << "finalRange(" << text << ", " << e.start << ", " << e.end << ")";
            } else {
                // Status is the one case left; a case added to the variant would also print as
                // status until it gets its own branch.
                out << "status(" << text << ")";
            }
        },
        event.value);
    return out;
}

} // namespace corvela
