/*
 * Works out which calendar event a session belongs to and passes its title and people on to the
 * other parts. Loading settles the event at once when there is no doubt; otherwise
 * matchCalendarByPresence() chooses it later from the names heard, using the event list and the
 * picked flag that loading left behind. Both ways end in applyCalendarMeeting(). The place lookup
 * shares none of this state and runs as a task that a newer lookup cancels.
 */
#include "session/live/CalendarControl.h"

#include "languages/L10n.h"
#include "recognition/CalendarContext.h"
#include "session/Services.h"
#include "session/live/CaptionControl.h"
#include "session/live/RecognizerControl.h"
#include "session/speakers/VoiceControl.h"
#include "session/vocabulary/VocabularyControl.h"
#include "settings/LocationTagger.h"
#include "settings/Settings.h"
#include "speakers/names/NameMatcher.h"

#include <algorithm>

namespace corvela {

CalendarControl::CalendarControl(Services& services, Parts parts, QObject* parent)
    : QObject(parent), services_(services), parts_(parts) {}

// Loading returns early when calendar naming is off, so without this call a session would keep the
// title and hot words of the one before.
void CalendarControl::clearCalendarContext() {
    calendarTitle_.reset();
    parts_.vocabulary.setSessionHotwords({});
    calendarMeetings_.clear();
    calendarMeetingID_.reset();
    calendarPicked_ = false;
    parts_.voices.setInvitedVoices({});
}

QCoro::Task<> CalendarControl::loadCalendarContext() {
    if (!services_.settings->boolean(QStringLiteral("calendarNaming")) || !services_.calendar) {
        co_return;
    }
    // This object may be destroyed while the refresh is awaited. The coroutine therefore holds its
    // own share of the calendar, and touches members again only after `self` has been tested.
    QPointer<CalendarControl> self = this;
    const std::shared_ptr<CalendarContext> calendar = services_.calendar;
    co_await calendar->refresh();
    if (!self) {
        co_return;
    }
    calendarMeetings_ = calendar->meetings();
    const std::size_t count = calendarMeetings_.size();
    // With fewer than two events there is nothing to pick from, so a stored pick does not count.
    calendarPicked_ = count >= 2 && calendar->pickedID().has_value();

    // Without a voice store no name is known, and the invited list stays empty.
    const auto& store = parts_.voices.voiceStore();
    const QStringList known = store ? store->names() : QStringList();
    QStringList invited;
    for (const CalendarMeeting& meeting : calendarMeetings_) {
        for (const QString& name : NameMatcher::matchAttendees(known, meeting.attendees).keys()) {
            // One person can attend several of the events but is noted once.
            if (!invited.contains(name)) {
                invited << name;
            }
        }
    }
    parts_.voices.setInvitedVoices(invited);
    const QString invitedPart =
        QStringLiteral(", %1 invited with a remembered voice").arg(invited.size());

    // Settled at once: at most one event, or the user's own pick. When the calendar then gives no
    // meeting, nothing is applied or logged.
    if (count < 2 || calendarPicked_) {
        const std::optional<CalendarMeeting> chosen = calendar->chosenMeeting();
        if (!chosen) {
            co_return;
        }
        applyCalendarMeeting(*chosen);
        QString line = QStringLiteral("[event] calendar: ") + chosen->title +
                       QStringLiteral(" (%1 attendees)").arg(chosen->attendees.size());
        if (calendarPicked_) {
            line += QStringLiteral(", picked by the user out of %1").arg(count);
        }
        services_.logInfo(line + invitedPart);
        co_return;
    }

    // Which meeting this is waits for the people heard; meanwhile only the names that every
    // listed meeting shares are hot words.
    QStringList shared;
    QStringList counts;
    // A name shared by all events must be among the first event's attendees, so only those are
    // tested. Events with the attendees A, B and B, C leave just B.
    for (const QString& attendee : calendarMeetings_.front().attendees) {
        if (std::ranges::all_of(calendarMeetings_, [&](const CalendarMeeting& meeting) {
                return meeting.attendees.contains(attendee);
            })) {
            shared << attendee;
        }
    }
    for (const CalendarMeeting& meeting : calendarMeetings_) {
        counts << QString::number(meeting.attendees.size());
    }
    parts_.vocabulary.setSessionHotwords(shared);
    services_.logInfo(QStringLiteral("[event] calendar: %1 events now (").arg(count) +
                      counts.join(QStringLiteral(" / ")) +
                      QStringLiteral(" attendees), none picked: waiting for the people heard; ") +
                      QString::number(invited.size()) +
                      QStringLiteral(" invited with a remembered voice"));
}

void CalendarControl::applyCalendarMeeting(const CalendarMeeting& meeting) {
    // matchCalendarByPresence() compares its pick with this id, so an event already in use is not
    // applied and announced again.
    calendarMeetingID_ = meeting.id;
    calendarTitle_ = meeting.title.isEmpty() ? std::nullopt : std::optional(meeting.title);
    parts_.vocabulary.setSessionHotwords(meeting.attendees);
}

void CalendarControl::matchCalendarByPresence() {
    if (calendarMeetings_.size() < 2 || calendarPicked_) {
        return;
    }
    const CaptionModel& captions = parts_.captions.captions();
    QStringList present;
    // Names given by hand and names guessed by voice count alike, and a name found in both maps or
    // on two slots counts once.
    for (const auto* names : {&captions.speakerNames, &captions.voiceGuess}) {
        for (const auto& [slot, name] : *names) {
            if (!present.contains(name)) {
                present << name;
            }
        }
    }
    // Sorting makes the list independent of which speaker got which slot.
    present.sort();
    const auto pick = NameMatcher::meetingForPeople(calendarMeetings_, present);
    // The choice stays open: when more people are heard, a later call may move the session from
    // one event to another. Only an unclear result or the same event ends here.
    if (!pick || pick->id == calendarMeetingID_) {
        return;
    }
    const auto meeting = std::ranges::find(calendarMeetings_, pick->id, &CalendarMeeting::id);
    if (meeting == calendarMeetings_.end()) {
        return;
    }
    const CalendarMeeting& taken = *meeting;
    applyCalendarMeeting(taken);
    // The hot words have just changed in the middle of a session, so the recognizer's context is
    // refreshed to match.
    parts_.recognizer.refreshRecognizerContext();
    services_.logInfo(QStringLiteral("[event] calendar: taken to be ") + taken.title +
                      QStringLiteral(" (%1 attendees) from %2 of its people")
                          .arg(taken.attendees.size())
                          .arg(pick->names.size()));
    const QString shown = taken.title.isEmpty() ? L10n::pair(QStringLiteral("（无标题日程）"),
                                                             QStringLiteral("(untitled event)"))
                                                : taken.title;
    parts_.captions.statusLine(
        L10n::pair(QStringLiteral("按在场的人，这场是日程「%@」（%@）"),
                   QStringLiteral("Going by who is here, this is the event “%@” (%@)"),
                   {shown, pick->names.join(QStringLiteral(", "))}));
}

void CalendarControl::tagEventLocation(std::function<void(std::optional<QString>)> publish) {
    if (!services_.locationTagger) {
        return;
    }
    QPointer<CalendarControl> self = this;
    // Cancelled before the handle is replaced, so an older lookup that ends late does not publish
    // over the newer one.
    locationTask_.cancel();
    locationTask_ = MainTask::start([&](std::shared_ptr<CancellationToken> cancel) {
        return findPlace(self, services_.locationTagger, services_.log, std::move(publish),
                         std::move(cancel));
    });
}

// Static, with every argument taken by value, because the lookup can outlast both the call that
// started it and this object.
QCoro::Task<> CalendarControl::findPlace(QPointer<CalendarControl> self,
                                         std::shared_ptr<LocationTagger> tagger,
                                         pelnor::LogSink log,
                                         std::function<void(std::optional<QString>)> publish,
                                         std::shared_ptr<CancellationToken> cancel) {
    const std::optional<QString> place = co_await tagger->currentPlace();
    // Cancelling does not cut the lookup short: the place found is still logged below through the
    // copied sink, but it is not published.
    if (self && !cancel->isCancelled()) {
        publish(place);
    }
    const QString line =
        QStringLiteral("[event] location=") + place.value_or(QStringLiteral("none"));
    log(pelnor::LogLevel::Info, line.toStdString());
}

} // namespace corvela
