/*
 * Serves arrays by name from a map the provider holds. New providers come from another provider's
 * output joined to extra arrays, or from two lists paired by index. A missing name is an empty
 * optional in featureValue, and chain turns that into a null pointer.
 */
#include "hub/arrays/ZeroCopyDiarizerFeatureProvider.h"

#include <algorithm>

namespace pelnor::speech {

std::set<std::string> ZeroCopyDiarizerFeatureProvider::featureNames() const {
    std::set<std::string> names;
    for (const auto& [name, value] : features_) {
        names.insert(name);
    }
    return names;
}

std::optional<MultiArray>
ZeroCopyDiarizerFeatureProvider::featureValue(const std::string& name) const {
    auto it = features_.find(name);
    if (it == features_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::shared_ptr<ZeroCopyDiarizerFeatureProvider>
ZeroCopyDiarizerFeatureProvider::chain(const FeatureProvider& provider,
                                       const std::string& outputName, const std::string& inputName,
                                       std::map<std::string, MultiArray> additionalFeatures) {
    auto value = provider.featureValue(outputName);
    if (!value) {
        return nullptr;
    }
    // The map came in by value, so this write does not reach a map the caller passed as an lvalue.
    additionalFeatures[inputName] = *value;
    return std::make_shared<ZeroCopyDiarizerFeatureProvider>(std::move(additionalFeatures));
}

std::vector<std::shared_ptr<ZeroCopyDiarizerFeatureProvider>>
ZeroCopyDiarizerFeatureProvider::batch(const std::vector<MultiArray>& waveforms,
                                       const std::vector<MultiArray>& masks) {
    std::vector<std::shared_ptr<ZeroCopyDiarizerFeatureProvider>> providers;
    // Three waveforms and two masks give two providers; the third waveform is dropped without an
    // error, and an empty list gives an empty result.
    for (std::size_t i = 0; i < std::min(waveforms.size(), masks.size()); ++i) {
        providers.push_back(std::make_shared<ZeroCopyDiarizerFeatureProvider>(
            std::map<std::string, MultiArray>{{"waveform", waveforms[i]}, {"mask", masks[i]}}));
    }
    return providers;
}

} // namespace pelnor::speech
