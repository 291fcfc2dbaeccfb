/*
 * Checks which hardware counts as fast enough, the two flags worked out from it, and the
 * command-line override that can lift the limit. The table tests hand meetsHardwareLine and
 * compute made-up Hardware values, so their results do not depend on the machine that runs them;
 * the last test reads the real one. A compute call both reads the stored override and may write
 * it, so each of its cases builds its own Settings and looks at the stored value after the call.
 * Flags values list preciseAllowed first and belowHardwareLine second.
 */
#include "shell/DeviceCapability.h"

#include "TestHome.h"

#include <gtest/gtest.h>

#include <optional>

namespace corvela {
namespace {

using Hardware = DeviceCapability::Hardware;

// The shift starts from a 64-bit one so that the products below stay 64-bit: 16 * kGiB is
// 17,179,869,184, too large for a 32-bit int.
constexpr std::int64_t kGiB = std::int64_t{1} << 30;
// What an 8 GB machine reports.
constexpr std::int64_t kEightGB = 7'900'000'000;

// Each failing row spoils one input and keeps the others good, so a failure points at a single
// condition. The rows also pin the memory limit between 6 GiB, which fails, and 7.9 billion bytes,
// which passes; the limit itself is included.
TEST(DeviceCapability, TheHardwareLineNeedsVectorMathProcessorsAndMemory) {
    struct Case {
        const char* name;
        Hardware hardware;
        bool met;
    };
    const Case cases[] = {
        {"x86-64 with AVX2, 8 threads, 16 GB", {"x86_64", true, 8, 16 * kGiB}, true},
        {"64-bit ARM, 4 cores, 8 GB", {"arm64", true, 4, kEightGB}, true},
        {"exactly at the memory line",
         {"x86_64", true, 4, DeviceCapability::kMinMemoryBytes},
         true},
        {"x86-64 without AVX2", {"x86_64", false, 16, 32 * kGiB}, false},
        {"three processors", {"x86_64", true, 3, 16 * kGiB}, false},
        {"6 GB of memory", {"arm64", true, 8, 6 * kGiB}, false},
        {"just below the memory line",
         {"x86_64", true, 8, DeviceCapability::kMinMemoryBytes - 1},
         false},
        {"32-bit processor", {"i386", true, 8, 16 * kGiB}, false},
        {"another architecture", {"riscv64", true, 8, 16 * kGiB}, false},
        {"processor count unknown", {"x86_64", true, 0, 16 * kGiB}, false},
        {"memory unknown", {"x86_64", true, 8, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeviceCapability::meetsHardwareLine(c.hardware), c.met);
    }
}

// The override can only add permission. On a slow machine YES gives {true, true}: precise is
// allowed, yet the machine still counts as below the line. On a fast machine NO is stored but the
// flags stay {true, false}.
TEST(DeviceCapability, TheOverrideArgumentIsRememberedAndLeavesTheLineFlag) {
    const Hardware slow{"x86_64", false, 2, 4 * kGiB};
    const Hardware fast{"x86_64", true, 8, 16 * kGiB};
    struct Case {
        const char* name;
        std::optional<bool> stored;
        QStringList arguments;
        // A reference to slow or fast above, which must outlive the table.
        const Hardware& hardware;
        DeviceCapability::Flags flags;
        // Empty means that the key must not be stored at all, which differs from a stored false.
        std::optional<bool> storedAfter;
    };
    const QString program = QStringLiteral("/usr/bin/pelnor");
    const QString flag = QStringLiteral("-allowPreciseOnSlowDevice");
    // The flag writes even when no value follows it. With nothing stored and "-demo" next, the
    // current value counts as off, so false is stored and "-demo" is not taken as the answer.
    const Case cases[] = {
        {"slow machine", std::nullopt, {program}, slow, {false, true}, std::nullopt},
        {"fast machine", std::nullopt, {program}, fast, {true, false}, std::nullopt},
        {"YES on a slow machine", std::nullopt, {program, flag, "YES"}, slow, {true, true}, true},
        {"remembered from an earlier run", true, {program}, slow, {true, true}, true},
        {"NO turns it off", true, {program, flag, "no"}, slow, {false, true}, false},
        {"NO on a fast machine", true, {program, flag, "NO"}, fast, {true, false}, false},
        {"true and 1 read as on", false, {program, flag, "1"}, slow, {true, true}, true},
        {"flag alone writes the current value", true, {program, flag}, slow, {true, true}, true},
        {"flag before another flag",
         std::nullopt,
         {program, flag, "-demo"},
         slow,
         {false, true},
         false},
        {"flag with a word that is no switch",
         false,
         {program, flag, "maybe"},
         slow,
         {false, true},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings(test::freshFolder("capability") + QStringLiteral("/Pelnor.json"));
        if (c.stored) {
            settings.setValue(DeviceCapability::kOverrideKey, *c.stored);
        }
        // Must run before the checks below, since this call is what stores the override.
        EXPECT_EQ(DeviceCapability::compute(settings, c.arguments, c.hardware), c.flags);
        const QString key = QString::fromLatin1(DeviceCapability::kOverrideKey);
        ASSERT_EQ(settings.isStored(key), c.storedAfter.has_value());
        if (c.storedAfter) {
            EXPECT_EQ(settings.boolean(key), *c.storedAfter);
        }
    }
}

// With no override stored the two flags are opposites, so the expectation holds on fast and slow
// machines alike.
TEST(DeviceCapability, ThisRunsFlagsComeFromThisMachine) {
    Settings settings(test::freshFolder("capability") + QStringLiteral("/Pelnor.json"));
    const bool meets = DeviceCapability::meetsHardwareLine(Hardware::read());
    EXPECT_EQ(DeviceCapability::forThisRun(settings),
              (DeviceCapability::Flags{.preciseAllowed = meets, .belowHardwareLine = !meets}));
    EXPECT_FALSE(DeviceCapability::modelIdentifier().isEmpty());
}

} // namespace
} // namespace corvela
