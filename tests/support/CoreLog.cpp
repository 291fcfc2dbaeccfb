/*
 * Captures the core's log in one process-wide recorder that the static queries read. The logger
 * callback appends level and text under the recorder's mutex, from whichever thread logs. The
 * filters and the count work on a copy taken under that mutex, so logging can go on while they
 * search.
 */
#include "CoreLog.h"

#include "runtime/Log.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace pelnor::test {
namespace {

struct Recorder {
    void log(LogLevel level, std::string_view message) {
        std::lock_guard lock(mutex);
        lines.emplace_back(std::string(logLevelName(level)), std::string(message));
    }
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> lines;
};

Recorder& recorder() {
    // Built on first use, whether by the constant below or by an earlier caller, so the logger is
    // installed once. The callback shares ownership of the recorder.
    static const std::shared_ptr<Recorder> shared = [] {
        auto sink = std::make_shared<Recorder>();
        install_logger([sink](LogLevel level, std::string_view line) { sink->log(level, line); });
        return sink;
    }();
    return *shared;
}

// Installed before any test runs, so that no line is missed.
const bool installed = (recorder(), true);

} // namespace

void CoreLog::clear() {
    std::lock_guard lock(recorder().mutex);
    recorder().lines.clear();
}

std::vector<std::pair<std::string, std::string>> CoreLog::lines() {
    std::lock_guard lock(recorder().mutex);
    return recorder().lines;
}

std::vector<std::string> CoreLog::lines(const std::string& level) {
    std::vector<std::string> out;
    for (const auto& [lineLevel, message] : lines()) {
        if (lineLevel == level) {
            out.push_back(message);
        }
    }
    return out;
}

std::vector<std::string> CoreLog::matching(std::string_view prefix) {
    std::vector<std::string> out;
    for (const auto& [level, message] : lines()) {
        if (message.starts_with(prefix)) {
            out.push_back(message);
        }
    }
    return out;
}

std::size_t CoreLog::count(const std::string& level, const std::string& message) {
    // Both parts must match in full; use matching() for text with a varying tail.
    const auto all = lines();
    return static_cast<std::size_t>(std::ranges::count(all, std::pair(level, message)));
}

} // namespace pelnor::test
