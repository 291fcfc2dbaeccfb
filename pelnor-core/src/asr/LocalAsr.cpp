/*
 * Starts and stops the worker thread and sends it commands over a channel; results come back
 * through the shared event list that poll() drains. The object and its worker also share the
 * ready, held and running flags. Audio, flushes and context changes are sent without waiting for
 * the worker, while transcribe_now() sends a reply object with its samples and blocks on the
 * matching future. The command sender, the context and the thread handle have a mutex each, and no
 * method here holds two of them at once.
 */
#include "asr/LocalAsr.h"

#include "asr/AsrWorker.h"
#include "asr/LlamaAsrEngine.h"
#include "asr/TranscribeReply.h"
#include "runtime/Log.h"

#include <condition_variable>
#include <filesystem>
#include <format>

namespace pelnor {

namespace {

bool entry_exists(const std::string& path) {
    std::error_code error;
    // With the error_code overload a path that cannot be examined counts as missing instead of
    // throwing.
    return std::filesystem::exists(std::filesystem::path(path), error);
}

// Waits until either future is done.
void wait_either(const TranscribeReply::Answer& answer, const Future<void>& deadline) {
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    // Shared with both callbacks because the later one may still run after this function has
    // returned, for example the deadline's after a quick answer.
    auto gate = std::make_shared<Gate>();
    auto open = [gate](const auto&) {
        {
            std::lock_guard lock(gate->mutex);
            gate->open = true;
        }
        gate->opened.notify_all();
    };
    answer.then(open);
    deadline.then(open);
    std::unique_lock lock(gate->mutex);
    // A callback may have run before this wait begins; the flag, set under the mutex, then lets it
    // return at once.
    gate->opened.wait(lock, [&] { return gate->open; });
}

} // namespace

LocalAsr::LocalAsr(LocalAsrConfig config)
    : LocalAsr(std::move(config), LlamaAsrEngine::load, system_clock()) {}

LocalAsr::LocalAsr(LocalAsrConfig config, AsrEngineLoader loader, std::shared_ptr<Clock> clock)
    : config_(std::move(config)), loader_(std::move(loader)), clock_(std::move(clock)),
      context_(config_.context) {}

// The sender goes with the object, which closes the channel; the thread handle detaches.
LocalAsr::~LocalAsr() = default;

CoreResult<void> LocalAsr::start() {
    if (!entry_exists(config_.modelPath)) {
        return std::unexpected(
            CoreError::unavailable(std::format("model not found: {}", config_.modelPath)));
    }
    if (!entry_exists(config_.mmprojPath)) {
        return std::unexpected(
            CoreError::unavailable(std::format("mmproj not found: {}", config_.mmprojPath)));
    }
    // Of several simultaneous calls only one sees false here and goes on to launch. The file
    // checks come first, so their failures have no flag to undo.
    if (running_->exchange(true)) {
        return {};
    }
    auto [sender, receiver] = AsrChannel::make();
    {
        std::lock_guard lock(commandsMutex_);
        commands_.emplace(std::move(sender));
    }
    LocalAsrConfig copy = config_;
    {
        std::lock_guard lock(contextMutex_);
        copy.context = context_;
    }
    AsrWorker::Shared shared{events_, ready_, held_, running_};
    auto thread = AsrThread::spawn(
        "pelnor-asr", kWorkerStackBytes,
        [receiver = std::make_shared<AsrChannel::Receiver>(std::move(receiver)),
         copy = std::move(copy), shared, loader = loader_, clock = clock_]() mutable {
            AsrWorker::run(std::move(*receiver), std::move(copy), std::move(shared),
                           std::move(loader), std::move(clock));
        });
    if (!thread) {
        // No worker exists to clear the flag or to read the channel, so start() can try again.
        {
            std::lock_guard lock(commandsMutex_);
            commands_.reset();
        }
        // Cleared after the sender is gone: once the flag is false another start() may install its
        // own sender, which a later reset would destroy.
        running_->store(false, std::memory_order_release);
        return std::unexpected(thread.error());
    }
    std::lock_guard lock(workerMutex_);
    // A handle left by a worker that ended without stop() is dropped here, not joined.
    worker_.reset();
    worker_.emplace(std::move(*thread));
    return {};
}

void LocalAsr::push(std::vector<float> samples) {
    if (!ready_->load(std::memory_order_acquire)) {
        return;
    }
    std::lock_guard lock(commandsMutex_);
    if (commands_) {
        static_cast<void>(commands_->send({AsrCommand::Samples{std::move(samples)}}));
    }
}

void LocalAsr::flush() {
    std::lock_guard lock(commandsMutex_);
    if (commands_) {
        static_cast<void>(commands_->send({AsrCommand::Flush{}}));
    }
}

void LocalAsr::set_context(std::string context) {
    {
        std::lock_guard lock(contextMutex_);
        // Stored before it is sent, while start() installs its sender before it reads context_. A
        // call that races with start() therefore reaches the worker in the copied configuration,
        // as a command, or both.
        context_ = context;
    }
    std::lock_guard lock(commandsMutex_);
    if (commands_) {
        static_cast<void>(commands_->send({AsrCommand::SetContext{std::move(context)}}));
    }
}

void LocalAsr::set_held(bool held) {
    // No command is sent, since the worker shares this flag. Repeating the current value logs
    // nothing.
    if (held_->exchange(held) == held) {
        return;
    }
    if (held) {
        log_info("[asr] on hold: utterances wait until the app is in front again");
    } else {
        log_info("[asr] hold ended");
    }
}

void LocalAsr::stop() {
    {
        std::optional<AsrChannel::Sender> sender;
        {
            std::lock_guard lock(commandsMutex_);
            // Taking the sender out makes later pushes and flushes do nothing, and a second stop()
            // finds none to send on.
            sender.swap(commands_);
        }
        if (sender) {
            static_cast<void>(sender->send({AsrCommand::Stop{}}));
        }
    }
    std::optional<AsrThread> worker;
    {
        std::lock_guard lock(workerMutex_);
        worker.swap(worker_);
    }
    // The handle was moved out first, so workerMutex_ is free during a long join. A worker that
    // joined itself would wait forever.
    if (worker && !worker->is_current()) {
        worker->join();
    }
}

CoreResult<std::string> LocalAsr::transcribe_now(std::vector<float> samples) {
    TranscribeReply reply;
    auto answer = reply.answer();
    // The wait starts before the request leaves, so that a clock a test drives cannot miss it.
    auto deadline = clock_->sleep(kTranscribeWait);
    {
        std::lock_guard lock(commandsMutex_);
        if (!commands_) {
            return std::unexpected(CoreError::unavailable("asr not running"));
        }
        if (!commands_->send({AsrCommand::TranscribeNow{std::move(samples), std::move(reply)}})) {
            return std::unexpected(CoreError::unavailable("asr worker gone"));
        }
    }
    // commandsMutex_ is already released, so push() and stop() are not blocked for up to 60 s.
    wait_either(answer, deadline);
    if (!answer.ready()) {
        return std::unexpected(CoreError::unavailable("asr worker timed out"));
    }
    auto result = answer.get();
    if (result) {
        return *result;
    }
    // An empty error means the reply was destroyed unanswered, for instance with a command that
    // was never handled; it is reported with the same text as a real timeout.
    if (!result.error()) {
        return std::unexpected(CoreError::unavailable("asr worker timed out"));
    }
    return std::unexpected(CoreError::internal(*result.error()));
}

std::vector<AsrEvent> LocalAsr::poll() {
    return events_->take_all();
}

bool LocalAsr::is_ready() const {
    return ready_->load(std::memory_order_acquire);
}

bool LocalAsr::is_running() const {
    return running_->load(std::memory_order_acquire);
}

} // namespace pelnor
