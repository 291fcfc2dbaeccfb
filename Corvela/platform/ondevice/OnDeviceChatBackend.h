#pragma once

#include "async/AsyncGate.h"
#include "platform/ondevice/OnDeviceModel.h"
#include "runtime/ChatBackend.h"
#include "runtime/Clock.h"
#include "runtime/LogSink.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace corvela {

// The on-device model as the core's fallback chat backend. Requests arrive on the core's
// threads; each one first checks that the model can answer and that the texts fit (neither
// takes the gate), then waits in the process's gate of two (priority 0 ahead of the rest),
// generates in a session of its own on the blocking pool, retries a busy model twice (after
// 0.4 s and 0.8 s on the clock, keeping its slot) and releases the gate exactly once.
// Every outcome goes to `log` with the tag "[fm] "; the texts never do.
//
// The backend keeps shared references to the model, the gate and the clock, and a copy of
// the log, so requests still running when it is dropped finish normally. Any thread.
class OnDeviceChatBackend final : public pelnor::ChatBackend {
public:
    static constexpr std::size_t kMaxCharacters = 5000;
    static constexpr std::size_t kMaxAnswerTokens = 2000;

    struct Availability {
        bool ok = false;
        QString reason; // bilingual; empty when ok

        bool operator==(const Availability&) const = default;
    };

    OnDeviceChatBackend(std::shared_ptr<OnDeviceModel> model, std::shared_ptr<AsyncGate> gate,
                        std::shared_ptr<pelnor::Clock> clock, pelnor::LogSink log);

    // The one gate of the process, two requests at a time.
    static std::shared_ptr<AsyncGate> sharedGate();

    pelnor::Future<std::string, pelnor::BackendError> chat(std::string system, std::string user,
                                                           std::uint8_t priority) override;
    std::string name() override;

    // Whether the model can answer now, with the reason when it cannot.
    static Availability availability(OnDeviceModel& model);
    // Whether an on-device model is installed at all; decides whether the catalog offers it.
    static bool deviceEligible(OnDeviceModel& model);

    static pelnor::BackendError mapError(const OnDeviceError& error);
    // A short name of the request's purpose for the log, from its system prompt.
    static std::string taskKind(const std::string& system);

    // Successful answers since the performance line last read and reset it.
    static inline std::atomic<std::int64_t> callCount{0};

private:
    std::shared_ptr<OnDeviceModel> model_;
    std::shared_ptr<AsyncGate> gate_;
    std::shared_ptr<pelnor::Clock> clock_;
    pelnor::LogSink log_;
};

} // namespace corvela
