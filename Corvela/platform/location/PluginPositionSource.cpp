#include "platform/location/PluginPositionSource.h"

#include "platform/location/PositionSourceFactory.h"
#include "platform/plugins/ProgramPlugin.h"

#include <QMetaObject>

namespace corvela {

void PluginPositionSource::later(std::function<void()> answer) {
    QMetaObject::invokeMethod(this, std::move(answer), Qt::QueuedConnection);
}

PositionSource* PluginPositionSource::source() {
    if (opened_) {
        return source_.get();
    }
    // Set before the attempt, so a plugin that failed to open is not tried again.
    opened_ = true;
    const auto factory = ProgramPlugin::open<PositionSourceFactory>(QString::fromLatin1(kPlugin));
    if (!factory) {
        error_ = factory.error().toStdString();
        later([this] {
            if (onFailure) {
                onFailure(error_);
            }
        });
        return nullptr;
    }
    source_ = (*factory)->makePositionSource();
    // The callbacks are looked up when an answer arrives, so the owner may set or replace them
    // after the source was made.
    source_->onAuthorizationChanged = [this](Authorization status) {
        if (onAuthorizationChanged) {
            onAuthorizationChanged(status);
        }
    };
    source_->onLocations = [this](std::optional<Coordinate> latest) {
        if (onLocations) {
            onLocations(latest);
        }
    };
    source_->onFailure = [this](const std::string& error) {
        if (onFailure) {
            onFailure(error);
        }
    };
    return source_.get();
}

PositionSource::Authorization PluginPositionSource::authorization() {
    // The call to source() must come first, since it fills source_.
    return source() ? source_->authorization() : Authorization::Denied;
}

void PluginPositionSource::requestAuthorization() {
    if (source()) {
        source_->requestAuthorization();
        return;
    }
    later([this] {
        if (onAuthorizationChanged) {
            onAuthorizationChanged(Authorization::Denied);
        }
    });
}

void PluginPositionSource::requestLocation() {
    if (source()) {
        source_->requestLocation();
        return;
    }
    later([this] {
        if (onFailure) {
            onFailure(error_);
        }
    });
}

} // namespace corvela
