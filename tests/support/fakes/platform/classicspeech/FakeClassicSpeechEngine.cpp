/*
 * Stands in for a speech recognizer whose results come from the test. A recognizer refers back to
 * its engine, so startTask() can record each new task there, and deliver() later calls the handler
 * kept in that task. The engine's mutex guards the lists of tasks and recognizers, while each task
 * locks its own counters and flags. The engine must outlive its recognizers, and its public
 * settings are read without a lock.
 */
#include "platform/classicspeech/FakeClassicSpeechEngine.h"

#include <chrono>

namespace corvela {

void FakeClassicSpeechEngine::Task::append(const PcmBuffer& buffer) {
    std::lock_guard guard(mutex_);
    frames_ += buffer.frames();
}

void FakeClassicSpeechEngine::Task::endAudio() {
    {
        std::lock_guard guard(mutex_);
        ended_ = true;
    }
    // Called after the lock is released, so the callback can ask this task for its state without
    // deadlocking, and it already sees the audio as ended.
    if (onEndAudio) {
        onEndAudio();
    }
}

void FakeClassicSpeechEngine::Task::cancel() {
    std::lock_guard guard(mutex_);
    cancelled_ = true;
}

bool FakeClassicSpeechEngine::Task::isFinishing() const {
    // Takes no lock here: audioEnded() locks the same non-recursive mutex.
    return audioEnded();
}

double FakeClassicSpeechEngine::Task::backlogSeconds() const {
    std::lock_guard guard(mutex_);
    return backlog_;
}

void FakeClassicSpeechEngine::Task::setBacklog(double seconds) {
    std::lock_guard guard(mutex_);
    backlog_ = seconds;
}

std::size_t FakeClassicSpeechEngine::Task::appendedFrames() const {
    std::lock_guard guard(mutex_);
    return frames_;
}

bool FakeClassicSpeechEngine::Task::audioEnded() const {
    std::lock_guard guard(mutex_);
    return ended_;
}

bool FakeClassicSpeechEngine::Task::cancelled() const {
    std::lock_guard guard(mutex_);
    return cancelled_;
}

bool FakeClassicSpeechEngine::Recognizer::supportsOnDeviceRecognition() const {
    return engine_.onDeviceSupported;
}

bool FakeClassicSpeechEngine::Recognizer::isAvailable() const {
    return engine_.available;
}

std::shared_ptr<ClassicSpeechTask> FakeClassicSpeechEngine::Recognizer::startTask(Options options,
                                                                                  Handler handler) {
    auto task = std::make_shared<Task>();
    // Options and handler are set before the task joins the list, so a thread woken by
    // waitForTasks() finds them complete.
    task->options = std::move(options);
    task->handler = std::move(handler);
    {
        std::lock_guard guard(engine_.mutex_);
        engine_.tasks_.push_back(task);
    }
    engine_.started_.notify_all();
    return task;
}

std::shared_ptr<ClassicSpeechRecognizer>
FakeClassicSpeechEngine::makeRecognizer(const QString& locale) {
    // The match is exact: with the default list "en-US" gets a recognizer, "en_US" gets null.
    if (!supportedLocales.contains(locale)) {
        return nullptr;
    }
    auto recognizer = std::make_shared<Recognizer>(*this);
    std::lock_guard guard(mutex_);
    recognizers_.push_back(recognizer);
    return recognizer;
}

QCoro::Task<bool> FakeClassicSpeechEngine::requestAuthorization() {
    co_return authorized;
}

std::vector<std::shared_ptr<FakeClassicSpeechEngine::Task>> FakeClassicSpeechEngine::tasks() const {
    std::lock_guard guard(mutex_);
    return tasks_;
}

bool FakeClassicSpeechEngine::waitForTasks(std::size_t count) const {
    std::unique_lock guard(mutex_);
    // The count is checked before waiting, so tasks started earlier are not missed.
    return started_.wait_for(guard, std::chrono::seconds(10),
                             [&] { return tasks_.size() >= count; });
}

void FakeClassicSpeechEngine::deliver(std::size_t index,
                                      std::optional<ClassicSpeechRecognizer::Result> result,
                                      std::optional<QString> error) {
    // tasks() returns a copy, so the handler runs on the caller's thread without the engine's lock
    // and may start another task. An index past the end throws std::out_of_range.
    const auto task = tasks().at(index);
    task->handler(std::move(result), std::move(error));
}

} // namespace corvela
