#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelnor::test {

// The core's log lines of this test program. The core's logger can be installed once per
// process, so it is installed before the first test of a program that uses this, and every
// test reads the same page: clear() at a test's start gives it a clean one. Any thread.
class CoreLog {
public:
    static void clear();
    // Every line since the last clear(), as (level, message).
    static std::vector<std::pair<std::string, std::string>> lines();
    // The messages logged at `level` ("WARN", "INFO", "ERROR").
    static std::vector<std::string> lines(const std::string& level);
    // The messages that begin with `prefix`.
    static std::vector<std::string> matching(std::string_view prefix);
    // How many lines of `level` are exactly `message`.
    static std::size_t count(const std::string& level, const std::string& message);
};

} // namespace pelnor::test
