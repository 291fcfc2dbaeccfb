/*
 * Hands each caller a new QtPositionSource of its own, which reaches no service yet.
 */
#include "platform/location/qt/QtPositionPlugin.h"

#include "platform/location/qt/QtPositionSource.h"

namespace corvela {

std::unique_ptr<PositionSource> QtPositionPlugin::makePositionSource() {
    return std::make_unique<QtPositionSource>();
}

} // namespace corvela
