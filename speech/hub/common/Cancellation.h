#pragma once

#include "runtime/Clock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace pelnor::speech {

// Cooperative cancellation of the speech package's long operations (downloads, retries,
// loads). A cancellation may have a parent whose cancellation reaches it. Each thread has a
// current cancellation, set by Scope while a task runs; operations deep inside a task consult
// it, so a cancelled caller stops its transfers, waits and child tasks. Safe from any thread.
class Cancellation : public std::enable_shared_from_this<Cancellation> {
public:
    // A new cancellation that is also cancelled when `parent` is.
    static std::shared_ptr<Cancellation> make(const std::shared_ptr<Cancellation>& parent = {});

    // The current cancellation of this thread; one that is never cancelled by default.
    static std::shared_ptr<Cancellation> current();

    // Makes a cancellation the current one of this thread while it lives.
    class Scope {
    public:
        explicit Scope(std::shared_ptr<Cancellation> cancellation);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::shared_ptr<Cancellation> previous_;
    };

    // Unregisters its callback when it goes.
    class Registration {
    public:
        Registration() = default;
        Registration(std::weak_ptr<Cancellation> owner, std::uint64_t id)
            : owner_(std::move(owner)), id_(id) {}
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        ~Registration();

    private:
        std::weak_ptr<Cancellation> owner_;
        std::uint64_t id_ = 0;
    };

    ~Cancellation();

    // Cancels this and every child; callbacks run on this thread, once.
    void cancel();
    bool isCancelled() const;
    // Throws CancellationError when cancelled.
    void checkCancellation() const;

    // Runs `callback` once when cancelled (at once when already cancelled). The callback must
    // be quick and must not register or unregister on the same cancellation.
    [[nodiscard]] Registration onCancel(std::function<void()> callback);

    // Waits `delay` on `clock`; throws CancellationError when the current cancellation of the
    // thread comes first.
    static void sleep(Clock& clock, std::chrono::nanoseconds delay);

private:
    Cancellation() = default;
    void unregister(std::uint64_t id);

    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, std::function<void()>> callbacks_;
    Registration parentLink_;
};

} // namespace pelnor::speech
