#pragma once

#include "runtime/Future.h"

#include <QString>

namespace corvela {

// What must be fetched before a transcriber can run: on Linux the whisper model of the model
// store. Any thread.
class AssetInstallationRequest {
public:
    virtual ~AssetInstallationRequest() = default;

    // Downloads and installs the assets; fails with a description of the failure.
    [[nodiscard]] virtual pelnor::Future<void, QString> downloadAndInstall() = 0;
    // Whether the assets can be fetched now: asks where they come from without fetching
    // them; fails with a description of why not.
    [[nodiscard]] virtual pelnor::Future<void, QString> reachable() = 0;
    // About how large the download is, in MB, to tell the user before it starts.
    [[nodiscard]] virtual int approxMB() const = 0;
};

} // namespace corvela
