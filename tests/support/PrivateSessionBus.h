#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace corvela::test {

// A session bus of the test program's own (dbus-daemon), so that names and calls never reach
// the desktop's bus. Its address is empty when dbus-daemon is not installed or did not start.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const QString& address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

// The fixture of tests that serve and call on a private bus: one bus for the whole suite, a
// test skipped where it could not start, and the connections a test made closed at its end.
// A fixture built on it calls SetUp first and returns when IsSkipped(), and frees what uses
// its connections before calling TearDown.
class OnPrivateSessionBus : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static const QString& busAddress();
    // A connection of the test's own, named `prefix` and a number no other connection of the
    // program had (the bus library keeps connections by name).
    QDBusConnection& connectToBus(const QString& prefix);

private:
    static inline PrivateSessionBus* bus_ = nullptr;
    std::vector<std::unique_ptr<QDBusConnection>> connections_;
};

} // namespace corvela::test
