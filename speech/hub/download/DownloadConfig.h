#pragma once

#include <cstdint>

namespace pelnor::speech {

// The settings of every model-hub download.
struct DownloadConfig {
    // Timeout of each file request of a repository download, in seconds.
    double timeout = 1800;
    // Least bytes a streamed download must write within one stall window; below 1 the stall
    // watchdog is off.
    std::int64_t minStallBytes = 1'048'576;
    // Length of one stall window in seconds; 0 or less turns the watchdog off.
    double stallWindow = 120;
    // How many files of one repository are downloaded at once.
    int maxConcurrentFiles = 4;

    static const DownloadConfig defaultConfig;

    bool operator==(const DownloadConfig&) const = default;
};

inline constexpr DownloadConfig DownloadConfig::defaultConfig{};

} // namespace pelnor::speech
