#pragma once

#include "platform/network/NetworkPath.h"

#include <QObject>

namespace corvela {

// The network path through Qt's network information (NetworkManager on most desktops). A
// path is satisfied when the backend says online, and expensive when it reports a metered
// link. Without a backend that reports both reachability and metering, the path counts as
// unsatisfied: nothing can tell whether a download would cost the user money. "Constrained"
// has no counterpart here and is always false. Main thread only.
class QtNetworkPath final : public QObject, public NetworkPath {
public:
    QtNetworkPath();

    void start(Update update) override;
    void cancel() override;

private:
    void report();

    Update update_;
    bool running_ = false;
};

} // namespace corvela
