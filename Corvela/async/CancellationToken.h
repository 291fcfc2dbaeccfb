#pragma once

#include "runtime/CancellationToken.h"

namespace corvela {

// The application's tasks cancel with the core's token, as everything else does.
using pelnor::CancellationToken;

} // namespace corvela
