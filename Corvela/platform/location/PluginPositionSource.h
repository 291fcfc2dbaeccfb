#pragma once

#include "platform/location/PositionSource.h"

#include <QObject>
#include <QString>

#include <memory>

namespace corvela {

// The desktop's position source (Qt Positioning), from the plugin pelnor-location opened on
// the first question, so that the program maps Qt Positioning then and not at start. Without
// the plugin the source counts as denied and says once, through onFailure, why it cannot be
// opened. Lives on the main thread.
class PluginPositionSource final : public QObject, public PositionSource {
public:
    static constexpr const char* kPlugin = "pelnor-location";

    Authorization authorization() override;
    void requestAuthorization() override;
    void requestLocation() override;

private:
    // The plugin's source, made on the first call; none when the plugin cannot be opened.
    PositionSource* source();
    void later(std::function<void()> answer);

    bool opened_ = false;
    std::unique_ptr<PositionSource> source_;
    std::string error_;
};

} // namespace corvela
