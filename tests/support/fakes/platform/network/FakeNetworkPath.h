#pragma once

#include "platform/network/NetworkPath.h"

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace corvela {

// A network path that a test sets: start() queues one update with `status` on the event
// loop, and deliver() sends more while the monitor runs.
class FakeNetworkPath final : public QObject, public NetworkPath {
public:
    explicit FakeNetworkPath(NetworkPathStatus status) : status_(status) {}

    void start(Update update) override {
        ++starts;
        update_ = std::move(update);
        QMetaObject::invokeMethod(this, [this] { deliver(status_); }, Qt::QueuedConnection);
    }

    void cancel() override {
        ++cancels;
        cancelled_ = true;
    }

    // Sends an update as a platform would, also after cancel() (a late update).
    void deliver(const NetworkPathStatus& status) {
        if (update_) {
            update_(status);
        }
    }

    bool cancelled() const { return cancelled_; }

    int starts = 0;
    int cancels = 0;

private:
    NetworkPathStatus status_;
    Update update_;
    bool cancelled_ = false;
};

} // namespace corvela
