/*
 * Serves tensors by name from a held map, and builds such maps by renaming another map's output or
 * by pairing waveforms with masks. Lookups hand out Tensor copies, which share the memory of the
 * entry they came from.
 */
#include "hub/arrays/ZeroCopyDiarizerTensorMap.h"

#include <algorithm>

namespace pelnor::speech {

std::set<std::string> ZeroCopyDiarizerTensorMap::featureNames() const {
    std::set<std::string> names;
    for (const auto& [name, value] : features_) {
        names.insert(name);
    }
    return names;
}

std::optional<Tensor> ZeroCopyDiarizerTensorMap::featureValue(const std::string& name) const {
    auto it = features_.find(name);
    if (it == features_.end()) {
        return std::nullopt;
    }
    // The copy has its own shape and strides but the same data pointer, so a fill on the result
    // also changes what later lookups see.
    return it->second;
}

std::shared_ptr<ZeroCopyDiarizerTensorMap>
ZeroCopyDiarizerTensorMap::chain(const TensorMap& provider, const std::string& outputName,
                                 const std::string& inputName,
                                 std::map<std::string, Tensor> additionalFeatures) {
    auto value = provider.featureValue(outputName);
    if (!value) {
        return nullptr;
    }
    additionalFeatures[inputName] = *value;
    return std::make_shared<ZeroCopyDiarizerTensorMap>(std::move(additionalFeatures));
}

std::vector<std::shared_ptr<ZeroCopyDiarizerTensorMap>>
ZeroCopyDiarizerTensorMap::batch(const std::vector<Tensor>& waveforms,
                                 const std::vector<Tensor>& masks) {
    std::vector<std::shared_ptr<ZeroCopyDiarizerTensorMap>> providers;
    // Pairs go by index: five waveforms with four masks give four maps, the fifth waveform being
    // left out.
    for (std::size_t i = 0; i < std::min(waveforms.size(), masks.size()); ++i) {
        providers.push_back(std::make_shared<ZeroCopyDiarizerTensorMap>(
            std::map<std::string, Tensor>{{"waveform", waveforms[i]}, {"mask", masks[i]}}));
    }
    return providers;
}

} // namespace pelnor::speech
