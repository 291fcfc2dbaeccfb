/*
 * Creates the shared logger on first use; C++ makes that initialisation thread-safe.
 */
#include "hub/download/DownloadLogger.h"

namespace pelnor::speech::DownloadUtils {

const AppLogger& logger() {
    static const AppLogger shared("DownloadUtils");
    return shared;
}

} // namespace pelnor::speech::DownloadUtils
