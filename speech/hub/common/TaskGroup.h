#pragma once

#include <cstddef>
#include <functional>

namespace pelnor::speech {

// Runs task(0) … task(count − 1) on the runtime's blocking pool, at most `width` at once
// (at least one), started in index order as earlier ones finish. The tasks run under a child
// of the calling thread's current cancellation. The first failure cancels the others, waits
// for the running ones and is thrown; later failures are dropped. Blocks the calling thread.
void runTaskGroup(std::size_t count, std::size_t width,
                  const std::function<void(std::size_t index)>& task);

} // namespace pelnor::speech
