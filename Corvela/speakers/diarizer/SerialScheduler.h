#pragma once

#include <functional>

namespace corvela {

// A serial queue: jobs run one at a time, in the order posted, never two at once. post() may
// be called from any thread, from a running job too. ThreadScheduler is the real one; tests
// step a manual one.
class SerialScheduler {
public:
    virtual ~SerialScheduler() = default;

    virtual void post(std::function<void()> job) = 0;
};

} // namespace corvela
