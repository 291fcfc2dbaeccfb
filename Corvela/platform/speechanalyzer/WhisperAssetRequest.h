#pragma once

#include "platform/speechanalyzer/AssetInstallationRequest.h"
#include "platform/speechanalyzer/WhisperModelFile.h"

namespace corvela {

// Fetches the whisper model through the model hub into the model store: the file is found in
// the repository's listing, downloaded with resume and retries into "<file>.partial", checked
// against the listing's size and digest, and only then moved into place, so a failed or
// short transfer never leaves a model file behind. Runs on the runtime's blocking pool.
class WhisperAssetRequest final : public AssetInstallationRequest {
public:
    explicit WhisperAssetRequest(WhisperModelFile model) : model_(std::move(model)) {}

    // Fails with the hub's description of what went wrong.
    pelnor::Future<void, QString> downloadAndInstall() override;
    // The hub lists the repository and the file is in it; asked in a process of its own
    // (HubListingProcess).
    pelnor::Future<void, QString> reachable() override;
    int approxMB() const override { return model_.approxMB; }

private:
    const WhisperModelFile model_;
};

} // namespace corvela
