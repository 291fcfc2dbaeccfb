#pragma once

#include "binding/ListModel.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace corvela {

// One block of the import progress page: the step it follows ("transcribing", "translating",
// "notes", "qa" or "saving"), its title, its state (0 pending, 1 active, 2 complete) and its
// one-line detail.
struct ImportStepRow {
    QString step;
    QString title;
    int state = 0;
    QString detail;
    bool operator==(const ImportStepRow&) const = default;
};

// The blocks the progress page shows, in the run's order; a block comes and goes with the
// options of the run, and a row is announced only when its state or texts change. Main
// thread only.
class ImportStepRows : public CORVELA_LIST_MODEL(ImportStepRow) {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the import progress page")

public:
    enum Role { StepRole = Qt::UserRole + 1, TitleRole, StateRole, DetailRole };

    using ListModel::ListModel;

    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<ImportStepRow> rows);

protected:
    QVariant roleData(const ImportStepRow& row, int role) const override;
};

} // namespace corvela
