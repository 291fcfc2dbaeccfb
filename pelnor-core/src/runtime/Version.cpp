/*
 * Supplies the version from a literal, as a new string each call.
 */
#include "runtime/Version.h"

namespace pelnor {

std::string core_version() {
    return "0.1.0";
}

} // namespace pelnor
