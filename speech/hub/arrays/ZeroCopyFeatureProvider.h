#pragma once

#include "hub/arrays/FeatureProvider.h"

#include <map>
#include <memory>
#include <string>

namespace pelnor::speech {

// A feature provider over ready arrays, shared rather than copied. Immutable; may be shared
// across threads.
class ZeroCopyFeatureProvider : public FeatureProvider {
public:
    explicit ZeroCopyFeatureProvider(std::map<std::string, MultiArray> features)
        : features_(std::move(features)) {}

    std::set<std::string> featureNames() const override;
    std::optional<MultiArray> featureValue(const std::string& name) const override;

    // A provider whose only feature is `provider`'s `outputName` under `inputName`; none when
    // it has no such output.
    static std::shared_ptr<ZeroCopyFeatureProvider> chain(const FeatureProvider& provider,
                                                          const std::string& outputName,
                                                          const std::string& inputName);

private:
    std::map<std::string, MultiArray> features_;
};

} // namespace pelnor::speech
