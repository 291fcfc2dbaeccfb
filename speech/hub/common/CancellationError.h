#pragma once

#include <stdexcept>

namespace pelnor::speech {

// The cancellation of the task that ran an operation.
class CancellationError : public std::runtime_error {
public:
    CancellationError() : std::runtime_error("The operation was cancelled.") {}
};

} // namespace pelnor::speech
