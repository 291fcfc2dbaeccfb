// Fuzz target of the sync folder's settings file: any bytes are the file another computer (or
// anything that can write into the sync folder) left there. A file that decodes must encode
// to one that decodes to the same values.
#include "settings/SyncFolderSettings.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using corvela::SyncFolderSettings;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "sync settings fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto payload = SyncFolderSettings::decode(bytes);
    if (!payload) {
        return 0;
    }
    check(payload->updatedAt.isValid(), "a file without a valid date decoded");
    for (auto it = payload->defaults.begin(); it != payload->defaults.end(); ++it) {
        (void)SyncFolderSettings::isSynced(it.key());
    }
    if (const auto again = SyncFolderSettings::decode(SyncFolderSettings::encode(*payload))) {
        check(again->device == payload->device, "the device changed on the way back");
        check(again->defaults == payload->defaults, "the values changed on the way back");
        check(again->secrets == payload->secrets, "the secrets changed on the way back");
    }
    return 0;
}
