#include "runtime/Runtime.h"
#include "runtime/Version.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("Pelnor %s\n", pelnor::core_version().c_str());
        return 0;
    }
    // Bring the core's runtime up so the status line reports what really started.
    auto ready = pelnor::spawn([] { return true; }).get();
    std::printf("Pelnor %s\n", pelnor::core_version().c_str());
    std::printf("status: core runtime %s with %zu workers; no meeting in progress\n",
                ready ? "running" : "failed", pelnor::Runtime::kWorkerCount);
    return ready ? 0 : 1;
}
