/*
 * Implements a tree of cancellations in which cancelling a parent runs callbacks that cancel its
 * children, plus a per-thread current cancellation that Scope swaps in and restores. State and
 * callbacks are guarded by each object's own mutex, and callbacks run with that mutex released. A
 * Registration ties a callback to its owner through a weak pointer and an id, where id 0 means
 * nothing is registered.
 */
#include "hub/common/Cancellation.h"

#include "hub/common/CancellationError.h"

#include <condition_variable>
#include <vector>

namespace pelnor::speech {

namespace {

thread_local std::shared_ptr<Cancellation> currentOfThread;

} // namespace

std::shared_ptr<Cancellation> Cancellation::make(const std::shared_ptr<Cancellation>& parent) {
    std::shared_ptr<Cancellation> child(new Cancellation());
    if (parent) {
        // The parent holds only a weak pointer to the child, so it does not prolong the child's
        // life. If the parent is already cancelled, onCancel() runs this callback at once and the
        // child is returned cancelled.
        std::weak_ptr<Cancellation> weak = child;
        child->parentLink_ = parent->onCancel([weak] {
            if (auto c = weak.lock()) {
                c->cancel();
            }
        });
    }
    return child;
}

std::shared_ptr<Cancellation> Cancellation::current() {
    if (currentOfThread) {
        return currentOfThread;
    }
    static const std::shared_ptr<Cancellation> never = make();
    return never;
}

// The replaced value is kept for the destructor, so scopes must end on the thread that made them
// and in reverse order.
Cancellation::Scope::Scope(std::shared_ptr<Cancellation> cancellation)
    : previous_(std::exchange(currentOfThread, std::move(cancellation))) {}

Cancellation::Scope::~Scope() {
    currentOfThread = std::move(previous_);
}

Cancellation::Registration::Registration(Registration&& other) noexcept
    : owner_(std::move(other.owner_)), id_(std::exchange(other.id_, 0)) {}

Cancellation::Registration& Cancellation::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        if (auto owner = owner_.lock(); owner && id_ != 0) {
            owner->unregister(id_);
        }
        owner_ = std::move(other.owner_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

Cancellation::Registration::~Registration() {
    if (auto owner = owner_.lock(); owner && id_ != 0) {
        owner->unregister(id_);
    }
}

Cancellation::~Cancellation() = default;

void Cancellation::cancel() {
    std::map<std::uint64_t, std::function<void()>> callbacks;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) {
            return;
        }
        cancelled_ = true;
        // Taking the callbacks out under the lock makes each run at most once. From here on,
        // destroying a Registration no longer stops its callback, so a callback has to own what it
        // touches, as sleep() does with its shared Wait.
        callbacks.swap(callbacks_);
    }
    for (auto& [id, callback] : callbacks) {
        callback();
    }
}

bool Cancellation::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void Cancellation::checkCancellation() const {
    if (isCancelled()) {
        throw CancellationError();
    }
}

Cancellation::Registration Cancellation::onCancel(std::function<void()> callback) {
    std::unique_lock lock(mutex_);
    if (cancelled_) {
        // Unlocked first because the callback may query this object, and the mutex is not
        // recursive.
        lock.unlock();
        callback();
        return {};
    }
    std::uint64_t id = nextId_++;
    callbacks_.emplace(id, std::move(callback));
    // A cancellation is always owned by a shared_ptr (make() is the only way to build one).
    return Registration(weak_from_this(), id);
}

void Cancellation::unregister(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    callbacks_.erase(id);
}

void Cancellation::sleep(Clock& clock, std::chrono::nanoseconds delay) {
    struct Wait {
        std::mutex mutex;
        std::condition_variable wake;
        bool done = false;
    };
    // Shared ownership is needed because the clock's continuation may run after a cancelled sleep
    // has already returned and its locals are gone.
    auto wait = std::make_shared<Wait>();
    auto finish = [wait] {
        std::lock_guard lock(wait->mutex);
        wait->done = true;
        wait->wake.notify_all();
    };
    auto cancellation = current();
    auto registration = cancellation->onCancel(finish);
    clock.sleep(delay).then([finish](const auto&) { finish(); });
    {
        std::unique_lock lock(wait->mutex);
        wait->wake.wait(lock, [&] { return wait->done; });
    }
    // The wake does not tell which side finished, so the flag decides: if the delay ended and a
    // cancellation also arrived, this throws.
    cancellation->checkCancellation();
}

} // namespace pelnor::speech
