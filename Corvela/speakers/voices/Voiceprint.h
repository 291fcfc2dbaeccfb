#pragma once

#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace corvela {

// One take of one person's voice in the voiceprint library: every take with the same name
// is one voice. A plain value; equal when all seven fields are equal.
struct Voiceprint {
    using Time = std::chrono::system_clock::time_point;

    QString name;              // as the user gave it, in NFC
    std::vector<float> vector; // unit length when this system made it
    double seconds = 0;        // of speech the vector was made from
    Time created;              // when the take was stored
    QString device;            // the kind of device that recorded it
    std::optional<QString> project;
    std::optional<Time> session; // the start of the session that gave the take

    bool operator==(const Voiceprint&) const = default;

    // Dates keep whole seconds in the file, so two dates less than 1 s apart are one date.
    [[nodiscard]] static bool sameTime(Time a, Time b);
};

} // namespace corvela
