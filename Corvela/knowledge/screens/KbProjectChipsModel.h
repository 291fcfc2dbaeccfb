#pragma once

#include "binding/ListModel.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace corvela {

// One chip of the project strip.
struct KbProjectChip {
    QString name;
    quint32 files = 0;
    bool current = false; // the current project
    bool operator==(const KbProjectChip&) const = default;
};

// The project strip's chips, in the user's project order. Main thread only.
class KbProjectChipsModel : public CORVELA_LIST_MODEL(KbProjectChip) {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the knowledge pane")

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        FilesRole,
        CurrentRole,
        RowNameRole, // "project-chip-" + the name
    };

    using ListModel::ListModel;

    void show(std::vector<KbProjectChip> chips);

    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant roleData(const KbProjectChip& chip, int role) const override;
};

} // namespace corvela
