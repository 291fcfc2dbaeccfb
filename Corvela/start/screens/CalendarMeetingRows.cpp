/*
 * Offers each calendar meeting to QML as an id and a menu title built at every read, so a language
 * change needs only a change signal.
 */
#include "start/screens/CalendarMeetingRows.h"

#include "start/screens/StartEvent.h"

namespace corvela {

QHash<int, QByteArray> CalendarMeetingRows::roleNames() const {
    return {{IdRole, "meetingId"}, {MenuTitleRole, "menuTitle"}};
}

void CalendarMeetingRows::retranslate() {
    // With no rows, the last index would be −1.
    if (count() > 0) {
        emit dataChanged(index(0), index(count() - 1), {MenuTitleRole});
    }
}

QVariant CalendarMeetingRows::roleData(const CalendarMeeting& meeting, int role) const {
    switch (role) {
    case IdRole:
        return meeting.id;
    case MenuTitleRole:
        return StartEvent::meetingMenuTitle(meeting, QLocale());
    default:
        return {};
    }
}

} // namespace corvela
