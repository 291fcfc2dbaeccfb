/*
 * Sorts the shared lists in place, dated keys by time and files by descending name.
 */
#include "session/SortOrders.h"

#include <functional>

namespace corvela {

void SortOrders::newestFirst(std::vector<DatedKey>& keys) {
    std::ranges::sort(keys, [](const DatedKey& a, const DatedKey& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
}

void SortOrders::newestNameFirst(QStringList& names) {
    std::ranges::sort(names, std::greater<>());
}

void SortOrders::newestNameFirst(std::vector<pelnor::KbFile>& files) {
    // Compares the names as QString, so both overloads follow the same text order.
    std::ranges::sort(files, std::greater<>(),
                      [](const pelnor::KbFile& file) { return QString::fromStdString(file.name); });
}

} // namespace corvela
