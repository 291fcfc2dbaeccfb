#pragma once

#include "runtime/Clock.h"
#include "runtime/LogSink.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvela {

// Finds out where the main thread hangs. Its own thread pings the main thread every 0.3 s;
// when the ping is not answered in time it samples the main thread's stack, samples again
// when the stall passes 5, 30 and 120 s, and logs when the main thread answers again how long
// it stalled and where it was. A watch held up itself (0.9 s for the first check, 1 s for a
// later one) reports nothing for that stall. After 60 reported stalls it stops.
//
// StallWatch::start() runs the one watch of the process: call it on the main thread once
// the application object exists; a second call, or one from another thread, does nothing.
// StallWatch::finish() ends it when the event loop has ended. Instances with their own clock,
// ping and sampler serve tests; run() is their loop and returns after the 60th report.
class StallWatch {
public:
    // Posts `answer` to run on the main thread.
    using Ping = std::function<void(std::function<void()> answer)>;
    // Return addresses of the main thread, innermost first; empty when it cannot be sampled.
    using Sample = std::function<std::vector<std::uintptr_t>()>;
    using Describe = std::function<std::string(const std::vector<std::uintptr_t>&)>;
    // Each reported stall, as a hang report: how long it lasted and where the main thread
    // was. Called on the watch's thread.
    using Report = std::function<void(double seconds, const std::string& where)>;

    static constexpr int kMaxReports = 60;

    StallWatch(std::shared_ptr<pelnor::Clock> clock, Ping ping, Sample sample, Describe describe,
               pelnor::LogSink log, Report report);

    // Starts the process's watch on the thread "stall-watch", logging through `log` and
    // handing each reported stall to `report`.
    static void start(pelnor::LogSink log, Report report);
    // Stops the process's watch, if it was started: the event loop that answers its pings has
    // ended. Returns once a report under way is done, so that nothing the watch writes (a
    // hang's diagnostic file) is still being written when the caller goes on. Any thread.
    static void finish();

    // The loop; returns after the 60th report, or at the next ping once stop() was called.
    void run();
    // No stall is reported after this returns; one being reported is done first.
    void stop();

private:
    double now() const;
    // Sleeps `seconds` on the clock; gives how long it took.
    double sleep(double seconds);
    bool pending();

    std::shared_ptr<pelnor::Clock> clock_;
    Ping ping_;
    Sample sample_;
    Describe describe_;
    pelnor::LogSink log_;
    Report report_;
    std::shared_ptr<std::mutex> lock_ = std::make_shared<std::mutex>();
    std::shared_ptr<bool> pending_ = std::make_shared<bool>(false);
    std::atomic<bool> stopped_ = false;
    // Held while a stall is logged and reported, and by stop().
    std::mutex reporting_;
};

} // namespace corvela
