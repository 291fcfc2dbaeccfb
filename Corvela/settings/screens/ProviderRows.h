#pragma once

#include "binding/ListModel.h"
#include "settings/AiProvider.h"

#include <QtQml/qqmlregistration.h>

namespace corvela {

// The rows of a provider picker, in the provider table's order: the provider's id, its name
// in the interface language, whether it needs a key and its key's hint. Its owner, the AI
// setup sheet or the settings form, sets the providers it offers and retranslates the rows
// when the interface language switches. Main thread only.
class ProviderRows : public CORVELA_LIST_MODEL(AiProvider) {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the AI setup sheet and the settings form")

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, NeedsKeyRole, KeyHintRole };

    using ListModel::ListModel;

    QHash<int, QByteArray> roleNames() const override;
    void setProviders(const QList<AiProvider>& providers);
    // The interface language changed: every row's texts are read again.
    void retranslate();

protected:
    QVariant roleData(const AiProvider& provider, int role) const override;
};

} // namespace corvela
