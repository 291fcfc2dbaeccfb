/*
 * Starts a dbus-daemon and takes its address from the first line it prints. The suite's fixture
 * holds one such bus for all its tests and hands out connections that each test gives back in
 * TearDown.
 */
#include "PrivateSessionBus.h"

#include <QStandardPaths>
#include <QTest>

namespace corvela::test {

PrivateSessionBus::PrivateSessionBus() {
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        return;
    }
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
    // Waits up to 20 s while the event loop runs; on a time-out the address stays empty, which
    // SetUp turns into a skip.
    if (QTest::qWaitFor([this] { return daemon_.canReadLine(); }, 20'000)) {
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
}

PrivateSessionBus::~PrivateSessionBus() {
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.kill();
        daemon_.waitForFinished();
    }
}

void OnPrivateSessionBus::SetUpTestSuite() {
    bus_ = new PrivateSessionBus;
}

void OnPrivateSessionBus::TearDownTestSuite() {
    delete bus_;
    bus_ = nullptr;
}

void OnPrivateSessionBus::SetUp() {
    if (busAddress().isEmpty()) {
        GTEST_SKIP() << "dbus-daemon is not installed";
    }
}

void OnPrivateSessionBus::TearDown() {
    for (const auto& connection : connections_) {
        // The library keeps its own reference under the name, so destroying our objects alone
        // would leave the connection open.
        QDBusConnection::disconnectFromBus(connection->name());
    }
    connections_.clear();
}

const QString& OnPrivateSessionBus::busAddress() {
    return bus_->address();
}

QDBusConnection& OnPrivateSessionBus::connectToBus(const QString& prefix) {
    static int made = 0;
    // The counter runs on across tests: prefix "svc" may give "svc-1", then "svc-2". Holding
    // pointers keeps returned references valid when the vector grows.
    connections_.push_back(std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(busAddress(), prefix + QStringLiteral("-%1").arg(++made))));
    return *connections_.back();
}

} // namespace corvela::test
