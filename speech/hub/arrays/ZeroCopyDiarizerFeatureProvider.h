#pragma once

#include "hub/arrays/FeatureProvider.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pelnor::speech {

// The diarization models' feature provider over ready arrays, shared rather than copied.
// Immutable; may be shared across threads.
class ZeroCopyDiarizerFeatureProvider : public FeatureProvider {
public:
    explicit ZeroCopyDiarizerFeatureProvider(std::map<std::string, MultiArray> features)
        : features_(std::move(features)) {}

    std::set<std::string> featureNames() const override;
    std::optional<MultiArray> featureValue(const std::string& name) const override;

    // `additionalFeatures` plus `provider`'s `outputName` under `inputName` (replacing an
    // additional feature of that name); none when the provider has no such output.
    static std::shared_ptr<ZeroCopyDiarizerFeatureProvider>
    chain(const FeatureProvider& provider, const std::string& outputName,
          const std::string& inputName, std::map<std::string, MultiArray> additionalFeatures);

    // One provider with "waveform" and "mask" per pair, up to the shorter list.
    static std::vector<std::shared_ptr<ZeroCopyDiarizerFeatureProvider>>
    batch(const std::vector<MultiArray>& waveforms, const std::vector<MultiArray>& masks);

private:
    std::map<std::string, MultiArray> features_;
};

} // namespace pelnor::speech
