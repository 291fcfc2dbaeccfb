/*
 * Renders an event as one short line by visiting its variant with one overload for each case, so a
 * case added without an overload fails to compile.
 */
#include "asr/AsrEvent.h"

#include <format>

namespace pelnor {

std::ostream& operator<<(std::ostream& out, const AsrEvent& event) {
    struct Describe {
        std::string operator()(const AsrEvent::Loading&) const { return "loading"; }
        std::string operator()(const AsrEvent::Ready&) const { return "ready"; }
        std::string operator()(const AsrEvent::SpeechStarted&) const { return "speechStarted"; }
        std::string operator()(const AsrEvent::SpeechStopped&) const { return "speechStopped"; }
        std::string operator()(const AsrEvent::Committed& c) const {
            // {:?} quotes and escapes the text, which keeps line breaks visible on one line. {:.3}
            // means three significant digits, not three decimals: 12.345 prints as 12.3.
            return std::format("committed({:?}, {:?}, {}..{}, {:.3}s)", c.text, c.language, c.start,
                               c.end, c.secs);
        }
        std::string operator()(const AsrEvent::Partial& p) const {
            return std::format("partial({:?}, {:.3}s audio, {:.3}s)", p.text, p.audioSecs, p.secs);
        }
        std::string operator()(const AsrEvent::Error& e) const {
            return std::format("error({:?})", e.message);
        }
        std::string operator()(const AsrEvent::Closed&) const { return "closed"; }
    };
    return out << std::visit(Describe{}, event.value);
}

} // namespace pelnor
