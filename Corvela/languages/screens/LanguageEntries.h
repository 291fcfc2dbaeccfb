#pragma once

#include "binding/ListModel.h"
#include "languages/LanguageCatalog.h"

#include <QtQml/qqmlregistration.h>

namespace corvela {

// A language menu's entries in menu order, by their code (role "code"); their labels make
// their own titles. Its owner, a screen's view model, sets the entries whenever its list is
// made again; only the entries that came, went or moved are announced. Main thread only.
class LanguageEntries : public CORVELA_LIST_MODEL(LanguageCatalog::Entry) {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a screen's view model")

public:
    enum Role { CodeRole = Qt::UserRole + 1 };

    using ListModel::ListModel;

    QHash<int, QByteArray> roleNames() const override;
    void setEntries(const QList<LanguageCatalog::Entry>& entries);

protected:
    QVariant roleData(const LanguageCatalog::Entry& entry, int role) const override;
};

} // namespace corvela
