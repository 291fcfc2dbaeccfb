#pragma once

#include "binding/ListModel.h"
#include "library/RecordDocument.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace corvela {

// One row of the outline: a group's title, or one of its items.
struct OutlineRow {
    bool isGroup = false;
    int id = 0;
    QString text;
    int level = 0;
    bool isHeading = false;
    QList<int> lines;
    bool selected = false;
    bool operator==(const OutlineRow&) const = default;
};

// The side panel's outline: each notes group's title followed by its items, the picked item
// marked. Main thread only.
class OutlineListModel : public CORVELA_LIST_MODEL(OutlineRow) {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the side panel")

public:
    enum Role {
        IsGroupRole = Qt::UserRole + 1,
        IdRole,
        TextRole,
        LevelRole,
        IsHeadingRole,
        LinesRole, // the transcript lines the item speaks of
        HasLinesRole,
        SelectedRole,
    };

    using ListModel::ListModel;

    QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] static std::vector<OutlineRow> rowsOf(const RecordDocument& doc, int selected);

protected:
    QVariant roleData(const OutlineRow& row, int role) const override;
};

} // namespace corvela
