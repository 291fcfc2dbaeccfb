#pragma once

#include "async/MainTask.h"
#include "async/TaskChain.h"

#include <QObject>

#include <chrono>
#include <vector>

namespace corvela {

struct Services;

// The session concern: the running session's start, whether start-up has finished, and the
// launch chain that start-up runs after construction. The chain's steps run strictly one
// after another in the order they were added, each waiting for the one before; the owners of
// the steps add them while the controller is built. Main thread only.
class SessionControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool eventActive READ eventActive NOTIFY eventActiveChanged)

public:
    using Time = std::chrono::system_clock::time_point;

    explicit SessionControl(Services& services, QObject* parent = nullptr);

    bool eventActive() const { return eventActive_; }
    // The live session's start and end.
    void setEventActive(bool active);
    // The start of the running (or last) session; a task that sees it changed drops its work.
    Time meetingStart() const { return meetingStart_; }
    bool isStarted() const { return isStarted_; }
    void markStarted() { isStarted_ = true; }

    // Appends a step to the launch chain; only before runLaunchChain().
    void addLaunchStep(TaskChain::Step step);
    // Starts the chain; the returned task ends after its last step.
    MainTask runLaunchChain();

signals:
    void eventActiveChanged();

private:
    Services& services_;
    bool eventActive_ = false;
    Time meetingStart_;
    bool isStarted_ = false;
    std::vector<TaskChain::Step> launchSteps_;
    TaskChain launchChain_;
};

} // namespace corvela
