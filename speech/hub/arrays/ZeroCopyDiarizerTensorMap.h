#pragma once

#include "hub/arrays/TensorMap.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pelnor::speech {

// The diarization models' tensor map over ready arrays, shared rather than copied.
// Immutable; may be shared across threads.
class ZeroCopyDiarizerTensorMap : public TensorMap {
public:
    explicit ZeroCopyDiarizerTensorMap(std::map<std::string, Tensor> features)
        : features_(std::move(features)) {}

    std::set<std::string> featureNames() const override;
    std::optional<Tensor> featureValue(const std::string& name) const override;

    // `additionalFeatures` plus `provider`'s `outputName` under `inputName` (replacing an
    // additional feature of that name); none when the provider has no such output.
    static std::shared_ptr<ZeroCopyDiarizerTensorMap>
    chain(const TensorMap& provider, const std::string& outputName, const std::string& inputName,
          std::map<std::string, Tensor> additionalFeatures);

    // One provider with "waveform" and "mask" per pair, up to the shorter list.
    static std::vector<std::shared_ptr<ZeroCopyDiarizerTensorMap>>
    batch(const std::vector<Tensor>& waveforms, const std::vector<Tensor>& masks);

private:
    std::map<std::string, Tensor> features_;
};

} // namespace pelnor::speech
