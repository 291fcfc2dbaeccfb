/*
 * Wraps a pthread in a movable handle with one owner. spawn hands the name and body to the new
 * thread in a heap record, which run takes over and frees; joinable_ tells whether the handle
 * still has a thread to join or detach, so moves and join clear it.
 */
#include "asr/AsrThread.h"

#include "runtime/ThreadName.h"

#include <cstring>
#include <format>
#include <utility>

namespace pelnor {

namespace {

struct Start {
    std::string name;
    std::function<void()> body;
};

void* run(void* argument) {
    std::unique_ptr<Start> start(static_cast<Start*>(argument));
    set_thread_name(start->name);
    start->body();
    return nullptr;
}

} // namespace

AsrThread::AsrThread(AsrThread&& other) noexcept
    : thread_(other.thread_), joinable_(std::exchange(other.joinable_, false)) {}

AsrThread& AsrThread::operator=(AsrThread&& other) noexcept {
    if (this != &other) {
        // The thread held so far is detached, not waited for: it runs on without a handle.
        if (joinable_) {
            pthread_detach(thread_);
        }
        thread_ = other.thread_;
        joinable_ = std::exchange(other.joinable_, false);
    }
    return *this;
}

AsrThread::~AsrThread() {
    if (joinable_) {
        pthread_detach(thread_);
    }
}

CoreResult<AsrThread> AsrThread::spawn(std::string name, std::size_t stackBytes,
                                       std::function<void()> body) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    auto start = std::make_unique<Start>(Start{std::move(name), std::move(body)});
    pthread_t thread{};
    // The new thread may free the record before this call returns, so nothing below reads it after
    // success. On failure start still owns it.
    int error = pthread_create(&thread, &attributes, run, start.get());
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        return std::unexpected(
            CoreError::internal(std::format("thread spawn failed: {}", std::strerror(error))));
    }
    // The thread owns its start record now.
    static_cast<void>(start.release());
    return AsrThread(thread);
}

bool AsrThread::is_current() const {
    return joinable_ && pthread_equal(thread_, pthread_self()) != 0;
}

void AsrThread::join() {
    if (joinable_) {
        pthread_join(thread_, nullptr);
        joinable_ = false;
    }
}

} // namespace pelnor
