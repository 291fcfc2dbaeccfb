/*
 * Records when a session starts and holds the start-up steps until one call hands them to the task
 * chain in order.
 */
#include "session/SessionControl.h"

#include "session/Services.h"

namespace corvela {

SessionControl::SessionControl(Services& services, QObject* parent)
    : QObject(parent), services_(services), meetingStart_(services.clock->wall()) {}

void SessionControl::setEventActive(bool active) {
    if (active && !eventActive_) {
        meetingStart_ = services_.clock->wall();
    }
    if (eventActive_ != active) {
        eventActive_ = active;
        emit eventActiveChanged();
    }
}

void SessionControl::addLaunchStep(TaskChain::Step step) {
    launchSteps_.push_back(std::move(step));
}

MainTask SessionControl::runLaunchChain() {
    MainTask last = launchChain_.last();
    for (auto& step : launchSteps_) {
        last = launchChain_.enqueue(std::move(step));
    }
    // The steps were moved into the chain, so emptying the list lets a second call add nothing and
    // return the chain's last task.
    launchSteps_.clear();
    return last;
}

} // namespace corvela
