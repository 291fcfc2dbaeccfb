#pragma once

namespace corvela {

// Whether this process keeps its session files (snapshot, recording) apart from a real
// user's, under names with "-side": true when the environment has PELNOR_SIDE_SESSION_FILES
// (test runs set it) or the launch arguments hold "-demoRender". Worked out on first use,
// then kept. Any thread; the first call must come after the application object exists for
// the launch arguments to count.
bool useSideSessionFiles();

} // namespace corvela
