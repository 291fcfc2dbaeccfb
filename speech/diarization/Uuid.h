#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>

namespace pelnor::speech {

// A random (version 4) identifier of segments and speakers. A value type.
class Uuid {
public:
    // A fresh random identifier; callable from any thread.
    static Uuid random();

    // "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx" in upper-case hexadecimal.
    std::string text() const;

    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
    auto operator<=>(const Uuid&) const = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

} // namespace pelnor::speech
