#pragma once

#include "binding/ListModel.h"

#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace corvela {

// One linked folder of a project as its row shows it.
struct FolderRow {
    QString folder;
    QString status;       // "3 documents", or the work running on it
    bool working = false; // a sync or an index writing of this folder runs
    bool expanded = false;
    // Its documents, index first: each a map of name, title, parent, icon and isIndex.
    QVariantList documents;
    bool operator==(const FolderRow&) const = default;
};

// The linked folders of a project, in the order the controller lists them. Main thread only.
class FolderRowsModel : public CORVELA_LIST_MODEL(FolderRow) {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the folder rows")

public:
    enum Role {
        FolderRole = Qt::UserRole + 1,
        StatusRole,
        WorkingRole,
        ExpandedRole,
        DocumentsRole,
        RowNameRole, // "folder-" + the folder's name
    };

    using ListModel::ListModel;

    void show(std::vector<FolderRow> rows);

    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant roleData(const FolderRow& row, int role) const override;
};

} // namespace corvela
