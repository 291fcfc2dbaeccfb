#pragma once

#include <cstdint>

namespace corvela {

// The three global hot keys, Ctrl+Alt+Super with S, P and O; the value is also the key's
// identifier in its registration.
enum class HotKeyAction : std::uint32_t {
    startStop = 1,   // start a session, or end the running one
    pauseResume = 2, // pause or resume listening during a session
    overlay = 3,     // hide or show the captions in a session; the start window otherwise
};

} // namespace corvela
