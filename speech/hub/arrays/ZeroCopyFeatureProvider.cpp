/*
 * Answers lookups from a map of arrays, and lets one provider's output become the next one's input
 * under a new name.
 */
#include "hub/arrays/ZeroCopyFeatureProvider.h"

namespace pelnor::speech {

std::set<std::string> ZeroCopyFeatureProvider::featureNames() const {
    std::set<std::string> names;
    for (const auto& [name, value] : features_) {
        names.insert(name);
    }
    return names;
}

std::optional<MultiArray> ZeroCopyFeatureProvider::featureValue(const std::string& name) const {
    auto it = features_.find(name);
    if (it == features_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::shared_ptr<ZeroCopyFeatureProvider>
ZeroCopyFeatureProvider::chain(const FeatureProvider& provider, const std::string& outputName,
                               const std::string& inputName) {
    auto value = provider.featureValue(outputName);
    // A missing output gives a null pointer rather than an empty provider, so the result has to be
    // tested before use.
    if (!value) {
        return nullptr;
    }
    return std::make_shared<ZeroCopyFeatureProvider>(
        std::map<std::string, MultiArray>{{inputName, *value}});
}

} // namespace pelnor::speech
