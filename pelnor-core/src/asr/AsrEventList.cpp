/*
 * Both methods take the same lock; draining swaps in an empty vector, so no event is copied.
 */
#include "asr/AsrEventList.h"

namespace pelnor {

void AsrEventList::push(AsrEvent event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

std::vector<AsrEvent> AsrEventList::take_all() {
    std::vector<AsrEvent> taken;
    std::lock_guard lock(mutex_);
    taken.swap(events_);
    return taken;
}

} // namespace pelnor
