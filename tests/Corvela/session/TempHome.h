#pragma once

#include "platform/desktop/FakeMotionSetting.h"
#include "platform/ondevice/FakeOnDeviceModel.h"
#include "session/Services.h"

#include "FakeClock.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace corvela {
class FakeOnDeviceModel;
} // namespace corvela

namespace corvela::test {

// A user's home in a temporary folder, with the XDG folders pointing into it, and the
// controller's services for it: real settings and knowledge-base folders, an in-memory
// credential store, a fake sound server, speech analyzer, classic recognizer engine,
// on-device translation and language sources, and a clock the test drives. The log lines are
// kept.
class TempHome {
public:
    TempHome();
    // The home in `existing`, which stays when this object goes: for a second process of the
    // same user.
    explicit TempHome(const QString& existing);
    ~TempHome();

    QString path(const QString& relative = {}) const;
    // Writes `text` into the settings file before the services read it.
    void writeSettingsFile(const QByteArray& text) const;
    QString settingsFilePath() const;

    // New services for this home (a new settings object over the same file).
    Services services();

    // Lets every sleep still waiting on the clock run out, for a test whose controller is
    // gone: the timers of bounded waits that finished early and the loops that were never
    // asked to stop take their last turn. Each holds the clock that holds its sleep, so left
    // waiting they would never be freed.
    void runOutSleeps();

    std::shared_ptr<pelnor::test::FakeClock> clock = std::make_shared<pelnor::test::FakeClock>();
    // The on-device model of every controller of this home.
    std::shared_ptr<FakeOnDeviceModel> onDeviceModel = std::make_shared<FakeOnDeviceModel>();
    // The desktop's reduce-motion setting of every controller of this home.
    std::shared_ptr<FakeMotionSetting> motionSetting = std::make_shared<FakeMotionSetting>();
    Services::Device device;
    std::optional<QString> demoLanguage;

    // Every line logged through the services, as (level, message).
    std::vector<std::pair<QString, QString>> logged() const;
    bool hasLogLine(const QString& message) const;
    // The messages that begin with `prefix`.
    QStringList logLines(const QString& prefix) const;

private:
    std::optional<QTemporaryDir> dir_;
    QString root_;
    QStringList savedVariables_;
    struct Log {
        mutable std::mutex mutex;
        std::vector<std::pair<QString, QString>> lines;
    };
    std::shared_ptr<Log> log_ = std::make_shared<Log>();
};

} // namespace corvela::test
