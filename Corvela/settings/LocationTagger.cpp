/*
 * Obtains one location fix at a time and turns it into text. fix() keeps a promise in
 * continuation_ and then finishes at once, asks for permission or starts a request. The source's
 * callbacks and the time limit all end in finish(), which settles that promise. currentPlace()
 * awaits the fix, then the geocoder.
 */
#include "settings/LocationTagger.h"

#include "async/CoreAwait.h"
#include "settings/AppLog.h"

#include <QCoreApplication>
#include <QPointer>

namespace corvela {

using Authorization = PositionSource::Authorization;

LocationTagger::LocationTagger(std::shared_ptr<PositionSource> source,
                               std::shared_ptr<Geocoder> geocoder,
                               std::shared_ptr<pelnor::Clock> clock, QObject* parent)
    : QObject(parent), source_(std::move(source)), geocoder_(std::move(geocoder)),
      clock_(std::move(clock)) {
    // Acts only on a decision that fix() is waiting for; a status still undecided, or a change at
    // another time, is ignored.
    source_->onAuthorizationChanged = [this](Authorization status) {
        if (!waitingForAuthorization_ || status == Authorization::NotDetermined) {
            return;
        }
        waitingForAuthorization_ = false;
        if (status == Authorization::Authorized) {
            startRequest();
        } else {
            finish(std::nullopt);
        }
    };
    source_->onLocations = [this](std::optional<Coordinate> latest) { finish(latest); };
    source_->onFailure = [this](const std::string& error) {
        appLog(QStringLiteral("I"), QStringLiteral("[location] ") + QString::fromStdString(error));
        finish(std::nullopt);
    };
}

// Four decimals: 48.85837 and 2.29448 give "48.8584, 2.2945".
QString LocationTagger::coordinateText(const Coordinate& coordinate) {
    return QStringLiteral("%1, %2")
        .arg(coordinate.latitude, 0, 'f', 4)
        .arg(coordinate.longitude, 0, 'f', 4);
}

std::optional<QString> LocationTagger::placeText(const Placemark& placemark) {
    QStringList parts;
    for (const auto& part :
         {placemark.name, placemark.locality ? placemark.locality : placemark.subAdministrativeArea,
          placemark.country}) {
        // Skips absent and repeated parts: "Singapore" as name, locality and country gives just
        // "Singapore".
        if (part && !parts.contains(*part)) {
            parts.append(*part);
        }
    }
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    return parts.join(QStringLiteral(", "));
}

QCoro::Task<std::optional<QString>> LocationTagger::currentPlace() {
    const auto location = co_await fix();
    if (!location) {
        co_return std::nullopt;
    }
    if (geocoder_) {
        if (const auto placemark = co_await geocoder_->reverseGeocode(*location)) {
            if (auto text = placeText(*placemark)) {
                co_return text;
            }
        }
    }
    // Reached without a geocoder, without a placemark, or when the placemark has no parts.
    co_return coordinateText(*location);
}

QCoro::Task<std::optional<Coordinate>> LocationTagger::fix() {
    if (continuation_) {
        co_return std::nullopt; // one request at a time; the pending one goes on
    }
    pelnor::Promise<std::optional<Coordinate>> answer;
    // Stored before the source is called, because finish() drops an answer that arrives while
    // nothing is pending.
    continuation_ = answer;
    switch (source_->authorization()) {
    case Authorization::Denied:
        finish(std::nullopt);
        break;
    case Authorization::NotDetermined:
        waitingForAuthorization_ = true;
        source_->requestAuthorization();
        break;
    case Authorization::Authorized:
        startRequest();
        break;
    }
    auto result = co_await awaitCore(answer.future(), this);
    co_return result.value_or(std::nullopt);
}

void LocationTagger::startRequest() {
    // The first request gets number 1 and finish() raises the counter to 2, so the limit set for 1
    // no longer matches. The limit starts here and not in fix(), so the wait for permission does
    // not use it up.
    const quint64 request = ++request_;
    source_->requestLocation();
    QPointer<LocationTagger> self(this);
    clock_->sleep(kFixLimit).then([self, request](const auto&) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, request] {
                // The limit belongs to its own request: a later one keeps its full time.
                if (self && self->request_ == request) {
                    self->finish(std::nullopt);
                }
            },
            Qt::QueuedConnection);
    });
}

void LocationTagger::finish(std::optional<Coordinate> location) {
    if (!continuation_) {
        return;
    }
    auto answer = *continuation_;
    // Cleared before the promise is set, so that code resumed by the answer can call fix() again
    // and is not turned away as a second request.
    continuation_.reset();
    ++request_; // the limit of the finished request no longer applies
    answer.set(location);
}

} // namespace corvela
