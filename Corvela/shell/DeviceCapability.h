#pragma once

#include "settings/Settings.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace corvela {

// Whether this machine may run the precise recognizer (the local audio language model) in
// real time: its hardware line, stated to the user as "a 64-bit processor with AVX2 and FMA
// (or 64-bit ARM), 4 or more processors and 8 GB of memory". The line can be overridden by
// the setting "allowPreciseOnSlowDevice", which the launch argument of the same name writes.
//
// The process's values are worked out once, on the first call of forThisRun(), and never
// change; forThisRun() is safe from any thread. The other members are the pieces it is made
// of, pure or reading the system, any thread.
class DeviceCapability {
public:
    // What the line is decided on.
    struct Hardware {
        QString architecture;         // as QSysInfo names it: "x86_64", "arm64", ...
        bool vectorMath = false;      // AVX2 and FMA on x86-64; part of every 64-bit ARM core
        int processors = 0;           // online logical processors; 0 when unknown
        std::int64_t memoryBytes = 0; // physical memory as the kernel reports it; 0 when unknown

        // This machine's.
        static Hardware read();
        bool operator==(const Hardware&) const = default;
    };

    // The two flags that the controller, the model store, the readiness checks, the settings
    // window, media import and the diarizers read.
    struct Flags {
        bool preciseAllowed = false;    // the line is met or overridden
        bool belowHardwareLine = false; // the line is not met; the override leaves it so
        bool operator==(const Flags&) const = default;
    };

    static constexpr int kMinProcessors = 4;
    // An 8 GB machine reports a little less than 8 GiB to programs; 7 GiB lets it through.
    static constexpr std::int64_t kMinMemoryBytes = std::int64_t{7} << 30;
    static constexpr char kOverrideKey[] = "allowPreciseOnSlowDevice";

    // The machine's model as its firmware names it (DMI product name, else the device tree's
    // model), up to the first NUL, trimmed, invalid UTF-8 repaired; "unknown" when neither
    // can be read or both are blank.
    static QString readModelIdentifier();

    // The line: a 64-bit processor with the vector instructions the models are built for,
    // enough processors and memory. A machine whose processor count or memory cannot be read
    // does not meet it (the override still can allow the precise recognizer).
    static bool meetsHardwareLine(const Hardware& hardware);

    // A word read as a switch: YES/NO, true/false, 1/0 in any case; none for any other.
    static std::optional<bool> switchValue(const QString& text);

    // When `arguments` hold "-allowPreciseOnSlowDevice", writes the setting: the value after
    // the flag when it reads as a switch (YES/NO, true/false, 1/0, any case), else the
    // setting's current value. Then: allowed when the setting is on, else when `meetsLine`.
    static bool computePreciseAllowed(Settings& settings, const QStringList& arguments,
                                      bool meetsLine);

    // The flags for `hardware`, with the override of `arguments` and `settings`.
    static Flags compute(Settings& settings, const QStringList& arguments,
                         const Hardware& hardware);

    // This run's flags, from this machine, the process's arguments and `settings` (only the
    // first call's settings are read).
    static Flags forThisRun(Settings& settings);
    // This run's model identifier, read on the first call.
    static const QString& modelIdentifier();
};

} // namespace corvela
