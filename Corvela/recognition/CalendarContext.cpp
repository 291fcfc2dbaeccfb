/*
 * Keeps the meetings around the present moment and the user's pick among them, and signals when
 * either changes. refresh() passes the setting, then the access state, then loads, filters and
 * sorts events. State is written through functions that compare first, so a signal means a real
 * change. chosenMeeting() and needsPick() match the pick against the current list by id.
 */
#include "recognition/CalendarContext.h"

#include <QCollator>
#include <QPointer>

#include <algorithm>

namespace corvela {

using namespace std::chrono_literals;

CalendarContext::CalendarContext(std::shared_ptr<CalendarStore> store,
                                 std::function<bool()> calendarNaming,
                                 std::shared_ptr<pelnor::Clock> clock, QObject* parent)
    : QObject(parent), store_(std::move(store)), calendarNaming_(std::move(calendarNaming)),
      clock_(std::move(clock)) {}

QCoro::Task<> CalendarContext::refresh() {
    if (!calendarNaming_()) {
        publish({});
        co_return;
    }
    if (store_->access() == CalendarStore::Access::NotDetermined) {
        co_await store_->requestAccess();
    }
    // Read again because the request above may have changed it.
    const auto access = store_->access();
    setNotConnected(access == CalendarStore::Access::NotConnected);
    if (access != CalendarStore::Access::FullAccess) {
        // Depends on setNotConnected() having run just before: a store that is not connected is
        // not reported as a refusal.
        setDenied(!notConnected_);
        publish({});
        co_return;
    }
    setDenied(false);
    const auto now = clock_->wall();
    // This object may be destroyed while the load is suspended, so no member may be touched
    // afterwards until the pointer is checked. The local store copy keeps the store alive
    // meanwhile.
    QPointer<CalendarContext> self(this);
    const std::shared_ptr<CalendarStore> store = store_;
    const std::vector<CalendarEvent> events = co_await store->events(now - 900s, now + 900s);
    if (!self) {
        co_return;
    }
    std::vector<CalendarMeeting> listed;
    // At 10:00 a meeting ending at 10:00 is left out, while one starting at 10:15 is kept.
    for (const CalendarEvent& event : events) {
        if (auto meeting = CalendarMeeting::fromEvent(event);
            meeting && meeting->end > now && meeting->start <= now + 900s) {
            listed.push_back(std::move(*meeting));
        }
    }
    QCollator collator;
    // Puts "Review 2" before "Review 10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::ranges::stable_sort(listed, [&](const CalendarMeeting& a, const CalendarMeeting& b) {
        if (a.answer != b.answer) {
            return a.answer < b.answer;
        }
        if (a.start != b.start) {
            return a.start > b.start;
        }
        return collator.compare(a.title, b.title) < 0;
    });
    publish(std::move(listed));
    // Must follow publish(), since it looks for the pick in the new list.
    if (pickedID_ && std::ranges::none_of(
                         meetings_, [&](const CalendarMeeting& m) { return m.id == *pickedID_; })) {
        setPickedID(std::nullopt);
    }
}

void CalendarContext::publish(std::vector<CalendarMeeting> meetings) {
    if (meetings == meetings_) {
        return;
    }
    meetings_ = std::move(meetings);
    emit meetingsChanged();
}

void CalendarContext::setDenied(bool denied) {
    if (denied_ != denied) {
        denied_ = denied;
        emit deniedChanged();
    }
}

void CalendarContext::setNotConnected(bool notConnected) {
    if (notConnected_ != notConnected) {
        notConnected_ = notConnected;
        emit notConnectedChanged();
    }
}

void CalendarContext::setPickedID(std::optional<QString> id) {
    if (pickedID_ != id) {
        pickedID_ = std::move(id);
        emit pickedIDChanged();
    }
}

std::optional<CalendarMeeting> CalendarContext::chosenMeeting() const {
    for (const auto& meeting : meetings_) {
        if (pickedID_ && meeting.id == *pickedID_) {
            return meeting;
        }
    }
    if (meetings_.empty()) {
        return std::nullopt;
    }
    return meetings_.front();
}

bool CalendarContext::needsPick() const {
    return meetings_.size() >= 2 && std::ranges::none_of(meetings_, [&](const CalendarMeeting& m) {
               return pickedID_ && m.id == *pickedID_;
           });
}

} // namespace corvela
