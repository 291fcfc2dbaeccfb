#pragma once

#include "audio/LogFunction.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvela::test {

// Collects log lines from any thread, each as the level letter, a blank and the line.
class CapturedLog {
public:
    LogFunction function() {
        return [lines = lines_](char level, const std::string& line) {
            std::lock_guard lock(lines->mutex);
            lines->all.push_back(std::string(1, level) + " " + line);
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

    void clear() {
        std::lock_guard lock(lines_->mutex);
        lines_->all.clear();
    }

private:
    struct Lines {
        std::mutex mutex;
        std::vector<std::string> all;
    };
    std::shared_ptr<Lines> lines_ = std::make_shared<Lines>();
};

} // namespace corvela::test
