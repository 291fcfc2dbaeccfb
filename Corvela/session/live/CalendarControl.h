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
class CaptionControl;
class LocationTagger;
class RecognizerControl;
class VocabularyControl;
class VoiceControl;
struct Services;

// The calendar and the place of a starting session. At each start the calendar's events
// around now are read: the meeting the session belongs to gives its title and its attendees
// as hot words, and the remembered voices among any listed meeting's attendees are noted as
// invited. With two or more events and none picked by the user, no meeting is chosen yet and
// only the attendees every event shares become hot words; the names of the speakers present
// (given or guessed by voice) later tell which event it is. The place is looked up once per
// start, in a task of its own. Main thread only.
class CalendarControl : public QObject {
    Q_OBJECT

public:
    // Other parts of the controller, which owns them; they outlive this one.
    struct Parts {
        VocabularyControl& vocabulary;
        VoiceControl& voices;
        CaptionControl& captions;
        RecognizerControl& recognizer;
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
    // Makes `meeting` the session's event: its id, its title (none when empty) and its
    // attendees as the session's hot words.
    void applyCalendarMeeting(const CalendarMeeting& meeting);
    // With two or more events and none picked by the user: takes the event whose attendees
    // alone explain strictly more of the present speakers' names than any other's, and says
    // so. Run after every change of the names present.
    void matchCalendarByPresence();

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
