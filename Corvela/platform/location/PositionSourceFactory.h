#pragma once

#include "platform/location/PositionSource.h"

#include <QtPlugin>

#include <memory>

namespace corvela {

// What the location plugin (pelnor-location) gives: the desktop's position source. Main
// thread only.
class PositionSourceFactory {
public:
    virtual ~PositionSourceFactory() = default;
    virtual std::unique_ptr<PositionSource> makePositionSource() = 0;
};

} // namespace corvela

#define CORVELA_POSITION_SOURCE_FACTORY_IID "org.pelnor.Corvela.PositionSourceFactory/1"
Q_DECLARE_INTERFACE(corvela::PositionSourceFactory, CORVELA_POSITION_SOURCE_FACTORY_IID)
