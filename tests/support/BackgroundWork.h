#pragma once

#include "runtime/Runtime.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>

namespace corvela::test {

// Called before a test program's application object goes. Work a test left running (a model
// call it no longer waits for) resumes its coroutine through the event loop when it returns;
// a frame never resumed would be reported as leaked at exit. Work still blocked after a few
// seconds is left: its thread keeps it reachable.
inline void letBackgroundWorkEnd() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (pelnor::runtime().blocking_busy() && std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    QCoreApplication::processEvents();
}

} // namespace corvela::test
