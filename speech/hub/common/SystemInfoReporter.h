#pragma once

#include <atomic>

namespace pelnor::speech {

// Records whether the host environment line was written in this process, so that concurrent
// callers write it exactly once.
class SystemInfoReporter {
public:
    static SystemInfoReporter& shared();

    // True for exactly one caller: the first.
    bool claim() { return !didLog_.exchange(true); }
    bool didLog() const { return didLog_.load(); }

private:
    std::atomic<bool> didLog_{false};
};

} // namespace pelnor::speech
