/*
 * Reports Qt's network information as a NetworkPathStatus, once through the event loop after
 * start() and then on each change signal. Every report reads the current values afresh instead of
 * those the signal carries.
 */
#include "platform/network/QtNetworkPath.h"

#include <QMetaObject>
#include <QNetworkInformation>

namespace corvela {

namespace {

QNetworkInformation* information() {
    using Feature = QNetworkInformation::Feature;
    // The backend is loaded once per process, and a failure is remembered too.
    static const bool loaded =
        QNetworkInformation::loadBackendByFeatures(Feature::Reachability | Feature::Metered);
    return loaded ? QNetworkInformation::instance() : nullptr;
}

} // namespace

QtNetworkPath::QtNetworkPath() = default;

void QtNetworkPath::start(Update update) {
    update_ = std::move(update);
    running_ = true;
    if (QNetworkInformation* info = information()) {
        connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { report(); });
        connect(info, &QNetworkInformation::isMeteredChanged, this, [this] { report(); });
    }
    QMetaObject::invokeMethod(this, [this] { report(); }, Qt::QueuedConnection);
}

void QtNetworkPath::cancel() {
    running_ = false;
    if (QNetworkInformation* info = information()) {
        disconnect(info, nullptr, this, nullptr);
    }
}

void QtNetworkPath::report() {
    // A report still queued when cancel() runs ends here.
    if (!running_ || !update_) {
        return;
    }
    // Without a backend the status keeps its defaults, all false.
    NetworkPathStatus status;
    if (QNetworkInformation* info = information()) {
        // Only Online counts; a link that reaches just the local network is not satisfied.
        status.satisfied = info->reachability() == QNetworkInformation::Reachability::Online;
        status.expensive = info->isMetered();
    }
    update_(status);
}

} // namespace corvela
