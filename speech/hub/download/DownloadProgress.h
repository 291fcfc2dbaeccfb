#pragma once

#include <functional>
#include <string>
#include <variant>

namespace pelnor::speech {

// The phase of a download: listing the remote files, downloading them (files finished so far
// of all files), or loading a model after its download.
struct DownloadPhase {
    struct Listing {
        bool operator==(const Listing&) const = default;
    };
    struct Downloading {
        int completedFiles = 0;
        int totalFiles = 0;
        bool operator==(const Downloading&) const = default;
    };
    struct Compiling {
        std::string modelName;
        bool operator==(const Compiling&) const = default;
    };

    std::variant<Listing, Downloading, Compiling> value;

    static DownloadPhase listing() { return {Listing{}}; }
    static DownloadPhase downloading(int completedFiles, int totalFiles) {
        return {Downloading{completedFiles, totalFiles}};
    }
    static DownloadPhase compiling(std::string modelName) {
        return {Compiling{std::move(modelName)}};
    }

    bool operator==(const DownloadPhase&) const = default;
};

// One progress report: the share of the whole download done (0 to 1) and its phase.
struct DownloadProgress {
    double fractionCompleted = 0;
    DownloadPhase phase = DownloadPhase::listing();
    bool operator==(const DownloadProgress&) const = default;
};

// Receives progress reports, from any thread; it must be quick and must not call back into
// the download that reports.
using ProgressHandler = std::function<void(const DownloadProgress&)>;

} // namespace pelnor::speech
