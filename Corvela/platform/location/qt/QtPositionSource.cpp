/*
 * Wraps Qt's default position source and turns its signals into the callbacks of PositionSource.
 * The Qt source is made and connected once, by whichever question comes first. Answers known at
 * once are queued on this object, so that callers never see a callback from inside their own
 * request.
 */
#include "platform/location/qt/QtPositionSource.h"

#include <QGeoPositionInfoSource>
#include <QMetaObject>
#include <QVariantMap>

namespace corvela {
namespace {

constexpr int kRequestTimeoutMs = 30'000;

} // namespace

// Constructor and destructor are defined here because the header only declares
// QGeoPositionInfoSource, and the unique_ptr needs the whole type to delete it.
QtPositionSource::QtPositionSource() = default;

QGeoPositionInfoSource* QtPositionSource::source() {
    if (made_) {
        return source_.get();
    }
    // Set before the attempt, so a machine without a location service is asked only once.
    made_ = true;
    // GeoClue grants access per application, named by its desktop file.
    source_.reset(QGeoPositionInfoSource::createDefaultSource(
        {{QStringLiteral("desktopId"), QStringLiteral("pelnor")}}, nullptr));
    if (!source_) {
        return nullptr;
    }
    connect(source_.get(), &QGeoPositionInfoSource::positionUpdated, this,
            [this](const QGeoPositionInfo& info) {
                if (!onLocations) {
                    return;
                }
                // An update without a usable position still answers the request, with no
                // coordinate.
                if (!info.isValid()) {
                    onLocations(std::nullopt);
                    return;
                }
                onLocations(
                    Coordinate{info.coordinate().latitude(), info.coordinate().longitude()});
            });
    connect(source_.get(), &QGeoPositionInfoSource::errorOccurred, this,
            [this](QGeoPositionInfoSource::Error error) {
                if (onFailure) {
                    onFailure(error == QGeoPositionInfoSource::UpdateTimeoutError
                                  ? "no position within the time limit"
                                  : "location service error " + std::to_string(int(error)));
                }
            });
    return source_.get();
}

QtPositionSource::~QtPositionSource() = default;

PositionSource::Authorization QtPositionSource::authorization() {
    // An access error reported after a request turns a later answer from Authorized to Denied.
    // NotDetermined is never given.
    if (!source() || source_->error() == QGeoPositionInfoSource::AccessError) {
        return Authorization::Denied;
    }
    return Authorization::Authorized;
}

void QtPositionSource::requestAuthorization() {
    // The location service asks the user on the first request itself.
    const Authorization answer = authorization();
    // The answer is fixed now but delivered from the event loop; if this object is destroyed
    // first, Qt drops the queued call.
    QMetaObject::invokeMethod(
        this,
        [this, answer] {
            if (onAuthorizationChanged) {
                onAuthorizationChanged(answer);
            }
        },
        Qt::QueuedConnection);
}

void QtPositionSource::requestLocation() {
    if (!source()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (onFailure) {
                    onFailure("no location service");
                }
            },
            Qt::QueuedConnection);
        return;
    }
    // The location service's own limit; the tagger keeps a shorter one on its clock.
    source_->requestUpdate(kRequestTimeoutMs);
}

} // namespace corvela
