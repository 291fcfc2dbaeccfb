/*
 * Presents the steps of an import run to QML as list rows, each field read through its own role.
 */
#include "import/screens/ImportStepRows.h"

namespace corvela {

QHash<int, QByteArray> ImportStepRows::roleNames() const {
    // A role named "state" would collide with the state property every QML Item has.
    return {
        {StepRole, "step"}, {TitleRole, "title"}, {StateRole, "stepState"}, {DetailRole, "detail"}};
}

void ImportStepRows::setRows(std::vector<ImportStepRow> rows) {
    // The step is the row's key, so a new state or detail updates that row.
    replaceAll(std::move(rows), [](const ImportStepRow& row) { return row.step; });
}

QVariant ImportStepRows::roleData(const ImportStepRow& row, int role) const {
    switch (role) {
    case StepRole:
        return row.step;
    case TitleRole:
        return row.title;
    case StateRole:
        return row.state;
    case DetailRole:
        return row.detail;
    default:
        return {};
    }
}

} // namespace corvela
