#pragma once

#include "platform/location/PositionSource.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace corvela {

struct Placemark {
    std::optional<QString> name;
    std::optional<QString> locality;
    std::optional<QString> subAdministrativeArea;
    std::optional<QString> country;
};

// Turns a coordinate into the place around it through a geocoding service that the user has
// configured; there is none unless one is. None when the service fails or knows no place.
// Main thread.
class Geocoder {
public:
    virtual ~Geocoder() = default;
    virtual QCoro::Task<std::optional<Placemark>> reverseGeocode(Coordinate coordinate) = 0;
};

} // namespace corvela
