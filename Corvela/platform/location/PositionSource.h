#pragma once

#include <functional>
#include <optional>
#include <string>

namespace corvela {

struct Coordinate {
    double latitude = 0;
    double longitude = 0;

    bool operator==(const Coordinate&) const = default;
};

// Where the machine is, one fix at a time. Answers arrive through the callbacks, on the
// thread the source lives on (the main thread), never from inside the request call.
class PositionSource {
public:
    enum class Authorization { NotDetermined, Denied, Authorized };

    virtual ~PositionSource() = default;

    virtual Authorization authorization() = 0;
    // Asks the user; the answer comes through onAuthorizationChanged.
    virtual void requestAuthorization() = 0;
    // Asks for one fix; it comes through onLocations or onFailure.
    virtual void requestLocation() = 0;

    std::function<void(Authorization)> onAuthorizationChanged;
    std::function<void(std::optional<Coordinate> latest)> onLocations;
    std::function<void(const std::string& error)> onFailure;
};

} // namespace corvela
