/*
 * Presents the trash controller's items as rows and passes restoring and deleting back to it. The
 * model does not remove rows itself: an action goes to the controller, and its trashChanged signal
 * brings the new list in through the keyed diff. Restoring names an item by row, while a deletion
 * that waits for confirmation names it by key, as rows may move in the meantime.
 */
#include "library/screens/TrashListModel.h"

#include "languages/L10n.h"
#include "session/Engine.h" // and the parts it owns

#include <algorithm>

namespace corvela {

TrashListModel::TrashListModel(TrashControl& trash, std::function<QDateTime()> now, QObject* parent)
    : ListModel(parent), trash_(trash), now_(std::move(now)) {
    connect(&trash_, &TrashControl::trashChanged, this,
            [this] { replaceAll(trash_.trash(), &TrashListModel::rowKey); });
    replaceAll(trash_.trash(), &TrashListModel::rowKey);
}

void TrashListModel::restore(int row) {
    if (row >= 0 && row < rowCount()) {
        // A copy, because restoring may announce a change that replaces the rows while the item is
        // still in use.
        const TrashedItem item = rows()[static_cast<std::size_t>(row)];
        trash_.restoreFromTrash(item);
    }
}

const TrashedItem* TrashListModel::item(const QString& key) const {
    // The pointer returned leads into the model's rows and is valid only until they are next
    // replaced, so callers use it at once and do not keep it.
    const auto found = std::ranges::find(rows(), key, &TrashListModel::rowKey);
    return found != rows().end() ? &*found : nullptr;
}

void TrashListModel::deleteForGood(const QString& key) {
    if (const TrashedItem* found = item(key)) {
        trash_.purgeTrashItems({*found});
    }
}

QString TrashListModel::deleteForGoodTitle(const QString& key) const {
    const TrashedItem* found = item(key);
    // If the item has left the trash, the title has an empty name between the quotes.
    return L10n::pair(QStringLiteral("彻底删除「%@」？"), QStringLiteral("Remove \"%@\" for good?"),
                      {found ? found->displayName() : QString()});
}

void TrashListModel::deleteAll() {
    // Takes the controller's own list, not the rows of this model.
    trash_.purgeTrashItems(trash_.trash());
}

QVariant TrashListModel::roleData(const TrashedItem& item, int role) const {
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return item.displayName();
    case DetailRole: {
        // Counted from the current moment at each read, not stored in the row. One day left reads
        // "Apollo · 1 day left" in English.
        const int days = item.daysLeft(now_());
        return L10n::pair(QStringLiteral("%@ · 还剩 %@ 天"),
                          days == 1 ? QStringLiteral("%@ · %@ day left")
                                    : QStringLiteral("%@ · %@ days left"),
                          {item.project, QString::number(days)});
    }
    case IsRecordRole:
        return item.kind() == TrashedItem::Kind::record;
    case ObjectNameRole:
        return QStringLiteral("restore-") + item.name;
    case KeyRole:
        return rowKey(item);
    default:
        return {};
    }
}

QHash<int, QByteArray> TrashListModel::roleNames() const {
    return {{NameRole, "name"},
            {DetailRole, "detail"},
            {IsRecordRole, "isRecord"},
            {ObjectNameRole, "rowName"},
            {KeyRole, "key"}};
}

void TrashListModel::retranslate() {
    if (count() > 0) {
        emit dataChanged(index(0), index(count() - 1), {DetailRole});
    }
}

QString TrashListModel::rowKey(const TrashedItem& item) {
    // The line breaks keep the parts apart: without them "ab" with "c" and "a" with "bc" would
    // give the same key.
    return item.id + u'\n' + item.project + u'\n' + item.name;
}

} // namespace corvela
