#pragma once

#include "platform/location/PositionSourceFactory.h"

#include <QObject>

namespace corvela {

// The root object of the plugin pelnor-location: Qt Positioning's position source.
class QtPositionPlugin final : public QObject, public PositionSourceFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVELA_POSITION_SOURCE_FACTORY_IID)
    Q_INTERFACES(corvela::PositionSourceFactory)
public:
    std::unique_ptr<PositionSource> makePositionSource() override;
};

} // namespace corvela
