#include "session/SessionControl.h"

#include "session/Services.h"

namespace corvela {

SessionControl::SessionControl(Services& services, QObject* parent)
    : QObject(parent), meetingStart_(services.clock->wall()) {}

void SessionControl::addLaunchStep(TaskChain::Step step) {
    launchSteps_.push_back(std::move(step));
}

MainTask SessionControl::runLaunchChain() {
    MainTask last = launchChain_.last();
    for (auto& step : launchSteps_) {
        last = launchChain_.enqueue(std::move(step));
    }
    launchSteps_.clear();
    return last;
}

} // namespace corvela
