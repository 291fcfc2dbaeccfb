#pragma once

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace corvela::test {

// One QCoreApplication for the async tests: coroutines resume through its event loop.
class AsyncTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_async";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) {
            new QCoreApplication(argc, argv);
        }
    }
};

} // namespace corvela::test
