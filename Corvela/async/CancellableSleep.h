#pragma once

#include "async/CancellationToken.h"
#include "runtime/Clock.h"
#include "runtime/Future.h"

#include <chrono>
#include <memory>

namespace corvela {

// A sleep of `delay` on `clock` that also ends when `cancel` is cancelled (at once when it
// already is). The future gives true when the time ran out and false when the sleep was cut
// short by cancellation. Await it from the main thread with awaitCore; any thread may call it.
[[nodiscard]] pelnor::Future<bool>
cancellableSleep(pelnor::Clock& clock, std::chrono::nanoseconds delay,
                 const std::shared_ptr<CancellationToken>& cancel);

} // namespace corvela
