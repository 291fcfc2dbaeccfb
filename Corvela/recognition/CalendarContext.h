#pragma once

#include "platform/calendar/CalendarMeeting.h"
#include "platform/calendar/CalendarStore.h"
#include "runtime/Clock.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvela {

// The calendar events running now or starting within 15 minutes, the likeliest first
// (accepted before unanswered before declined, then the later start, then the title), and
// the one the user picked. While the setting "calendarNaming" is off it lists nothing and
// never asks for access. The application makes one and shares it. Main thread only.
class CalendarContext : public QObject {
    Q_OBJECT
public:
    CalendarContext(std::shared_ptr<CalendarStore> store, std::function<bool()> calendarNaming,
                    std::shared_ptr<pelnor::Clock> clock, QObject* parent = nullptr);

    // Reloads the meetings; never fails.
    QCoro::Task<> refresh();

    [[nodiscard]] const std::vector<CalendarMeeting>& meetings() const { return meetings_; }
    [[nodiscard]] const std::optional<QString>& pickedID() const { return pickedID_; }
    void setPickedID(std::optional<QString> id);
    // Access to the calendars was refused.
    [[nodiscard]] bool denied() const { return denied_; }
    // No calendar file or folder is named: nothing to list, and no error.
    [[nodiscard]] bool notConnected() const { return notConnected_; }

    // The picked meeting, else the first; none when nothing is listed.
    [[nodiscard]] std::optional<CalendarMeeting> chosenMeeting() const;
    // Two or more meetings and none of them picked.
    [[nodiscard]] bool needsPick() const;

signals:
    void meetingsChanged();
    void pickedIDChanged();
    void deniedChanged();
    void notConnectedChanged();

private:
    void setDenied(bool denied);
    void setNotConnected(bool notConnected);
    void publish(std::vector<CalendarMeeting> meetings);

    std::shared_ptr<CalendarStore> store_;
    std::function<bool()> calendarNaming_;
    std::shared_ptr<pelnor::Clock> clock_;
    std::vector<CalendarMeeting> meetings_;
    std::optional<QString> pickedID_;
    bool denied_ = false;
    bool notConnected_ = false;
};

} // namespace corvela
