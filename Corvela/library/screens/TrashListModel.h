#pragma once

#include "library/screens/KeyedListModel.h"
#include "records/TrashedItem.h"

#include <QDateTime>

#include <functional>

namespace corvela {

class TrashControl;

// Recently deleted: one row per item of the trash, newest deletion first, with the days it
// has left; restoring and deleting for good go to the trash's owner, whose announcements
// change only the rows that changed. Main thread only.
class TrashListModel : public KeyedListModel<TrashedItem> {
    Q_OBJECT

public:
    enum Role {
        NameRole = Qt::UserRole + 1, // the item's display name
        DetailRole,                  // "Apollo · 30 days left"
        IsRecordRole,
        ObjectNameRole, // "restore-" + the item's name
    };

    // `now` gives the moment the days left count from.
    TrashListModel(TrashControl& trash, std::function<QDateTime()> now, QObject* parent = nullptr);

    Q_INVOKABLE void restore(int row);
    Q_INVOKABLE void deleteForGood(int row);
    Q_INVOKABLE void deleteAll();

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QString rowId(const TrashedItem& item) const override;

    TrashControl& trash_;
    std::function<QDateTime()> now_;
};

} // namespace corvela
