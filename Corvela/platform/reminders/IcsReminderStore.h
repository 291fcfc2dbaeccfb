#pragma once

#include "platform/desktop/UrlOpener.h"
#include "platform/reminders/ReminderStore.h"
#include "runtime/Clock.h"

#include <QStringList>

#include <expected>
#include <functional>
#include <memory>
#include <vector>

namespace corvela {

// Reminders as an iCalendar file (RFC 5545), one VTODO each, that the desktop's calendar
// program opens and imports. Access means the desktop has a program for "text/calendar".
// commit() writes "reminders.ics" into a folder from `newFolder` (the application passes its
// private export folders) and opens it.
class IcsReminderStore final : public ReminderStore {
public:
    using FolderMaker = std::function<std::expected<QString, QString>()>;

    IcsReminderStore(std::shared_ptr<UrlOpener> opener, FolderMaker newFolder,
                     std::shared_ptr<pelnor::Clock> clock);

    bool hasAccess() override;
    std::expected<void, QString> save(const QString& title, const QString& notes) override;
    std::expected<void, QString> commit() override;

    // The calendar text of the reminders saved so far.
    QByteArray calendar() const;

private:
    struct Reminder {
        QString title;
        QString notes;
    };

    std::shared_ptr<UrlOpener> opener_;
    FolderMaker newFolder_;
    std::shared_ptr<pelnor::Clock> clock_;
    std::vector<Reminder> saved_;
};

} // namespace corvela
