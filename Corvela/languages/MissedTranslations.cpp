/*
 * Records a missed line by appending it and trimming from the front, so a 201st item pushes out
 * the first.
 */
#include "languages/MissedTranslations.h"

#include <utility>

namespace corvela {

bool MissedTranslations::add(qint64 id, QString text, QStringList context) {
    if (seen.contains(id)) {
        return false;
    }
    seen.insert(id);
    waiting.append(Item{id, std::move(text), std::move(context)});
    if (waiting.size() > kLimit) {
        waiting.remove(0, waiting.size() - kLimit);
    }
    return true;
}

} // namespace corvela
