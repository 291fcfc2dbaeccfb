/*
 * Serves the folder rows given to show() to QML: roleNames() fixes the names a delegate binds to,
 * and roleData() answers each of those roles from the row held.
 */
#include "knowledge/screens/FolderRowsModel.h"

namespace corvela {

void FolderRowsModel::show(std::vector<FolderRow> rows) {
    // The folder's name identifies the row; status, working, expanded and documents may change
    // under the same name.
    replaceAll(std::move(rows), [](const FolderRow& row) { return row.folder; });
}

QVariant FolderRowsModel::roleData(const FolderRow& row, int role) const {
    switch (role) {
    case Qt::DisplayRole:
    case FolderRole:
        return row.folder;
    case StatusRole:
        return row.status;
    case WorkingRole:
        return row.working;
    case ExpandedRole:
        return row.expanded;
    case DocumentsRole:
        return row.documents;
    case RowNameRole:
        return QStringLiteral("folder-") + row.folder;
    default:
        return {};
    }
}

QHash<int, QByteArray> FolderRowsModel::roleNames() const {
    return {{FolderRole, "folder"},     {StatusRole, "status"},       {WorkingRole, "working"},
            {ExpandedRole, "expanded"}, {DocumentsRole, "documents"}, {RowNameRole, "rowName"}};
}

} // namespace corvela
