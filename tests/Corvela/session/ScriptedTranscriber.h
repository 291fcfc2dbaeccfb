#pragma once

#include "recognition/Transcriber.h"

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace corvela::test {

// A recognizer at the platform edge that plays the events a test hands it: play() yields
// them into its stream; stop() finishes the stream. It recognizes clips apart from the stream
// with the answers the test queued, one per clip, and reports the speed the test set.
class ScriptedTranscriber final : public Transcriber {
public:
    std::shared_ptr<TranscriptEventStream> events() const override { return stream_; }

    QCoro::Task<std::expected<void, TranscriberError>> start(QString, QStringList) override {
        co_return std::expected<void, TranscriberError>();
    }
    void feed(const std::shared_ptr<const PcmBuffer>&, std::span<const float>) override {}
    QCoro::Task<> stop() override {
        stream_->finish();
        co_return;
    }

    QCoro::Task<std::optional<QString>> transcribe(std::vector<float> samples) override {
        clips.push_back(samples.size());
        std::optional<QString> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }
    std::optional<double> realTimeFactor() const override { return factor; }

    void play(const std::vector<TranscriptEvent>& events) {
        for (const auto& event : events) {
            stream_->yield(event);
        }
    }

    std::optional<double> factor;
    std::deque<std::optional<QString>> answers;
    // The length of every clip asked for, in samples.
    std::vector<std::size_t> clips;

private:
    std::shared_ptr<TranscriptEventStream> stream_ = std::make_shared<TranscriptEventStream>();
};

} // namespace corvela::test
