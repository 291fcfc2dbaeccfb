/*
 * Gives the hint the wrapped failure's own description as its what() text.
 */
#include "hub/http/RetryAfterHint.h"

#include "hub/common/SpeechError.h"

namespace pelnor::speech {

// The base class is initialised before the members, so the description is read before the pointer
// is moved out.
RetryAfterHint::RetryAfterHint(std::exception_ptr underlying, double retryAfter)
    : std::runtime_error(localizedDescription(underlying)), underlying_(std::move(underlying)),
      retryAfter_(retryAfter) {}

} // namespace pelnor::speech
