/*
 * Keeps one process-wide list of editors and walks it from the front before a quit, asking one
 * unsaved editor at a time.
 */
#include "binding/UnsavedWork.h"

#include <utility>

namespace corvela {

std::vector<UnsavedWork::Holder>& UnsavedWork::holders() {
    static std::vector<Holder> all;
    return all;
}

void UnsavedWork::add(Holder holder) {
    holders().push_back(std::move(holder));
}

void UnsavedWork::remove(const QObject* owner) {
    // A holder whose owner was destroyed reads as null and goes here too.
    std::erase_if(holders(),
                  [owner](const Holder& holder) { return !holder.owner || holder.owner == owner; });
}

void UnsavedWork::quitWhenSettled(std::function<void()> quit) {
    for (const Holder& holder : holders()) {
        if (holder.owner && holder.unsaved()) {
            holder.ask([quit] { quitWhenSettled(quit); });
            return;
        }
    }
    quit();
}

} // namespace corvela
