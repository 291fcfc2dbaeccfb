#pragma once

#include "platform/reminders/ReminderStore.h"

#include <QStringList>

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace corvela {

// Keeps what it is given; access, a failing save (by its index) and a failing commit are set
// by the test.
class FakeReminderStore final : public ReminderStore {
public:
    bool hasAccess() override;
    std::expected<void, QString> save(const QString& title, const QString& notes) override;
    std::expected<void, QString> commit() override;

    void setAccess(bool access);
    void failSaveAt(int index, QString error);
    void failCommit(QString error);

    // Saved reminders (title, notes) and whether commit() succeeded.
    std::vector<std::pair<QString, QString>> saved() const;
    bool committed() const;

private:
    mutable std::mutex mutex_;
    bool access_ = true;
    std::optional<std::pair<int, QString>> failSave_;
    std::optional<QString> failCommit_;
    std::vector<std::pair<QString, QString>> saved_;
    bool committed_ = false;
};

} // namespace corvela
