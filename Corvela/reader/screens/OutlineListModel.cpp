/*
 * Flattens the record's outline groups into one list of rows and serves their fields to QML by
 * role. rowsOf() builds the rows without touching a model, so the panel can compare and install
 * them; roleData() then answers for one row at a time.
 */
#include "reader/screens/OutlineListModel.h"

namespace corvela {

QHash<int, QByteArray> OutlineListModel::roleNames() const {
    return {{IsGroupRole, "isGroup"},   {IdRole, "itemId"},           {TextRole, "label"},
            {LevelRole, "level"},       {IsHeadingRole, "isHeading"}, {LinesRole, "lines"},
            {HasLinesRole, "hasLines"}, {SelectedRole, "selected"}};
}

std::vector<OutlineRow> OutlineListModel::rowsOf(const RecordDocument& doc, int selected) {
    std::vector<OutlineRow> rows;
    for (const RecordDocument::OutlineGroup& group : doc.outline) {
        rows.push_back({.isGroup = true, .id = group.id, .text = group.title});
        for (const RecordDocument::OutlineItem& item : group.items) {
            // Only items are compared with `selected`; a group row keeps the default false even if
            // its id is the same number.
            rows.push_back({.id = item.id,
                            .text = item.text,
                            .level = item.level,
                            .isHeading = item.isHeading,
                            .lines = QList<int>(item.lines.begin(), item.lines.end()),
                            .selected = item.id == selected});
        }
    }
    return rows;
}

QVariant OutlineListModel::roleData(const OutlineRow& row, int role) const {
    switch (role) {
    case IsGroupRole:
        return row.isGroup;
    case IdRole:
        return row.id;
    case TextRole:
        return row.text;
    case LevelRole:
        return row.level;
    case IsHeadingRole:
        return row.isHeading;
    case LinesRole:
        // QList<int> has no QVariant constructor of its own, so it is wrapped explicitly.
        return QVariant::fromValue(row.lines);
    case HasLinesRole:
        return !row.lines.isEmpty();
    case SelectedRole:
        return row.selected;
    // An unknown role gives an invalid QVariant, which QML sees as undefined.
    default:
        return {};
    }
}

} // namespace corvela
