#include "runtime/Log.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace pelnor {
namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

// The installed logger outlives the test, so the lines it writes to are shared with it.
class RecordingSink {
public:
    LogSink sink() {
        return [state = state_](LogLevel level, std::string_view line) {
            std::lock_guard lock(state->mutex);
            state->lines.emplace_back(std::string(logLevelName(level)), std::string(line));
        };
    }
    Lines lines() const {
        std::lock_guard lock(state_->mutex);
        return state_->lines;
    }

private:
    struct State {
        std::mutex mutex;
        Lines lines;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// One process, one logger: the whole life of the slot in order.
TEST(Logger, FirstInstallWinsAndOnlyErrorWarnInfoPass) {
    // Before any install, logging is harmless and nothing is formatted.
    EXPECT_FALSE(log_enabled(LogLevel::Error));
    log_warn("[llm] nobody hears this {}", 1);

    RecordingSink first;
    RecordingSink second;
    std::thread racer([&] { install_logger(first.sink()); });
    racer.join();
    install_logger(second.sink());

    EXPECT_TRUE(log_enabled(LogLevel::Info));
    EXPECT_FALSE(log_enabled(LogLevel::Debug));
    log_debug("[kb] dropped");
    log_warn("[llm] primary failed ({}), using fallback {}", "boom", "On-device");
    log_info("[kb] {} files", 3);
    log_error("[asr] model reload failed");
    log_line(LogLevel::Trace, "[asr] never");
    std::thread([] { log_info("[embed] from another thread"); }).join();

    EXPECT_EQ(first.lines(),
              (Lines{{"WARN", "[llm] primary failed (boom), using fallback On-device"},
                     {"INFO", "[kb] 3 files"},
                     {"ERROR", "[asr] model reload failed"},
                     {"INFO", "[embed] from another thread"}}));
    EXPECT_TRUE(second.lines().empty());
}

} // namespace
} // namespace pelnor
