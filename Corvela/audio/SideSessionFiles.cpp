/*
 * Caches the side-run answer in a local static, which C++ initialises thread-safely.
 */
#include "audio/SideSessionFiles.h"

#include "launch/RunModes.h"

namespace corvela {

bool useSideSessionFiles() {
    static const bool side = RunModes::isSideRun();
    return side;
}

} // namespace corvela
