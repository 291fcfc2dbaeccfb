// Fuzz target of the update feed's readers: the input, split at its first NUL, is the versions
// document and the latest-download descriptor as the feed served them. Whatever they hold, the
// readers answer, and a release they accept compares with the running version either way.
#include "shell/update/UpdateChecker.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using corvela::UpdateChecker;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "update feed fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype split = input.indexOf('\0');
    const QByteArray versions = split < 0 ? input : input.left(split);
    const QByteArray latest = split < 0 ? QByteArray() : input.mid(split + 1);

    (void)UpdateChecker::parseVersionsFeed(versions);
    (void)UpdateChecker::parseVersionsFeed(std::nullopt);
    const auto direct = UpdateChecker::parseDirectRelease(latest);
    if (!direct) {
        return 0;
    }
    (void)UpdateChecker::versionParts(direct->version);
    for (const char* lang : {"en", "zh", "zh-Hant", "de"}) {
        (void)UpdateChecker::localizedNotes(direct->notes, QString::fromLatin1(lang));
    }
    const bool newer = UpdateChecker::isNewer(direct->version, QStringLiteral("1.4.2"));
    const bool older = UpdateChecker::isNewer(QStringLiteral("1.4.2"), direct->version);
    check(!(newer && older), "two versions each newer than the other");
    (void)UpdateChecker::isNewerRelease(direct->version, direct->build, QStringLiteral("1.4.2"),
                                        QStringLiteral("42"));
    return 0;
}
