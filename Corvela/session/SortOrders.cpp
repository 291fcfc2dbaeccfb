#include "session/SortOrders.h"

namespace corvela {

void SortOrders::newestFirst(std::vector<DatedKey>& keys) {
    std::ranges::sort(keys, [](const DatedKey& a, const DatedKey& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
}

} // namespace corvela
