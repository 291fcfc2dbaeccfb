#pragma once

#include "binding/ListModel.h"
#include "platform/calendar/CalendarMeeting.h"

#include <QtQml/qqmlregistration.h>

namespace corvela {

// The calendar picker's events in the shared calendar context's order: each event's id and
// its entry text (title, start time, number of people) in the interface language. Its owner,
// the start screen, replaces the rows by event id whenever the context lists anew. Main thread
// only.
class CalendarMeetingRows : public CORVELA_LIST_MODEL(CalendarMeeting) {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the start screen")

public:
    enum Role { IdRole = Qt::UserRole + 1, MenuTitleRole };

    using ListModel::ListModel;

    QHash<int, QByteArray> roleNames() const override;
    // The interface language changed: every entry text is read again.
    void retranslate();

protected:
    QVariant roleData(const CalendarMeeting& meeting, int role) const override;
};

} // namespace corvela
