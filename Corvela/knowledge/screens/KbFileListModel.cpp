/*
 * Presents the files given to show() as list rows, working out most roles in roleData() from the
 * file's name, project and index figures when a delegate asks. Since nothing translated is stored,
 * retranslate() only has to announce that the information lines changed.
 */
#include "knowledge/screens/KbFileListModel.h"

#include "knowledge/KbFileRules.h"

namespace corvela {

void KbFileListModel::show(std::vector<KbFileRow> rows) {
    replaceAll(std::move(rows), [](const KbFileRow& row) {
        // The project is part of the key because two projects may each hold a "notes.md".
        return QString::fromStdString(row.file.project + '/' + row.file.name);
    });
}

void KbFileListModel::retranslate() {
    // An empty list has no last row: count() - 1 would be -1.
    if (count() > 0) {
        emit dataChanged(index(0), index(count() - 1), {InfoRole});
    }
}

QVariant KbFileListModel::roleData(const KbFileRow& row, int role) const {
    const QString name = QString::fromStdString(row.file.name);
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return name;
    case InfoRole:
        return KbFileRules::infoLine(row.file.size, row.file.chunks, row.file.embedded);
    case RichRole:
        // Case is ignored, so "Notes.MD" is rich too.
        return name.toLower().endsWith(QStringLiteral(".md"));
    case LiveRole:
        return row.live;
    case PickedRole:
        return row.picked;
    case VocabularyRole:
        return name == KbFileRules::vocabularyFileName();
    case RowNameRole:
        return QStringLiteral("kb-file-") + name;
    case DragTextRole:
        return KbFileRules::dragText(QString::fromStdString(row.file.project), name);
    default:
        return {};
    }
}

QHash<int, QByteArray> KbFileListModel::roleNames() const {
    return {{NameRole, "name"},       {InfoRole, "info"},        {RichRole, "rich"},
            {LiveRole, "live"},       {PickedRole, "picked"},    {VocabularyRole, "vocabulary"},
            {RowNameRole, "rowName"}, {DragTextRole, "dragText"}};
}

} // namespace corvela
