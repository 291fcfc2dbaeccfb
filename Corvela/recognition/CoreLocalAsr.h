/*
 * Forwards each port call unchanged to an owned pelnor::LocalAsr, adding no locking, buffering or
 * error handling of its own, so blocking and thread rules are those of the wrapped object.
 */
#pragma once

#include "asr/LocalAsr.h"
#include "recognition/LocalAsrPort.h"

#include <memory>

namespace corvela {

// The core's local recognizer behind LocalAsrPort.
class CoreLocalAsr final : public LocalAsrPort {
public:
    // Takes sole ownership; the pointer must not be null, because every forwarding method
    // dereferences it without a check.
    explicit CoreLocalAsr(std::unique_ptr<pelnor::LocalAsr> asr) : asr_(std::move(asr)) {}

    pelnor::CoreResult<void> start() override { return asr_->start(); }
    void push(std::vector<float> samples) override { asr_->push(std::move(samples)); }
    void stop() override { asr_->stop(); }
    pelnor::CoreResult<std::string> transcribeNow(std::vector<float> samples) override {
        return asr_->transcribe_now(std::move(samples));
    }
    std::vector<pelnor::AsrEvent> poll() override { return asr_->poll(); }
    void setHeld(bool held) override { asr_->set_held(held); }
    void setContext(std::string context) override { asr_->set_context(std::move(context)); }

private:
    std::unique_ptr<pelnor::LocalAsr> asr_;
};

} // namespace corvela
