#pragma once

#include "kb/KbFile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <concepts>
#include <utility>
#include <vector>

namespace corvela {

// The sort orders that several lists of the controller share, so that the same kind of list
// comes out in the same order wherever it is shown or handed on. Pure functions.
struct SortOrders {
    using Time = std::chrono::system_clock::time_point;
    using DatedKey = std::pair<QString, Time>;

    // Keys with their dates (remembered voices with their newest take): the newer date
    // first, equal dates by key in ascending text order.
    static void newestFirst(std::vector<DatedKey>& keys);

    // Files by name, the newest first: a record's name begins with its meeting's date and
    // time, so the names come in descending text order.
    static void newestNameFirst(QStringList& names);
    static void newestNameFirst(std::vector<pelnor::KbFile>& files);

    // Records by their start (a saved record or what its document says), the newest first;
    // records that started at the same moment keep their order, and one without a start
    // comes last.
    template <class Record>
        requires std::same_as<decltype(Record::start), QDateTime>
    static void newestFirst(std::vector<Record>& records) {
        std::ranges::stable_sort(records, [](const Record& a, const Record& b) {
            if (a.start.isValid() != b.start.isValid()) {
                return a.start.isValid();
            }
            return a.start > b.start;
        });
    }
};

} // namespace corvela
