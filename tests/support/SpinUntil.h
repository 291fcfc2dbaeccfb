#pragma once

#include <chrono>
#include <thread>

namespace pelnor::test {

// Checks `done` every millisecond until it holds; false once `limit` has passed without it. For
// work that other threads finish while this one has no event loop to run (no Qt here).
template <class Condition>
[[nodiscard]] bool spinUntil(Condition done,
                             std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace pelnor::test
