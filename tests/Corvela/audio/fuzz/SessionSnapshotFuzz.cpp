// Fuzz target of the crash snapshot: any bytes are the session-in-progress file found at the
// next launch. A snapshot that reads must read back from what it writes, to the same bytes.
#include "audio/SessionSnapshot.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "session snapshot fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto snapshot = corvela::SessionSnapshot::fromJson(bytes);
    if (!snapshot) {
        check(!snapshot.error().isEmpty(), "a refusal without a reason");
        return 0;
    }
    const QByteArray written = snapshot->toJson();
    const auto again = corvela::SessionSnapshot::fromJson(written);
    check(again.has_value(), "a written snapshot does not read back");
    check(again->toJson() == written, "a snapshot changes when it is read back");
    return 0;
}
