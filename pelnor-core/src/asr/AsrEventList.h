#pragma once

#include "asr/AsrEvent.h"

#include <mutex>
#include <vector>

namespace pelnor {

// The recognizer's event list, shared by the object and its worker: the worker appends,
// the application drains. The lock is held only for one append or one swap. Any thread.
class AsrEventList {
public:
    void push(AsrEvent event);

    // Every event since the last call, in the order they were appended; never waits.
    std::vector<AsrEvent> take_all();

private:
    std::mutex mutex_;
    std::vector<AsrEvent> events_;
};

} // namespace pelnor
