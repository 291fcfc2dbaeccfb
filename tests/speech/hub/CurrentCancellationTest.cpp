#include "hub/common/CurrentCancellation.h"
#include "hub/common/CancellationError.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace pelnor::speech {
namespace {

TEST(CurrentCancellation, AScopeSetsTheThreadsTokenAndGivesBackTheOneBefore) {
    const auto outside = currentCancellation();
    EXPECT_FALSE(outside->isCancelled());
    auto task = std::make_shared<CancellationToken>();
    auto inner = std::make_shared<CancellationToken>();
    {
        CancellationScope scope(task);
        EXPECT_EQ(currentCancellation(), task);
        {
            CancellationScope nested(inner);
            EXPECT_EQ(currentCancellation(), inner);
            // Another thread keeps its own: the never-cancelled default.
            std::shared_ptr<CancellationToken> seen;
            std::thread([&] { seen = currentCancellation(); }).join();
            EXPECT_EQ(seen, outside);
        }
        EXPECT_EQ(currentCancellation(), task);
        task->cancel();
        EXPECT_THROW(checkCancellation(*currentCancellation()), CancellationError);
    }
    EXPECT_EQ(currentCancellation(), outside);
    EXPECT_NO_THROW(checkCancellation(*currentCancellation()));
}

} // namespace
} // namespace pelnor::speech
