// pelnor-hub-listing REPOSITORY MAPPED_REPOSITORY REVISION FILE BASE_URL online|offline
//
// Whether the model hub lists FILE in the top folder of REPOSITORY at REVISION: exit status
// 0 when it does; 1 with the hub's description of what went wrong on standard output
// otherwise. The program runs it for the readiness list's check (HubListingProcess), which
// passes its own hub address, repository mapping and offline switch; the proxies come with
// the environment.
#include "hub/common/SpeechError.h"
#include "hub/download/HubTreeLister.h"
#include "hub/http/ModelHub.h"
#include "hub/http/ModelRegistry.h"

#include <cstdio>
#include <string>
#include <tuple>

int main(int argc, char** argv) {
    using namespace pelnor::speech;
    if (argc != 7) {
        std::fputs("usage: pelnor-hub-listing REPOSITORY MAPPED_REPOSITORY REVISION FILE "
                   "BASE_URL online|offline\n",
                   stderr);
        return 2;
    }
    const std::string repository = argv[1];
    const std::string mapped = argv[2];
    try {
        ModelRegistry::setBaseURL(argv[5]);
        if (mapped != repository) {
            ModelRegistry::setRepoOverrides({{repository, mapped}});
        }
        ModelHub::setOfflineMode(std::string(argv[6]) == "offline");
        std::ignore = HubTreeLister::rootFile(repository, argv[3], argv[4], *ModelHub::session());
        return 0;
    } catch (...) {
        std::fputs(SpeechError::current().description().c_str(), stdout);
        return 1;
    }
}
