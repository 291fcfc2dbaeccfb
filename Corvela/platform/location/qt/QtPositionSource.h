#pragma once

#include "platform/location/PositionSource.h"

#include <QObject>

#include <memory>

class QGeoPositionInfoSource;

namespace corvela {

// The desktop's location service through Qt Positioning (GeoClue2 on Linux), which asks the
// user itself where the desktop does. Without a location service the source counts as
// denied. The service is reached on the first question. Built into the plugin
// pelnor-location. Lives on the main thread.
class QtPositionSource final : public QObject, public PositionSource {
    Q_OBJECT
public:
    QtPositionSource();
    ~QtPositionSource() override;

    Authorization authorization() override;
    void requestAuthorization() override;
    void requestLocation() override;

private:
    // The service's source, made on the first call; none without a location service.
    QGeoPositionInfoSource* source();

    bool made_ = false;
    std::unique_ptr<QGeoPositionInfoSource> source_;
};

} // namespace corvela
