#pragma once

#include "hub/common/AppLogger.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace pelnor::speech::test {

// Takes the speech package's log lines for one test: every line that reaches the system-log
// stand-in, as "<LEVEL> <category>: <message>". Restores the default configuration after.
class CapturedLog {
public:
    struct Line {
        AppLoggerLevel level;
        std::string category;
        std::string message;
    };

    CapturedLog() : sink_(std::make_shared<Sink>()) {
        AppLogger::setMinimumLevel(AppLoggerLevel::debug);
        AppLogger::setMirrorsToConsole(false);
        AppLogger::setSink(sink_);
    }
    ~CapturedLog() {
        AppLogger::setSink(nullptr);
        AppLogger::setMirrorsToConsole(true);
        AppLogger::setMinimumLevel(AppLoggerLevel::debug);
    }

    std::vector<Line> lines() const {
        std::lock_guard lock(sink_->mutex);
        return sink_->lines;
    }

    // The messages of one level, in order.
    std::vector<std::string> messages(AppLoggerLevel level) const {
        std::vector<std::string> out;
        for (const auto& line : lines()) {
            if (line.level == level) {
                out.push_back(line.message);
            }
        }
        return out;
    }

    // Whether some line of `level` contains `text`.
    bool has(AppLoggerLevel level, const std::string& text) const {
        for (const auto& message : messages(level)) {
            if (message.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

private:
    struct Sink final : AppLogSink {
        bool enabled(AppLoggerLevel) const override { return true; }
        void write(AppLoggerLevel level, const std::string&, const std::string& category,
                   const std::string& message) override {
            std::lock_guard lock(mutex);
            lines.push_back({level, category, message});
        }
        mutable std::mutex mutex;
        std::vector<Line> lines;
    };

    std::shared_ptr<Sink> sink_;
};

// Sends standard error to a temporary file while it lives; text() reads what was written.
class CapturedStderr {
public:
    CapturedStderr() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        file_ = std::tmpfile();
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~CapturedStderr() {
        restore();
        std::fclose(file_);
    }

    std::string text() {
        restore();
        std::fflush(file_);
        std::rewind(file_);
        std::string out;
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) {
            out.append(buffer, n);
        }
        return out;
    }

private:
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, STDERR_FILENO);
            close(saved_);
            saved_ = -1;
        }
    }

    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

} // namespace pelnor::speech::test
