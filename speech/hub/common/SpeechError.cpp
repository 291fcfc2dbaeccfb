/*
 * Turns a stored exception into text by rethrowing it and catching it by type.
 */
#include "hub/common/SpeechError.h"

namespace pelnor::speech {

std::string SpeechError::description() const {
    return localizedDescription(error_);
}

std::string localizedDescription(const std::exception_ptr& error) {
    // Rethrowing a null pointer is undefined behaviour, so it is answered beforehand.
    if (!error) {
        return "Unknown error";
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

} // namespace pelnor::speech
