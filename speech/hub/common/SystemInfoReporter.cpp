/*
 * Hands out one flag object per process, never deleted, so late callers during exit can still use
 * it.
 */
#include "hub/common/SystemInfoReporter.h"

namespace pelnor::speech {

SystemInfoReporter& SystemInfoReporter::shared() {
    static SystemInfoReporter* const instance = new SystemInfoReporter();
    return *instance;
}

} // namespace pelnor::speech
