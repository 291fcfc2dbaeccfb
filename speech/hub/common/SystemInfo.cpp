/*
 * Collects facts about the host and this process from uname, sysconf, /proc and /sys, and formats
 * them as one line for the log. Values that cannot be read come back empty or are replaced by a
 * fallback, not thrown. The memory queries read /proc/self/status afresh at each call, so two
 * results need not describe the same moment.
 */
#include "hub/common/SystemInfo.h"

#include "hub/common/SystemInfoReporter.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <format>
#include <fstream>
#include <sstream>

namespace pelnor::speech::SystemInfo {

namespace {

std::string trim(std::string text) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::optional<std::string> readFirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    // Reading up to a NUL suits device-tree strings, which end in one; the cut at the newline
    // below handles ordinary text files.
    if (!in || !std::getline(in, line, '\0')) {
        return std::nullopt;
    }
    auto lineEnd = line.find('\n');
    line = trim(line.substr(0, lineEnd));
    if (line.empty()) {
        return std::nullopt;
    }
    return line;
}

std::optional<std::string> cpuinfoField(const std::string& field) {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        auto colon = line.find(':');
        // /proc/cpuinfo repeats its fields for each processor; the first non-empty value wins.
        if (colon != std::string::npos && trim(line.substr(0, colon)) == field) {
            std::string value = trim(line.substr(colon + 1));
            if (!value.empty()) {
                return value;
            }
        }
    }
    return std::nullopt;
}

// A "<name>: <n> kB" field of /proc/self/status, in bytes.
std::optional<std::uint64_t> statusBytes(const std::string& name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(name + ":")) {
            std::istringstream fields(line.substr(name.size() + 1));
            std::uint64_t kilobytes = 0;
            // Extraction skips the padding and stops before the unit: "VmRSS:    2048 kB" gives
            // 2048, returned as 2097152 bytes.
            if (fields >> kilobytes) {
                return kilobytes * 1024;
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// For the named architectures this is what the program was built for, not what the kernel reports:
// a 32-bit x86 build on a 64-bit kernel gives "i386".
std::string builtArchitecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "arm64";
#elif defined(__i386__)
    return "i386";
#else
    utsname name{};
    return uname(&name) == 0 ? name.machine : "unknown";
#endif
}

} // namespace

HostFacts HostFacts::current() {
    HostFacts facts;
    utsname name{};
    if (uname(&name) == 0) {
        facts.osName = name.sysname;
        facts.osVersion = name.release;
    } else {
        facts.osName = "Linux";
    }
    facts.arch = builtArchitecture();
    facts.cpuBrand = cpuinfoField("model name");
    facts.hardwareModel = readFirstLine("/sys/firmware/devicetree/base/model");
    // The device tree is tried first; machines without one usually offer the DMI product name
    // instead.
    if (!facts.hardwareModel) {
        facts.hardwareModel = readFirstLine("/sys/class/dmi/id/product_name");
    }
    facts.activeProcessors = sysconf(_SC_NPROCESSORS_ONLN);
    facts.processors = sysconf(_SC_NPROCESSORS_CONF);
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 on failure, which the unsigned casts would turn into a huge size. Casting
    // before multiplying keeps the product in 64 bits.
    if (pages > 0 && pageSize > 0) {
        facts.physicalMemory =
            static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    }
    return facts;
}

std::string summary() {
    return summary(HostFacts::current());
}

std::string summary(const HostFacts& facts) {
    std::string chip = facts.cpuBrand.value_or(facts.hardwareModel.value_or("UnknownChip"));
    return std::format("{} {}, arch={}, chip={}, cores={}/{}, mem={}, rosetta={}", facts.osName,
                       facts.osVersion, facts.arch, chip, facts.activeProcessors, facts.processors,
                       formatMemory(facts.physicalMemory), facts.translated ? "true" : "false");
}

// Divides by 1024 per unit, stopping at PB, and shows no decimals for KB, up to one for MB and up
// to two beyond. 1610612736 bytes become 1.50, then "1.5 GB"; 8 GiB becomes "8.00" and ends as "8
// GB".
std::string formatMemory(std::uint64_t bytes) {
    if (bytes < 1024) {
        return std::format("{} bytes", bytes);
    }
    static constexpr const char* units[] = {"KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    while (value >= 1024.0 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    int decimals = unit == 0 ? 0 : unit == 1 ? 1 : 2;
    std::string text = std::format("{:.{}f}", value, decimals);
    // Only a fraction may lose its zeros; without this test 102400 bytes would print as "1 KB"
    // instead of "100 KB".
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') {
            text.pop_back();
        }
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    return text + " " + units[unit];
}

void logOnce(const AppLogger& logger) {
    // The host is examined only after the claim succeeds, so other calls skip the file reads.
    if (SystemInfoReporter::shared().claim()) {
        logger.info("Host environment: " + summary());
    }
}

std::optional<std::string> sysctlString(const std::string& name) {
    // Checked before dots become slashes, so the name cannot bring its own slashes or produce an
    // empty path component at its start or middle.
    if (name.empty() || name.find("..") != std::string::npos || name.front() == '.' ||
        name.find('/') != std::string::npos) {
        return std::nullopt;
    }
    std::string path = "/proc/sys/" + name;
    // The fixed prefix has no dots, so only the name changes: "kernel.ostype" becomes
    // /proc/sys/kernel/ostype.
    for (char& c : path) {
        if (c == '.') {
            c = '/';
        }
    }
    std::ifstream in(path);
    std::string value;
    if (!in || !std::getline(in, value, '\0')) {
        return std::nullopt;
    }
    // Only the final newline goes; inner ones stay in a value of several lines. A file holding
    // just a newline gives an empty string, not none.
    if (!value.empty() && value.back() == '\n') {
        value.pop_back();
    }
    return value;
}

std::optional<std::uint64_t> currentResidentMemoryBytes() {
    return statusBytes("VmRSS");
}

std::optional<std::uint64_t> currentPhysicalFootprintBytes() {
    auto anonymous = statusBytes("RssAnon");
    if (!anonymous) {
        return std::nullopt;
    }
    // Anonymous memory counts whether resident or swapped out. A missing swap field adds 0, but a
    // missing RssAnon gives no result at all.
    return *anonymous + statusBytes("VmSwap").value_or(0);
}

std::optional<std::uint64_t> peakPhysicalFootprintBytes() {
    // The high-water mark of resident memory: it includes file-backed pages and leaves out swap,
    // so it is not the maximum of currentPhysicalFootprintBytes().
    return statusBytes("VmHWM");
}

std::optional<std::uint64_t> peakResidentMemoryBytes() {
    return statusBytes("VmHWM");
}

} // namespace pelnor::speech::SystemInfo
