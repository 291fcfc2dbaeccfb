/*
 * Answers lookups from a map of tensors, and wraps a single output of another map under a new
 * input name.
 */
#include "hub/arrays/ZeroCopyTensorMap.h"

namespace pelnor::speech {

std::set<std::string> ZeroCopyTensorMap::featureNames() const {
    std::set<std::string> names;
    for (const auto& [name, value] : features_) {
        names.insert(name);
    }
    return names;
}

std::optional<Tensor> ZeroCopyTensorMap::featureValue(const std::string& name) const {
    auto it = features_.find(name);
    if (it == features_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::shared_ptr<ZeroCopyTensorMap> ZeroCopyTensorMap::chain(const TensorMap& provider,
                                                            const std::string& outputName,
                                                            const std::string& inputName) {
    auto value = provider.featureValue(outputName);
    if (!value) {
        return nullptr;
    }
    // The copied Tensor holds a share of the storage, so the new map stays valid after the
    // provider it came from is gone.
    return std::make_shared<ZeroCopyTensorMap>(std::map<std::string, Tensor>{{inputName, *value}});
}

} // namespace pelnor::speech
