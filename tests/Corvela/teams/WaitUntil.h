#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace corvela::test {

// Runs the event loop until `done` holds; fails the test after a generous time.
template <class Condition> void waitUntil(Condition done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 20'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_TRUE(done());
}

} // namespace corvela::test
