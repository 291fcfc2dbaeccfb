#pragma once

#include "platform/speechanalyzer/WhisperModelFile.h"

namespace corvela {

// Asks the model hub whether it lists the whisper model, through pelnor-hub-listing, a
// process of its own that ends with the answer: the check runs at every start, and the TLS
// stack and libcurl that it needs would otherwise stay loaded in the program for the rest of
// its life (about 4 MiB) when no download follows. The helper is looked for in the
// application's library folders (beside the program once installed). Blocks the caller until
// the helper ends; call it on the blocking pool.
namespace HubListingProcess {

// Returns when the hub lists the file; throws std::runtime_error with the hub's description
// of what went wrong (as the listing in the program would say it) otherwise, or with why the
// helper could not be run.
void check(const WhisperModelFile& model);

} // namespace HubListingProcess

} // namespace corvela
