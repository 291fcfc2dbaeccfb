#pragma once

#include "platform/calendar/CalendarStore.h"

#include <QStringList>

#include <functional>

namespace corvela {

// Calendars as .ics files, or folders of them, that the user names. With none named no
// calendar is connected (not an error). Files that cannot be read or parsed are skipped.
// The user is the attendee whose address is one of `ownAddresses` (compared without case,
// "mailto:" removed). Both lists are asked for again at every read, so that a change of the
// user's settings counts from the next one.
class IcsCalendarStore final : public CalendarStore {
public:
    using Paths = std::function<QStringList()>;
    using Addresses = std::function<QStringList()>;

    IcsCalendarStore(Paths paths, Addresses ownAddresses);

    Access access() const override;
    QCoro::Task<> requestAccess() override;
    // Read and expanded on a worker thread.
    QCoro::Task<std::vector<CalendarEvent>>
    events(std::chrono::system_clock::time_point from,
           std::chrono::system_clock::time_point to) override;

private:
    Paths paths_;
    Addresses ownAddresses_;
};

} // namespace corvela
