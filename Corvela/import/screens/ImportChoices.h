#pragma once

#include "binding/ListModel.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace corvela {

// The rows of one of the import sheet's pickers: a stored tag and the text shown for it, in
// the picker's order. The sheet sets them whenever its lists or the interface language
// change; only rows that came, went or changed are announced. Main thread only.
class ImportChoices : public CORVELA_LIST_MODEL(std::pair<QString, QString>) {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the import sheet")

public:
    enum Role { TagRole = Qt::UserRole + 1, LabelRole };

    using ListModel::ListModel;

    QHash<int, QByteArray> roleNames() const override;
    // (tag, text) pairs.
    void setChoices(std::vector<std::pair<QString, QString>> choices);
    // The row of `tag`; -1 when none has it.
    Q_INVOKABLE int indexOf(const QString& tag) const;

protected:
    QVariant roleData(const std::pair<QString, QString>& row, int role) const override;
};

} // namespace corvela
