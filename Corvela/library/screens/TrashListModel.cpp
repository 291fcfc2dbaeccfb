#include "library/screens/TrashListModel.h"

#include "languages/L10n.h"
#include "session/Engine.h" // and the parts it owns

namespace corvela {

TrashListModel::TrashListModel(TrashControl& trash, std::function<QDateTime()> now, QObject* parent)
    : ListModel(parent), trash_(trash), now_(std::move(now)) {
    connect(&trash_, &TrashControl::trashChanged, this,
            [this] { replaceAll(trash_.trash(), &TrashListModel::rowKey); });
    replaceAll(trash_.trash(), &TrashListModel::rowKey);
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

QString TrashListModel::deleteForGoodTitle(int row) const {
    const QString name = row >= 0 && row < rowCount()
                             ? rows()[static_cast<std::size_t>(row)].displayName()
                             : QString();
    return L10n::pair(QStringLiteral("彻底删除「%@」？"), QStringLiteral("Remove \"%@\" for good?"),
                      {name});
}

void TrashListModel::deleteAll() {
    trash_.purgeTrashItems(trash_.trash());
}

QVariant TrashListModel::roleData(const TrashedItem& item, int role) const {
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return item.displayName();
    case DetailRole:
        return L10n::pair(QStringLiteral("%@ · 还剩 %@ 天"), QStringLiteral("%@ · %@ days left"),
                          {item.project, QString::number(item.daysLeft(now_()))});
    case IsRecordRole:
        return item.kind() == TrashedItem::Kind::record;
    case ObjectNameRole:
        return QStringLiteral("restore-") + item.name;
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

void TrashListModel::retranslate() {
    if (count() > 0) {
        emit dataChanged(index(0), index(count() - 1), {DetailRole});
    }
}

QString TrashListModel::rowKey(const TrashedItem& item) {
    return item.id + u'\n' + item.project + u'\n' + item.name;
}

} // namespace corvela
