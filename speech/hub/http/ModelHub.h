#pragma once

#include "runtime/Clock.h"

#include <memory>

namespace pelnor::speech {

class HubSession;

// The process-wide state of the model hub: the offline switch, the shared HTTP session and
// the clock that every wait of the hub (back-offs, Retry-After, stall windows) goes through.
// The download and loading entry points are in RepositoryDownload.h and ModelLoading.h.
namespace ModelHub {

// When set, every network operation of the hub throws DownloadError::networkDisabled before
// any request. Initially false.
bool offlineMode();
void setOfflineMode(bool offline);

// The shared session, made on first use with the proxies of the environment; never closed.
std::shared_ptr<HubSession> session();

// The system clock unless a test set another.
std::shared_ptr<Clock> clock();
void setClock(std::shared_ptr<Clock> clock);

} // namespace ModelHub

} // namespace pelnor::speech
