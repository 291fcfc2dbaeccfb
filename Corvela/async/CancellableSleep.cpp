/*
 * Races a clock timer against the token's cancel callback over one shared promise, whose first
 * result stands.
 */
#include "async/CancellableSleep.h"

namespace corvela {

pelnor::Future<bool> cancellableSleep(pelnor::Clock& clock, std::chrono::nanoseconds delay,
                                      const std::shared_ptr<CancellationToken>& cancel) {
    pelnor::Promise<bool> woke;
    // Whichever comes first sets the result; the promise ignores the later one.
    if (!cancel) {
        clock.sleep(delay).then([woke](const auto&) { woke.set(true); });
        return woke.future();
    }
    const auto registration = cancel->onCancel([woke] { woke.set(false); });
    // Held weakly, so that a long sleep does not keep the token alive; if the token still exists
    // afterwards, the callback is taken off it.
    std::weak_ptr<CancellationToken> token = cancel;
    clock.sleep(delay).then([woke, token, registration](const auto&) {
        woke.set(true);
        if (auto held = token.lock()) {
            held->removeOnCancel(registration);
        }
    });
    return woke.future();
}

} // namespace corvela
