#include "runtime/Log.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace pelnor {
namespace {

class RecordingSink : public LogSink {
public:
    void log(const std::string& level, const std::string& message) override {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(level, message);
    }
    std::vector<std::pair<std::string, std::string>> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> lines_;
};

using Lines = std::vector<std::pair<std::string, std::string>>;

// One process, one logger: the whole life of the slot in order.
TEST(Logger, FirstInstallWinsAndOnlyErrorWarnInfoPass) {
    // Before any install, logging is harmless and nothing is formatted.
    EXPECT_FALSE(log_enabled(LogLevel::Error));
    log_warn("[llm] nobody hears this {}", 1);

    auto first = std::make_shared<RecordingSink>();
    auto second = std::make_shared<RecordingSink>();
    std::thread racer([&] { install_logger(first); });
    racer.join();
    install_logger(second);

    EXPECT_TRUE(log_enabled(LogLevel::Info));
    EXPECT_FALSE(log_enabled(LogLevel::Debug));
    log_debug("[kb] dropped");
    log_warn("[llm] primary failed ({}), using fallback {}", "boom", "On-device");
    log_info("[kb] {} files", 3);
    log_error("[asr] model reload failed");
    log_line(LogLevel::Trace, "[asr] never");
    std::thread([] { log_info("[embed] from another thread"); }).join();

    EXPECT_EQ(first->lines(),
              (Lines{{"WARN", "[llm] primary failed (boom), using fallback On-device"},
                     {"INFO", "[kb] 3 files"},
                     {"ERROR", "[asr] model reload failed"},
                     {"INFO", "[embed] from another thread"}}));
    EXPECT_TRUE(second->lines().empty());
}

} // namespace
} // namespace pelnor
