// Fuzz target of the voiceprint file: any bytes are read as a "voiceprints.json", and the
// prints it gives back must write and read back the same.
#include "speakers/voices/VoiceprintFile.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "voiceprints fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto prints = corvela::VoiceprintFile::decode(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (!prints) {
        check(!prints.error().isEmpty(), "a refusal without a reason");
        return 0;
    }
    const auto written = corvela::VoiceprintFile::encode(*prints);
    check(written.has_value(), "read prints cannot be written");
    const auto again = corvela::VoiceprintFile::decode(*written);
    check(again.has_value(), "written prints do not read back");
    check(again->size() == prints->size(), "written prints read back a different count");
    for (std::size_t i = 0; i < prints->size(); ++i) {
        const auto& a = (*prints)[i];
        const auto& b = (*again)[i];
        check(a.name == b.name && a.vector == b.vector && a.device == b.device &&
                  corvela::Voiceprint::sameTime(a.created, b.created),
              "a written print reads back different");
    }
    return 0;
}
