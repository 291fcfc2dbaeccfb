#pragma once

#include "runtime/Runtime.h"

#include <latch>
#include <memory>

namespace pelnor::test {

// Returns once every job queued on the runtime's workers before the call has run: each worker
// takes one marker and the markers wait for each other, so neither worker is still inside an
// earlier job. Jobs those jobs queue come after the markers.
inline void settleRuntime() {
    auto met = std::make_shared<std::latch>(Runtime::kWorkerCount);
    auto done = std::make_shared<std::latch>(Runtime::kWorkerCount);
    for (std::size_t worker = 0; worker < Runtime::kWorkerCount; ++worker) {
        runtime().post([met, done] {
            met->arrive_and_wait();
            done->count_down();
        });
    }
    done->wait();
}

} // namespace pelnor::test
