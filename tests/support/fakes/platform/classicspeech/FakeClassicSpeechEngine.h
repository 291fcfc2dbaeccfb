#pragma once

#include "platform/classicspeech/ClassicSpeechEngine.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace corvela {

// A classic recognizer driven by the test: every started task is recorded with its options
// and handler, the test delivers results through deliver() and waits for tasks with
// waitForTasks(). Any thread.
class FakeClassicSpeechEngine final : public ClassicSpeechEngine {
public:
    class Task final : public ClassicSpeechTask {
    public:
        void append(const PcmBuffer& buffer) override;
        void endAudio() override;
        void cancel() override;
        int state() const override { return 1; }
        bool isFinishing() const override;
        double backlogSeconds() const override;
        // The seconds of audio it says are not yet decoded (0 unless set).
        void setBacklog(double seconds);

        std::size_t appendedFrames() const;
        bool audioEnded() const;
        bool cancelled() const;

        ClassicSpeechRecognizer::Options options;
        ClassicSpeechRecognizer::Handler handler;
        // Runs inside endAudio(), on the caller's thread: lets a test act at that moment.
        std::function<void()> onEndAudio;

    private:
        mutable std::mutex mutex_;
        std::size_t frames_ = 0;
        bool ended_ = false;
        bool cancelled_ = false;
        double backlog_ = 0;
    };

    class Recognizer final : public ClassicSpeechRecognizer {
    public:
        explicit Recognizer(FakeClassicSpeechEngine& engine) : engine_(engine) {}
        bool supportsOnDeviceRecognition() const override;
        bool isAvailable() const override;
        std::shared_ptr<ClassicSpeechTask> startTask(Options options, Handler handler) override;

    private:
        FakeClassicSpeechEngine& engine_;
    };

    std::shared_ptr<ClassicSpeechRecognizer> makeRecognizer(const QString& locale) override;
    QCoro::Task<bool> requestAuthorization() override;

    // The tasks started so far, oldest first.
    std::vector<std::shared_ptr<Task>> tasks() const;
    // Blocks until at least `count` tasks were started; false after 10 s.
    bool waitForTasks(std::size_t count) const;
    // Calls the handler of task `index` as the recognizer would.
    void deliver(std::size_t index, std::optional<ClassicSpeechRecognizer::Result> result,
                 std::optional<QString> error = std::nullopt);

    QStringList supportedLocales{"en-US"};
    bool authorized = true;
    bool onDeviceSupported = true;
    bool available = false;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable started_;
    std::vector<std::shared_ptr<Task>> tasks_;
    std::vector<std::shared_ptr<Recognizer>> recognizers_;
};

} // namespace corvela
