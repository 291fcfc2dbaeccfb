#pragma once

#include "session/EndDraft.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace corvela {

// The saving side of an ended session. The controller calls it once the recognizer has
// stopped, every committed line is in the captions and the captures are released; it then
// owns the rest: the recording (still open in the recorder), the record with its transcript,
// the voices, and the reset of the live state; or, with no draft, the discard. Ended sessions
// are handed over one at a time, each after the previous one's finishSession returned.
// Main thread.
class SessionFinisher {
public:
    virtual ~SessionFinisher() = default;

    virtual QCoro::Task<> finishSession(std::optional<EndDraft> draft) = 0;
};

} // namespace corvela
