#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>

#include <chrono>

namespace pelnor::test {

// Runs this thread's Qt event loop until `done` holds, checking it every 10 ms or so; false
// once `limit` has passed without it. The limit is only reached when the test fails, so it
// is generous: what runs on the loop, worker threads and the injected clock get there
// first.
template <class Condition>
[[nodiscard]] bool waitUntil(Condition done,
                             std::chrono::milliseconds limit = std::chrono::minutes(2)) {
    const QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!done()) {
            QThread::msleep(1);
        }
    }
    return true;
}

} // namespace pelnor::test
