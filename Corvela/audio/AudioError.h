#pragma once

#include <string>

namespace corvela {

// An error of the audio capture: the capture's own (domain "Pelnor" with small codes), the
// sound server's (domain "PulseAudio", passed on unchanged), or a cancellation. The
// description is the text shown and logged.
struct AudioError {
    std::string domain;
    int code = 0;
    std::string description;

    static AudioError pelnor(int code, std::string description) {
        return {"Pelnor", code, std::move(description)};
    }
    static AudioError server(int code, std::string description) {
        return {"PulseAudio", code, std::move(description)};
    }
    static AudioError cancellation() { return {"cancellation", 0, "cancelled"}; }

    [[nodiscard]] bool isCancellation() const { return domain == "cancellation"; }

    bool operator==(const AudioError&) const = default;
};

} // namespace corvela
