#pragma once

#include "runtime/Clock.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

namespace corvela {

// The controller's view of the language-model service that caption correction and the
// translation queue depend on: a 30 s back-off after the service was found unreachable
// (announced once until it answers again), and the requests it refused, with one notice when
// more than four fall within two minutes. The members give the texts to log and show; the
// caller does both.
//
// Times are the monotonic time of `clock`, so setting the wall clock moves no back-off and a
// test runs a 30-minute pattern at once. Main thread only.
class AiServiceState {
public:
    using Time = std::chrono::steady_clock::time_point;

    static constexpr std::chrono::seconds kBackOff{30};
    static constexpr std::chrono::seconds kRefusalWindow{120};
    static constexpr int kRefusalsForNotice = 5;
    static constexpr std::uint64_t kMaxTimesPerCheck = 50;

    // What one refusal check found worth saying.
    struct RefusalNotice {
        QString warning; // "[translate] the API declined ..." (log, warning level)
        QString notice;  // the bilingual status line (log, information level)
    };

    explicit AiServiceState(std::shared_ptr<pelnor::Clock> clock);

    // The service could not be reached: no request before now + 30 s. Gives the line to
    // announce when the service was not already failing.
    std::optional<QString> backOff(const QString& error, const QString& tag);
    // Whether requests wait out a back-off now.
    bool backingOff() const;
    Time backOffUntil() const { return backOffUntil_; }
    bool failing() const { return failing_; }
    // A request went through again.
    void recovered() { failing_ = false; }

    // The client's count of refused requests after a request; the notice when this brings
    // more than four refusals into the last two minutes for the first time this session. A
    // count below the last one seen is a new client: it is followed down, nothing else.
    std::optional<RefusalNotice> noteRefusals(std::uint64_t clientCount);
    std::size_t refusalTimesInWindow() const { return refusalTimes_.size(); }

    // The next per-line refusal or on-device-model notice may not appear before this time.
    Time refusalNoticeAfter() const { return refusalNoticeAfter_; }
    void setRefusalNoticeAfter(Time time) { refusalNoticeAfter_ = time; }

    // A new session: the refusal window empties and the notice may come again.
    void resetSession();

private:
    std::shared_ptr<pelnor::Clock> clock_;
    Time backOffUntil_ = Time::min();
    bool failing_ = false;
    Time refusalNoticeAfter_ = Time::min();
    std::uint64_t refusalsSeen_ = 0;
    std::deque<Time> refusalTimes_;
    bool saidRefuses_ = false;
};

} // namespace corvela
