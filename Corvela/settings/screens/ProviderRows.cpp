/*
 * Serves a list of AI providers to QML, with names and key hints translated at read time, so a
 * language switch needs only a change notice.
 */
#include "settings/screens/ProviderRows.h"

#include "languages/L10n.h"

namespace corvela {

QHash<int, QByteArray> ProviderRows::roleNames() const {
    return {{IdRole, "providerId"},
            {NameRole, "name"},
            {NeedsKeyRole, "needsKey"},
            {KeyHintRole, "keyHint"}};
}

void ProviderRows::setProviders(const QList<AiProvider>& providers) {
    // Rows are matched by provider id, so ids must be unique within the list.
    replaceAll(std::vector<AiProvider>(providers.begin(), providers.end()),
               [](const AiProvider& provider) { return provider.id; });
}

void ProviderRows::retranslate() {
    // An empty list has no last row: count() - 1 would be -1.
    if (count() > 0) {
        emit dataChanged(index(0), index(count() - 1), {NameRole, KeyHintRole});
    }
}

QVariant ProviderRows::roleData(const AiProvider& provider, int role) const {
    switch (role) {
    case IdRole:
        return provider.id;
    case NameRole:
        return L10n::text(provider.name);
    case NeedsKeyRole:
        return provider.needsKey;
    case KeyHintRole:
        return L10n::text(provider.keyHint);
    default:
        return {};
    }
}

} // namespace corvela
