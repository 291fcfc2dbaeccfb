#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace corvela {

// The row edits that turn a list into its rebuilt successor, rows matched by a key that is
// unique in each list: a list a part rebuilds wholesale (the checklist, the records of a
// folder) is published to a list model as the rows that really changed, so a view keeps
// its delegates, their scroll position and their focus.
//
// The edits apply in order to the old list: first every row whose key is gone is removed
// (from the back), then the rows of the new list are walked from the front, each one moved
// up from further down, inserted or changed in place.
struct KeyedEdit {
    enum class Kind { remove, insert, move, change };
    Kind kind;
    int row;         // remove, insert, change: the row; move: the row it moves to
    int from = -1;   // move: the row it comes from (below `row`)
    int source = -1; // insert, change: the row of the new list
    bool operator==(const KeyedEdit&) const = default;
};

template <typename T, typename KeyOf>
std::vector<KeyedEdit> keyedDiff(const std::vector<T>& before, const std::vector<T>& after,
                                 KeyOf keyOf) {
    using Key = std::decay_t<std::invoke_result_t<KeyOf&, const T&>>;
    std::vector<KeyedEdit> edits;
    std::unordered_set<Key> kept;
    for (const T& row : after) {
        kept.insert(std::invoke(keyOf, row));
    }

    // The rows as the edits leave them: their keys and where each one came from.
    std::vector<Key> keys;
    std::vector<std::size_t> origin;
    for (std::size_t i = 0; i < before.size(); ++i) {
        keys.push_back(std::invoke(keyOf, before[i]));
        origin.push_back(i);
    }
    for (std::size_t i = keys.size(); i-- > 0;) {
        if (!kept.contains(keys[i])) {
            edits.push_back({KeyedEdit::Kind::remove, static_cast<int>(i)});
            keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(i));
            origin.erase(origin.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    for (std::size_t i = 0; i < after.size(); ++i) {
        const Key key = std::invoke(keyOf, after[i]);
        const int row = static_cast<int>(i);
        const auto found =
            std::find(keys.begin() + static_cast<std::ptrdiff_t>(i), keys.end(), key);
        if (found == keys.end()) {
            edits.push_back({KeyedEdit::Kind::insert, row, -1, row});
            keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(i), key);
            origin.insert(origin.begin() + static_cast<std::ptrdiff_t>(i), before.size());
            continue;
        }
        const auto at = static_cast<std::size_t>(found - keys.begin());
        if (at != i) {
            edits.push_back({KeyedEdit::Kind::move, row, static_cast<int>(at)});
            std::rotate(keys.begin() + static_cast<std::ptrdiff_t>(i), found, found + 1);
            std::rotate(origin.begin() + static_cast<std::ptrdiff_t>(i),
                        origin.begin() + static_cast<std::ptrdiff_t>(at),
                        origin.begin() + static_cast<std::ptrdiff_t>(at) + 1);
        }
        if (!(before[origin[i]] == after[i])) {
            edits.push_back({KeyedEdit::Kind::change, row, -1, row});
        }
    }
    return edits;
}

} // namespace corvela
