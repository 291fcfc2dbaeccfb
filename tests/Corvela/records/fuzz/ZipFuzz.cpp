// Feeds one archive from outside to the ZIP readers, as a meeting package would be.
#include "records/ZipFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray archive(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    auto entries = corvela::ZipFile::entries(archive);
    if (entries) {
        for (const auto& entry : *entries) {
            (void)corvela::ZipFile::data(entry, archive, qint64(1) << 24);
            (void)corvela::ZipFile::safeRelativePath(entry.name);
        }
    }
    return 0;
}
