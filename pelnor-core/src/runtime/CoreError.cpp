/*
 * Builds the text shown to the user by putting a fixed prefix for the error's kind before its
 * message: Kind::Api with "timeout" gives "api error: timeout".
 */
#include "runtime/CoreError.h"

namespace pelnor {

std::string CoreError::display() const {
    const char* prefix = "";
    switch (kind_) {
    case Kind::Network:
        prefix = "network error: ";
        break;
    case Kind::Api:
        prefix = "api error: ";
        break;
    case Kind::Unavailable:
        prefix = "unavailable: ";
        break;
    case Kind::Refused:
        prefix = "refused: ";
        break;
    case Kind::Internal:
        prefix = "internal error: ";
        break;
    }
    return prefix + message_;
}

} // namespace pelnor
