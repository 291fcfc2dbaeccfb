/*
 * Measures the machine and combines the result with a stored setting and the launch arguments into
 * two flags that stay fixed for the process. Hardware::read() supplies the figures,
 * meetsHardwareLine() judges them, computePreciseAllowed() adds the override and compute() joins
 * both; forThisRun() runs this chain once and keeps its result. The model identifier is read
 * separately from firmware files and plays no part in the decision.
 */
#include "shell/DeviceCapability.h"

#include "launch/Demo.h"

#include <QFile>
#include <QSysInfo>

#include <unistd.h>

#include <mutex>
#include <optional>

namespace corvela {
namespace {

std::optional<QString> firmwareText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = file.read(4096);
    // Device tree strings end with a NUL, which trimmed() would keep because it is not white
    // space.
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0) {
        bytes.truncate(nul);
    }
    const QString text = QString::fromUtf8(bytes).trimmed();
    // A blank text counts as unreadable, so the caller moves on to its next path.
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

DeviceCapability::Hardware DeviceCapability::Hardware::read() {
    Hardware hardware;
    hardware.architecture = QSysInfo::currentCpuArchitecture();
#if defined(__x86_64__)
    // Both are asked of the running processor. On an architecture with neither branch the field
    // stays false and the line is not met.
    hardware.vectorMath = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#elif defined(__aarch64__)
    hardware.vectorMath = true;
#endif
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf() gives -1 on failure; that becomes 0, which is below the minimum.
    hardware.processors = processors > 0 ? static_cast<int>(processors) : 0;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // The cast comes before the multiplication so that it is done in 64 bits: 2,097,152 pages of
    // 4096 bytes are 8,589,934,592 bytes.
    hardware.memoryBytes =
        pages > 0 && pageSize > 0 ? static_cast<std::int64_t>(pages) * pageSize : 0;
    return hardware;
}

QString DeviceCapability::readModelIdentifier() {
    for (const char* path :
         {"/sys/class/dmi/id/product_name", "/sys/firmware/devicetree/base/model"}) {
        if (auto text = firmwareText(QString::fromLatin1(path))) {
            return *text;
        }
    }
    return QStringLiteral("unknown");
}

bool DeviceCapability::meetsHardwareLine(const Hardware& hardware) {
    const bool sixtyFourBit = hardware.architecture == QLatin1String("x86_64") ||
                              hardware.architecture == QLatin1String("arm64");
    return sixtyFourBit && hardware.vectorMath && hardware.processors >= kMinProcessors &&
           hardware.memoryBytes >= kMinMemoryBytes;
}

std::optional<bool> DeviceCapability::switchValue(const QString& text) {
    const QString value = text.toLower();
    if (value == QLatin1String("yes") || value == QLatin1String("true") ||
        value == QLatin1String("1")) {
        return true;
    }
    if (value == QLatin1String("no") || value == QLatin1String("false") ||
        value == QLatin1String("0")) {
        return false;
    }
    return std::nullopt;
}

bool DeviceCapability::computePreciseAllowed(Settings& settings, const QStringList& arguments,
                                             bool meetsLine) {
    const QString key = QString::fromLatin1(kOverrideKey);
    // The whole argument must equal the flag, and its first occurrence counts; a form such as
    // "-flag=YES" is not found.
    const qsizetype at = arguments.indexOf(QLatin1Char('-') + key);
    if (at >= 0) {
        std::optional<bool> given;
        if (at + 1 < arguments.size()) {
            given = switchValue(arguments[at + 1]);
        }
        // The override is stored, so it also holds for later runs started without the argument.
        settings.setValue(key, given.value_or(settings.boolean(key)));
    }
    // Turning the override off does not forbid anything: with NO on a machine that meets the line
    // the result is still true.
    return settings.boolean(key) || meetsLine;
}

DeviceCapability::Flags DeviceCapability::compute(Settings& settings, const QStringList& arguments,
                                                  const Hardware& hardware) {
    const bool meetsLine = meetsHardwareLine(hardware);
    return {.preciseAllowed = computePreciseAllowed(settings, arguments, meetsLine),
            .belowHardwareLine = !meetsLine};
}

DeviceCapability::Flags DeviceCapability::forThisRun(Settings& settings) {
    static std::once_flag once;
    static Flags flags;
    // Threads that arrive during the first call wait for it to finish, so none copies half-written
    // flags.
    std::call_once(once, [&settings] {
        flags = compute(settings, Demo::processArguments(), Hardware::read());
    });
    return flags;
}

const QString& DeviceCapability::modelIdentifier() {
    static const QString identifier = readModelIdentifier();
    return identifier;
}

} // namespace corvela
