#pragma once

#include "hub/common/AppLogger.h"

namespace pelnor::speech::DownloadUtils {

// The logger of the hub's download and cache code, category "DownloadUtils", made once.
const AppLogger& logger();

} // namespace pelnor::speech::DownloadUtils
