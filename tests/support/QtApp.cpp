#include "BackgroundWork.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// One QCoreApplication for the whole test program: coroutines resume through its event loop.
class QtApp : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "pelnor-test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override {
        corvela::test::letBackgroundWorkEnd();
        app_.reset();
    }

private:
    std::unique_ptr<QCoreApplication> app_;
};

const auto* const kQtApp = ::testing::AddGlobalTestEnvironment(new QtApp);

} // namespace
