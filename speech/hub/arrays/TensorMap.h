#pragma once

#include "hub/arrays/Tensor.h"

#include <optional>
#include <set>
#include <string>

namespace pelnor::speech {

// Named model inputs or outputs.
class TensorMap {
public:
    virtual ~TensorMap() = default;
    virtual std::set<std::string> featureNames() const = 0;
    // The array under `name`, or none.
    virtual std::optional<Tensor> featureValue(const std::string& name) const = 0;
};

} // namespace pelnor::speech
