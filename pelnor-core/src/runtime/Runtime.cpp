#include "runtime/Runtime.h"

#include "runtime/BlockingPool.h"
#include "runtime/ThreadName.h"

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>

#include <thread>

namespace pelnor {

namespace {
constexpr const char* kThreadName = "pelnor-core";
// The same limits as a common async runtime's defaults: enough that blocking work never
// queues behind itself, and idle threads go after ten seconds.
constexpr std::size_t kMaxBlockingThreads = 512;
constexpr std::chrono::seconds kBlockingKeepAlive{10};
} // namespace

Runtime::Runtime()
    : blocking_(
          std::make_shared<BlockingPool>(kThreadName, kMaxBlockingThreads, kBlockingKeepAlive)) {
    for (std::size_t i = 0; i < kWorkerCount; ++i) {
        std::thread([this] {
            set_thread_name(kThreadName);
            auto guard = asio::make_work_guard(io_);
            io_.run();
        }).detach();
    }
}

void Runtime::post(std::function<void()> job) {
    asio::post(io_, std::move(job));
}

void Runtime::post_blocking(std::function<void()> job) {
    blocking_->post(std::move(job));
}

bool Runtime::blocking_busy() const {
    return blocking_->busy();
}

Runtime& runtime() {
    // Never destroyed: tasks and detached workers may still run while the process exits.
    static Runtime* const shared = new Runtime();
    return *shared;
}

namespace detail {

void resume_on_runtime(std::coroutine_handle<> handle) {
    runtime().post([handle] { handle.resume(); });
}

std::string task_failure_text(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return std::format("task failed: {}", e.what());
    } catch (...) {
        return "task failed: unknown failure";
    }
}

} // namespace detail

} // namespace pelnor
