#pragma once

#include <functional>

namespace corvela {

// What the network path looks like now: usable at all, paid by the amount of data (a metered
// or mobile link) and restricted by the user's data-saving setting.
struct NetworkPathStatus {
    bool satisfied = false;
    bool expensive = false;
    bool constrained = false;

    bool operator==(const NetworkPathStatus&) const = default;
};

// A monitor of the network path over all interfaces. After start() it reports the current
// path once, soon and never from inside start(), and again after every change until
// cancel(). Updates arrive on the thread the monitor lives on (the main thread). A monitor is
// started at most once.
class NetworkPath {
public:
    using Update = std::function<void(const NetworkPathStatus&)>;

    virtual ~NetworkPath() = default;

    virtual void start(Update update) = 0;
    // Stops the updates; one already queued may still arrive.
    virtual void cancel() = 0;
};

} // namespace corvela
