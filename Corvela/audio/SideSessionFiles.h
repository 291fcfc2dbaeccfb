#pragma once

namespace corvela {

// Whether this process keeps its session files (snapshot, recording) apart from a real
// user's, under names with "-side": a side run (RunModes::isSideRun). Worked out on the first
// call and then kept, so that the files do not move while a session runs. Any thread.
bool useSideSessionFiles();

} // namespace corvela
