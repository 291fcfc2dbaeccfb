#pragma once

#include <utility>

namespace corvela {

// The one way a published property is set: `field` takes `value` and `owner` emits `changed`
// only when the value differs, so a binding is not re-evaluated for an equal value. Returns
// whether it changed.
//     bool Readiness::setChecking(bool checking) {
//         return assign(this, checking_, checking, &Readiness::checkingChanged);
//     }
template <typename Owner, typename Field, typename Value>
bool assign(Owner* owner, Field& field, Value&& value, void (Owner::*changed)()) {
    if (field == value) {
        return false;
    }
    field = std::forward<Value>(value);
    (owner->*changed)();
    return true;
}

} // namespace corvela
