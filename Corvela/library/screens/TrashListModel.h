#pragma once

#include "binding/ListModel.h"

#include "records/TrashedItem.h"
#include <QtQml/qqmlregistration.h>

#include <QDateTime>

#include <functional>

namespace corvela {

class TrashControl;

// Recently deleted: one row per item of the trash, newest deletion first, with the days it
// has left; restoring and deleting for good go to the trash's owner, whose announcements
// change only the rows that changed. Main thread only.
class TrashListModel : public CORVELA_LIST_MODEL(TrashedItem) {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")

public:
    enum Role {
        NameRole = Qt::UserRole + 1, // the item's display name
        DetailRole,                  // "Apollo · 30 days left"
        IsRecordRole,
        ObjectNameRole, // "restore-" + the item's name
        KeyRole,        // rowKey: the item whatever row it moves to
    };

    // `now` gives the moment the days left count from.
    TrashListModel(TrashControl& trash, std::function<QDateTime()> now, QObject* parent = nullptr);

    Q_INVOKABLE void restore(int row);
    // The item of `key` (rowKey), wherever it stands by the time its removal is confirmed;
    // nothing when it is no longer in the trash.
    Q_INVOKABLE void deleteForGood(const QString& key);
    Q_INVOKABLE void deleteAll();
    // The title of the confirmation before the item of `key` is removed for good.
    Q_INVOKABLE QString deleteForGoodTitle(const QString& key) const;

    QHash<int, QByteArray> roleNames() const override;

    // The interface language changed: the days left are read again.
    void retranslate();

    // Names an item for the keyed diff.
    static QString rowKey(const TrashedItem& item);

protected:
    QVariant roleData(const TrashedItem& item, int role) const override;

private:
    [[nodiscard]] const TrashedItem* item(const QString& key) const;

    TrashControl& trash_;
    std::function<QDateTime()> now_;
};

} // namespace corvela
