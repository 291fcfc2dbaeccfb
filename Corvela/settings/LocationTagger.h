#pragma once

#include "platform/location/Geocoder.h"
#include "platform/location/PositionSource.h"
#include "runtime/Clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace corvela {

// Gives a new meeting record its place: one location fix (never tracking), turned into a
// short place text by the configured geocoding service, else the bare coordinates. A missing
// place is no failure: a refused permission, a location error, no fix within 15 s or a second
// request while one is pending all give none.
//
// Lives on the main thread; `geocoder` may be null (no service configured).
class LocationTagger : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kFixLimit{15};

    LocationTagger(std::shared_ptr<PositionSource> source, std::shared_ptr<Geocoder> geocoder,
                   std::shared_ptr<pelnor::Clock> clock, QObject* parent = nullptr);

    // The place text: the placemark's name, its locality (or sub-administrative area) and
    // its country without repeats, joined by ", "; else the coordinates as "%.4f, %.4f".
    QCoro::Task<std::optional<QString>> currentPlace();

    // One location, or none.
    QCoro::Task<std::optional<Coordinate>> fix();

    static QString coordinateText(const Coordinate& coordinate);
    // The parts of the placemark without repeats, or none when it has none.
    static std::optional<QString> placeText(const Placemark& placemark);

private:
    void startRequest();
    void finish(std::optional<Coordinate> location);

    std::shared_ptr<PositionSource> source_;
    std::shared_ptr<Geocoder> geocoder_;
    std::shared_ptr<pelnor::Clock> clock_;
    std::optional<pelnor::Promise<std::optional<Coordinate>>> continuation_;
    quint64 request_ = 0;
    bool waitingForAuthorization_ = false;
};

} // namespace corvela
