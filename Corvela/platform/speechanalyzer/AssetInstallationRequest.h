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
};

} // namespace corvela
