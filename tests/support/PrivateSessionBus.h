#pragma once

#include <QProcess>
#include <QString>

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

} // namespace corvela::test
