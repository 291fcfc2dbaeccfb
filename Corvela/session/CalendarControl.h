#pragma once

#include "async/MainTask.h"
#include "platform/calendar/CalendarMeeting.h"
#include "runtime/LogSink.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace corvela {

class CalendarContext;
class LocationTagger;
class VocabularyControl;
class VoiceControl;
struct Services;

// The calendar and the place of a starting session. At each start the calendar's events
// around now are read: the meeting the session belongs to gives its title and its attendees
// as hot words, and the remembered voices among any listed meeting's attendees are noted as
// invited. With two or more events and none picked by the user, no meeting is chosen yet and
// only the attendees every event shares become hot words. The place is looked up once per
// start, in a task of its own. Main thread only.
class CalendarControl : public QObject {
    Q_OBJECT

public:
    struct Parts {
        VocabularyControl& vocabulary;
        VoiceControl& voices;
    };

    CalendarControl(Services& services, Parts parts, QObject* parent = nullptr);

    const std::vector<CalendarMeeting>& calendarMeetings() const { return calendarMeetings_; }
    // The user picked one of two or more events.
    bool calendarPicked() const { return calendarPicked_; }
    const std::optional<QString>& calendarMeetingID() const { return calendarMeetingID_; }
    // The chosen meeting's title when it has one; a running title never replaces it.
    const std::optional<QString>& calendarTitle() const { return calendarTitle_; }

    // Forgets the previous session's calendar context, its hot words and invited voices.
    void clearCalendarContext();
    // Reads the calendar (when "calendarNaming" is on) and fills the context.
    QCoro::Task<> loadCalendarContext();

    // Starts looking up the place; `publish` receives it (none when there is none) unless
    // this object is gone or a newer lookup started by then.
    void tagEventLocation(std::function<void(std::optional<QString>)> publish);
    const MainTask& locationTask() const { return locationTask_; }

private:
    static QCoro::Task<> findPlace(QPointer<CalendarControl> self,
                                   std::shared_ptr<LocationTagger> tagger, pelnor::LogSink log,
                                   std::function<void(std::optional<QString>)> publish,
                                   std::shared_ptr<CancellationToken> cancel);

    Services& services_;
    Parts parts_;
    std::vector<CalendarMeeting> calendarMeetings_;
    bool calendarPicked_ = false;
    std::optional<QString> calendarMeetingID_;
    std::optional<QString> calendarTitle_;
    MainTask locationTask_;
};

} // namespace corvela
