/*
 * Feeds a list view one vocabulary entry per row: `show` swaps in a whole new list, and `roleData`
 * answers each role from the entry on request. Only the misheard line is worded in the interface
 * language, so `retranslate` announces that one role and leaves the rows in place.
 */
#include "knowledge/screens/VocabularyEntriesModel.h"

#include "languages/L10n.h"

namespace corvela {

void VocabularyEntriesModel::show(std::vector<Vocabulary::Entry> entries) {
    // Terms are unique ignoring case in a parsed text, so the term keys a row.
    replaceAll(std::move(entries), [](const Vocabulary::Entry& entry) { return entry.term; });
}

void VocabularyEntriesModel::retranslate() {
    // With no rows the last index would be `index(-1)`, so an empty model emits nothing.
    if (count() > 0) {
        emit dataChanged(index(0), index(count() - 1), {MisheardRole});
    }
}

QVariant VocabularyEntriesModel::roleData(const Vocabulary::Entry& entry, int role) const {
    switch (role) {
    case Qt::DisplayRole:
    case TermRole:
        return entry.term;
    case MisheardRole:
        // The joined aliases go in as an argument after the wording is chosen, so a "%" inside an
        // alias is never read as a placeholder.
        return entry.aliases.isEmpty()
                   ? QString()
                   : L10n::pair(QStringLiteral("误写：%@"), QStringLiteral("Misheard as: %@"),
                                {entry.aliases.join(QStringLiteral("、"))});
    case NoteRole:
        return entry.note.value_or(QString());
    case SuggestedRole:
        return entry.suggested;
    default:
        return {};
    }
}

QHash<int, QByteArray> VocabularyEntriesModel::roleNames() const {
    return {{TermRole, "term"},
            {MisheardRole, "misheard"},
            {NoteRole, "note"},
            {SuggestedRole, "suggested"}};
}

} // namespace corvela
