#pragma once

#include "runtime/Log.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace pelnor::test {

// The core's log lines of this test program. The logger can be installed once per process,
// so the first use installs it and every test reads from the same sink; clear() at a test's
// start gives it a clean page.
class LogCapture final : public LogSink {
public:
    static LogCapture& get() {
        static const std::shared_ptr<LogCapture> capture = [] {
            auto sink = std::make_shared<LogCapture>();
            install_logger(sink);
            return sink;
        }();
        return *capture;
    }

    void log(const std::string& level, const std::string& message) override {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(level, message);
    }

    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

    std::vector<std::pair<std::string, std::string>> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    // How many lines of `level` are exactly `message`.
    std::size_t count(const std::string& level, const std::string& message) {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::ranges::count(lines_, std::pair(level, message)));
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> lines_;
};

} // namespace pelnor::test
