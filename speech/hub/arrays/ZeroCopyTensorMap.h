#pragma once

#include "hub/arrays/TensorMap.h"

#include <map>
#include <memory>
#include <string>

namespace pelnor::speech {

// A tensor map over ready arrays, shared rather than copied. Immutable; may be shared
// across threads.
class ZeroCopyTensorMap : public TensorMap {
public:
    explicit ZeroCopyTensorMap(std::map<std::string, Tensor> features)
        : features_(std::move(features)) {}

    std::set<std::string> featureNames() const override;
    std::optional<Tensor> featureValue(const std::string& name) const override;

    // A provider whose only feature is `provider`'s `outputName` under `inputName`; none when
    // it has no such output.
    static std::shared_ptr<ZeroCopyTensorMap>
    chain(const TensorMap& provider, const std::string& outputName, const std::string& inputName);

private:
    std::map<std::string, Tensor> features_;
};

} // namespace pelnor::speech
