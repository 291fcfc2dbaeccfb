/*
 * Holds the process-wide offline flag, HTTP session and clock, each usable from any thread.
 */
#include "hub/http/ModelHub.h"

#include "hub/http/HubSession.h"

#include <atomic>
#include <mutex>

namespace pelnor::speech::ModelHub {

namespace {

std::atomic<bool> offline{false};

struct ClockSlot {
    std::mutex mutex;
    std::shared_ptr<Clock> clock;
};

ClockSlot& clockSlot() {
    // Never deleted, so the slot stays usable while other static objects are being destroyed.
    static ClockSlot* const slot = new ClockSlot();
    return *slot;
}

} // namespace

bool offlineMode() {
    return offline.load();
}

void setOfflineMode(bool value) {
    offline.store(value);
}

std::shared_ptr<HubSession> session() {
    static const std::shared_ptr<HubSession> shared = std::make_shared<HubSession>();
    return shared;
}

std::shared_ptr<Clock> clock() {
    auto& slot = clockSlot();
    std::lock_guard lock(slot.mutex);
    // Returns a shared owner, so a clock in use survives a later setClock; a null one brings the
    // system clock back.
    return slot.clock ? slot.clock : system_clock();
}

void setClock(std::shared_ptr<Clock> value) {
    auto& slot = clockSlot();
    std::lock_guard lock(slot.mutex);
    slot.clock = std::move(value);
}

} // namespace pelnor::speech::ModelHub
