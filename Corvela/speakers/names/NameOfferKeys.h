#pragma once

#include <optional>

namespace corvela {

// The Up and Down arrows of a name field that move the highlight through its offers.
// Main thread, like the field it serves.
class NameOfferKeys {
public:
    // One arrow press: +1 for Down, −1 for Up, over `count` shown offers with the
    // highlighted position `chosen`. Returns whether the key was handled; an unhandled key
    // passes on (to the input method while it composes, `composing`).
    [[nodiscard]] static bool step(int count, std::optional<int>& chosen, int delta,
                                   bool composing);
};

} // namespace corvela
