/*
 * Checks a first-in, first-out queue whose next() returns a future at once, completed by a stored
 * item, a later yield or the end. finish() ends it with an empty optional and fail() with an
 * error, in both cases after the items yielded before.
 */
#include "runtime/AsyncQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace pelnor {
namespace {

using namespace std::chrono_literals;
using Queue = AsyncQueue<std::string, std::string>;

// Gives nullopt for the end. An error also fails the test, so the failed queue's end is read
// without this helper.
std::optional<std::string> item(const Future<std::optional<std::string>, std::string>& next) {
    auto result = next.get();
    EXPECT_TRUE(result.has_value()) << result.error();
    return result ? *result : std::nullopt;
}

TEST(AsyncQueue, ItemsYieldedBeforeTheEndComeOutInOrderThenTheEndEveryTime) {
    struct Case {
        const char* name;
        bool fails;
    };
    for (const Case& c : {Case{"finish", false}, Case{"fail", true}}) {
        SCOPED_TRACE(c.name);
        Queue queue;
        EXPECT_TRUE(queue.yield("a"));
        EXPECT_TRUE(queue.yield("b"));
        if (c.fails) {
            queue.fail("broken");
        } else {
            queue.finish();
        }
        EXPECT_TRUE(queue.ended());
        // Late items and a second end are dropped.
        EXPECT_FALSE(queue.yield("late"));
        queue.fail("second end");
        EXPECT_EQ(item(queue.next()), "a");
        EXPECT_EQ(item(queue.next()), "b");
        // Reads the end twice, as taking it once must not use it up.
        for (int again = 0; again < 2; ++again) {
            auto end = queue.next().get();
            if (c.fails) {
                ASSERT_FALSE(end.has_value());
                EXPECT_EQ(end.error(), "broken");
            } else {
                ASSERT_TRUE(end.has_value());
                EXPECT_EQ(*end, std::nullopt);
            }
        }
    }
}

TEST(AsyncQueue, APendingNextIsAnsweredByTheNextYieldOrTheEnd) {
    Queue queue;
    // Two reads wait at once; the single item goes to the one that asked first, and the end
    // completes the other.
    auto first = queue.next();
    auto second = queue.next();
    EXPECT_FALSE(first.ready());
    std::thread producer([&] { EXPECT_TRUE(queue.yield("from the producer")); });
    producer.join();
    ASSERT_TRUE(first.wait_for(60s));
    EXPECT_EQ(item(first), "from the producer");
    EXPECT_FALSE(second.ready());
    queue.finish();
    ASSERT_TRUE(second.ready());
    EXPECT_EQ(item(second), std::nullopt);
}

// Items can still be taken after finish(), and taking them leaves the end in place.
TEST(AsyncQueue, TakeAllLeavesTheConsumerOnlyTheEnd) {
    Queue queue;
    queue.yield("a");
    queue.yield("b");
    queue.finish();
    EXPECT_EQ(queue.takeAll(), (std::deque<std::string>{"a", "b"}));
    EXPECT_EQ(item(queue.next()), std::nullopt);
}

} // namespace
} // namespace pelnor
