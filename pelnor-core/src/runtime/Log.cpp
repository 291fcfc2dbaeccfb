/*
 * Keeps one process-wide logger that is written once and then read without a lock.
 * install_logger() claims the slot, builds the logger, publishes it through `slot` and only then
 * raises `maxLevel`, which log_enabled() reads.
 */
#include "runtime/Log.h"

#include "runtime/SinkLogger.h"

#include <atomic>
#include <optional>
#include <thread>

namespace pelnor {

namespace {

enum SlotState : int { kEmpty, kInstalling, kSet };

std::atomic<int> slot{kEmpty};
// 0 lets nothing through: the level before any logger is installed.
std::atomic<int> maxLevel{0};
std::optional<SinkLogger> logger; // written once, under the kInstalling claim

} // namespace

void install_logger(LogSink sink) {
    int expected = kEmpty;
    if (!slot.compare_exchange_strong(expected, kInstalling, std::memory_order_acquire)) {
        // The loser of the claim waits until the winner's logger is in place.
        while (slot.load(std::memory_order_acquire) == kInstalling) {
            std::this_thread::yield();
        }
        return;
    }
    logger.emplace(std::move(sink));
    // Pairs with the acquire load in log_line(), which thereby sees the logger fully built.
    slot.store(kSet, std::memory_order_release);
    maxLevel.store(static_cast<int>(LogLevel::Info), std::memory_order_relaxed);
}

bool log_enabled(LogLevel level) {
    return static_cast<int>(level) <= maxLevel.load(std::memory_order_relaxed);
}

void log_line(LogLevel level, std::string_view message) {
    if (slot.load(std::memory_order_acquire) == kSet) {
        logger->log(level, message);
    }
}

} // namespace pelnor
