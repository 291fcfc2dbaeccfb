#pragma once

#include "session/live/EndDraft.h"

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

    // A session has just started: the saving side begins guarding it against a crash, and
    // stops working on the record of the one before.
    virtual void sessionStarted() = 0;
    // The running session is about to end, before capture stops: what the saving side needs
    // from the live session still running (a last crash copy when it is saved).
    virtual void sessionEnding(const std::optional<EndDraft>& draft) = 0;
    virtual QCoro::Task<> finishSession(std::optional<EndDraft> draft) = 0;
};

} // namespace corvela
