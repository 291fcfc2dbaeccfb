/*
 * Checks that a token runs its actions once on cancel, or at once if already cancelled, and that
 * cancelling passes from parent to child but not back. A Registration ties an action to a scope
 * and removes it when its last holder goes. That removal waits for an action running on another
 * thread, so what the action uses can be destroyed afterwards.
 */
#include "runtime/CancellationToken.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace pelnor {
namespace {

TEST(CancellationToken, ActionsRunOnceOnCancelAndAtOnceWhenAlreadyCancelled) {
    auto token = std::make_shared<CancellationToken>();
    int kept = 0;
    int removed = 0;
    int scoped = 0;
    token->onCancel([&] { ++kept; });
    // onCancel returns the handle that removeOnCancel takes, so this action is gone before the
    // cancel.
    token->removeOnCancel(token->onCancel([&] { ++removed; }));
    {
        // Goes at the closing brace, so of the two actions that count in scoped only the one in
        // held is left.
        CancellationToken::Registration gone(token, [&] { ++scoped; });
    }
    CancellationToken::Registration held(token, [&] { ++scoped; });
    EXPECT_FALSE(token->isCancelled());

    std::thread canceller([&] { token->cancel(); });
    canceller.join();
    // A second cancel must not run the actions again, or kept would be 2.
    token->cancel();
    EXPECT_TRUE(token->isCancelled());
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(removed, 0) << "a removed action never runs";
    EXPECT_EQ(scoped, 1) << "only the registration still held runs";

    int late = 0;
    token->onCancel([&] { ++late; });
    EXPECT_EQ(late, 1) << "an action on a cancelled token runs at once";
}

TEST(CancellationToken, AChildFollowsItsParentButNotTheOtherWayRound) {
    struct Case {
        const char* name;
        bool parentCancelledFirst;
    };
    for (const Case& c :
         {Case{"parent cancelled later", false}, Case{"parent cancelled first", true}}) {
        SCOPED_TRACE(c.name);
        auto parent = std::make_shared<CancellationToken>();
        if (c.parentCancelledFirst) {
            parent->cancel();
        }
        auto child = CancellationToken::childOf(parent);
        auto grandchild = CancellationToken::childOf(child);
        // A child of a cancelled parent starts out cancelled; checking the grandchild covers both
        // levels.
        EXPECT_EQ(grandchild->isCancelled(), c.parentCancelledFirst);
        parent->cancel();
        EXPECT_TRUE(child->isCancelled());
        EXPECT_TRUE(grandchild->isCancelled());
    }

    auto parent = std::make_shared<CancellationToken>();
    auto child = CancellationToken::childOf(parent);
    child->cancel();
    EXPECT_FALSE(parent->isCancelled());
    // A null parent is allowed and gives a token that starts uncancelled.
    EXPECT_FALSE(CancellationToken::childOf(nullptr)->isCancelled());
}

TEST(CancellationToken, ARegistrationThatGoesTakesItsActionAlong) {
    auto token = std::make_shared<CancellationToken>();
    auto counted = std::make_shared<int>(0);
    std::weak_ptr<int> watch = counted;
    {
        CancellationToken::Registration registration(token, [counted] { ++*counted; });
        // The action's copy is now the only owner, so watch expires exactly when the action itself
        // is destroyed, while the token lives on.
        counted.reset();
        EXPECT_FALSE(watch.expired());
        // Moved, it is removed once, by its last holder.
        CancellationToken::Registration moved = std::move(registration);
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired()) << "a long-lived token gathers no dead actions";
    token->cancel();
}

TEST(CancellationToken, ARemovalWaitsForItsActionRunningOnAnotherThread) {
    using namespace std::chrono_literals;
    auto token = std::make_shared<CancellationToken>();
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> actionReturned{false};
    auto registration = std::make_unique<CancellationToken::Registration>(token, [&] {
        entered.set_value();
        (void)released.wait_for(60s);
        actionReturned = true;
    });
    std::thread canceller([&] { token->cancel(); });
    // The action must be running before the removal starts; any earlier, the removal would just
    // take it away with nothing to wait for.
    ASSERT_EQ(entered.get_future().wait_for(60s), std::future_status::ready);
    // The work ends while its action runs: its registration goes, and with it what the
    // action reaches into.
    std::atomic<bool> sawActionReturned{false};
    auto removed = std::async(std::launch::async, [&] {
        registration.reset();
        // Read right after reset() returns, so true means that the action had finished by then.
        sawActionReturned = actionReturned.load();
    });
    // Gives the removal a moment to return early, as it would without the wait.
    EXPECT_EQ(removed.wait_for(50ms), std::future_status::timeout);
    release.set_value();
    removed.get();
    canceller.join();
    EXPECT_TRUE(sawActionReturned.load());

    // An action may drop its own registration on the cancelling thread without waiting.
    auto again = std::make_shared<CancellationToken>();
    std::optional<CancellationToken::Registration> own;
    // The removal runs inside the action, on the same thread; waiting for the action to end would
    // be waiting for itself.
    own.emplace(again, [&] { own.reset(); });
    again->cancel();
    EXPECT_FALSE(own.has_value());
}

} // namespace
} // namespace pelnor
