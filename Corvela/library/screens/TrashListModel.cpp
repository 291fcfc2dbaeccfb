#include "library/screens/TrashListModel.h"

#include "languages/L10n.h"
#include "session/Engine.h" // and the parts it owns

namespace corvela {

TrashListModel::TrashListModel(TrashControl& trash, std::function<QDateTime()> now, QObject* parent)
    : KeyedListModel(parent), trash_(trash), now_(std::move(now)) {
    connect(&trash_, &TrashControl::trashChanged, this, [this] { applyRows(trash_.trash()); });
    applyRows(trash_.trash());
}

void TrashListModel::restore(int row) {
    if (row >= 0 && row < rowCount()) {
        const TrashedItem item = rows()[static_cast<std::size_t>(row)];
        trash_.restoreFromTrash(item);
    }
}

void TrashListModel::deleteForGood(int row) {
    if (row >= 0 && row < rowCount()) {
        trash_.purgeTrashItems({rows()[static_cast<std::size_t>(row)]});
    }
}

void TrashListModel::deleteAll() {
    trash_.purgeTrashItems(trash_.trash());
}

QVariant TrashListModel::data(const QModelIndex& index, int role) const {
    const TrashedItem* item = rowAt(index);
    if (!item) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return item->displayName();
    case DetailRole:
        return L10n::pair(QStringLiteral("%@ · 还剩 %@ 天"), QStringLiteral("%@ · %@ days left"),
                          {item->project, QString::number(item->daysLeft(now_()))});
    case IsRecordRole:
        return item->kind() == TrashedItem::Kind::record;
    case ObjectNameRole:
        return QStringLiteral("restore-") + item->name;
    default:
        return {};
    }
}

QHash<int, QByteArray> TrashListModel::roleNames() const {
    return {{NameRole, "name"},
            {DetailRole, "detail"},
            {IsRecordRole, "isRecord"},
            {ObjectNameRole, "rowName"}};
}

QString TrashListModel::rowId(const TrashedItem& item) const {
    return item.id + u'\n' + item.project + u'\n' + item.name;
}

} // namespace corvela
