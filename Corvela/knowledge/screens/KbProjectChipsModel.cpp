/*
 * Serves the project strip's chips to QML, taking a complete new list on each show() and answering
 * one role at a time from the chip.
 */
#include "knowledge/screens/KbProjectChipsModel.h"

namespace corvela {

// The name is the row's key, so names have to be unique within the list.
void KbProjectChipsModel::show(std::vector<KbProjectChip> chips) {
    replaceAll(std::move(chips), [](const KbProjectChip& chip) { return chip.name; });
}

QVariant KbProjectChipsModel::roleData(const KbProjectChip& chip, int role) const {
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return chip.name;
    case FilesRole:
        return chip.files;
    case CurrentRole:
        return chip.current;
    case RowNameRole:
        return QStringLiteral("project-chip-") + chip.name;
    default:
        return {};
    }
}

// Delegates bind to these names, so renaming one breaks the QML that uses it.
QHash<int, QByteArray> KbProjectChipsModel::roleNames() const {
    return {{NameRole, "name"},
            {FilesRole, "files"},
            {CurrentRole, "current"},
            {RowNameRole, "rowName"}};
}

} // namespace corvela
