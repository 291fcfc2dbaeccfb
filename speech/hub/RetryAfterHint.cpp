/*
 * Wraps an exception with a retry delay; the base class reads `underlying` for its message before
 * the member initialiser moves it.
 */
#include "hub/RetryAfterHint.h"

#include "hub/SpeechError.h"

namespace pelnor::speech {

RetryAfterHint::RetryAfterHint(std::exception_ptr underlying, double retryAfter)
    : std::runtime_error(localizedDescription(underlying)), underlying_(std::move(underlying)),
      retryAfter_(retryAfter) {}

} // namespace pelnor::speech
