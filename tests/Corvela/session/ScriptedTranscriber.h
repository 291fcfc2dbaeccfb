#pragma once

#include "recognition/Transcriber.h"

#include <memory>
#include <vector>

namespace corvela::test {

// A recognizer at the platform edge that plays the events a test hands it: play() yields
// them into its stream; stop() finishes the stream.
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

    void play(const std::vector<TranscriptEvent>& events) {
        for (const auto& event : events) {
            stream_->yield(event);
        }
    }

private:
    std::shared_ptr<TranscriptEventStream> stream_ = std::make_shared<TranscriptEventStream>();
};

} // namespace corvela::test
