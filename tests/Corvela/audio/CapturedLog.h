#pragma once

#include "LogLetter.h"
#include "runtime/LogSink.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace corvela::test {

// Collects log lines from any thread, each as the application log's level letter ("W" for
// errors and warnings, "I" otherwise), a blank and the line.
class CapturedLog {
public:
    pelnor::LogSink function() {
        return [lines = lines_](pelnor::LogLevel level, std::string_view line) {
            const bool warning =
                level == pelnor::LogLevel::Error || level == pelnor::LogLevel::Warn;
            std::lock_guard lock(lines->mutex);
            lines->all.push_back((warning ? "W " : "I ") + std::string(line));
            lines->changed.notify_all();
        };
    }

    std::vector<std::string> all() const {
        std::lock_guard lock(lines_->mutex);
        return lines_->all;
    }

    // The lines that contain `part`.
    std::vector<std::string> matching(const std::string& part) const {
        std::vector<std::string> found;
        for (const auto& line : all()) {
            if (line.find(part) != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }

    // Waits until `count` lines contain `part`; false after a generous time-out.
    bool waitFor(const std::string& part, std::size_t count = 1) const {
        std::unique_lock lock(lines_->mutex);
        return lines_->changed.wait_for(lock, std::chrono::seconds(20), [&] {
            return std::ranges::count_if(lines_->all, [&](const std::string& line) {
                       return line.find(part) != std::string::npos;
                   }) >= static_cast<std::ptrdiff_t>(count);
        });
    }

    void clear() {
        std::lock_guard lock(lines_->mutex);
        lines_->all.clear();
    }

private:
    struct Lines {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> all;
    };
    std::shared_ptr<Lines> lines_ = std::make_shared<Lines>();
};

} // namespace corvela::test
