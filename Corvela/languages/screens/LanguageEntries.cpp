/*
 * Feeds a list of catalog entries to the list model and exposes each entry's code as its one role.
 */
#include "languages/screens/LanguageEntries.h"

namespace corvela {

QHash<int, QByteArray> LanguageEntries::roleNames() const {
    return {{CodeRole, "code"}};
}

void LanguageEntries::setEntries(const QList<LanguageCatalog::Entry>& entries) {
    // The code is the entry's identity when the old and new lists are compared, so codes should be
    // unique within a list.
    replaceAll(std::vector<LanguageCatalog::Entry>(entries.begin(), entries.end()),
               [](const LanguageCatalog::Entry& entry) { return entry.code; });
}

QVariant LanguageEntries::roleData(const LanguageCatalog::Entry& entry, int role) const {
    return role == CodeRole ? QVariant(entry.code) : QVariant();
}

} // namespace corvela
