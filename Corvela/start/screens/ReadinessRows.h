#pragma once

#include "binding/ListModel.h"
#include "session/readiness/Readiness.h"

#include <QtQml/qqmlregistration.h>

namespace corvela {

// The rows of the start screen's checklist that the pad shows, in the checklist's order: the
// item's id, state (also by name: "ok", "missing", "working", "blocked"), text and fix title in the
// interface language, and whether its fix button and its download progress show. Its owner, the
// pad, replaces the rows by the checklist's item ids, so a check that changes one item announces
// that row alone. Main thread only.
class ReadinessRows : public CORVELA_LIST_MODEL(Readiness::Item) {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the checklist pad")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        StateRole,
        StateNameRole,
        TextRole,
        FixRole,
        FixTitleRole,
        OffersFixRole,
        StopsStartRole,
        ShowsProgressRole,
    };

    using ListModel::ListModel;

    QHash<int, QByteArray> roleNames() const override;

    // The interface language changed: every row's texts are read again.
    void retranslate();

protected:
    QVariant roleData(const Readiness::Item& item, int role) const override;
};

} // namespace corvela
