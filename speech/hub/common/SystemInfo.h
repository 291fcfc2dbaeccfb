#pragma once

#include "hub/common/AppLogger.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pelnor::speech {

// The machine the speech package runs on, in one line, and the process's memory use. Every
// read degrades to a fallback or to none; nothing throws. Safe from any thread.
namespace SystemInfo {

// What the host line is made of.
struct HostFacts {
    std::string osName;    // "Linux"
    std::string osVersion; // the kernel release
    std::string arch;      // the architecture the program is built for
    std::optional<std::string> cpuBrand;
    std::optional<std::string> hardwareModel;
    long activeProcessors = 0;
    long processors = 0;
    std::uint64_t physicalMemory = 0;
    // Whether the process runs translated from another architecture; never on Linux.
    bool translated = false;

    static HostFacts current();
};

// "<os> <version>, arch=<arch>, chip=<brand | model | UnknownChip>, cores=<active>/<total>,
// mem=<memory>, rosetta=<true|false>".
std::string summary();
std::string summary(const HostFacts& facts);

// A byte count in the memory style: "512 bytes", "12 KB", "1.5 MB", "15.52 GB" (base 1024).
std::string formatMemory(std::uint64_t bytes);

// Logs "Host environment: " and the host line through `logger`, the first time in a process.
void logOnce(const AppLogger& logger);

// A kernel value by its dotted name ("kernel.ostype"), without its trailing line feed; none
// when it cannot be read.
std::optional<std::string> sysctlString(const std::string& name);

// The resident set now and at its peak, and the memory the process dirtied (anonymous and
// swapped) now; the kernel keeps no peak of the latter, so its peak is the resident peak.
std::optional<std::uint64_t> currentResidentMemoryBytes();
std::optional<std::uint64_t> currentPhysicalFootprintBytes();
std::optional<std::uint64_t> peakPhysicalFootprintBytes();
std::optional<std::uint64_t> peakResidentMemoryBytes();

} // namespace SystemInfo

} // namespace pelnor::speech
