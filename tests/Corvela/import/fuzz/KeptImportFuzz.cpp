// Fuzz target of a kept import: any bytes are an import-kept file found at the next launch. A
// kept import that reads must read back from what it writes, to the same bytes.
#include "import/KeptImport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "kept import fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto kept = corvela::KeptImport::fromJson(bytes);
    if (!kept) {
        check(!kept.error().isEmpty(), "a refusal without a reason");
        return 0;
    }
    const QByteArray written = kept->toJson();
    const auto again = corvela::KeptImport::fromJson(written);
    check(again.has_value(), "a written kept import does not read back");
    check(again->toJson() == written, "a kept import changes when it is read back");
    return 0;
}
