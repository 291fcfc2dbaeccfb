/*
 * Maps chat rows to the named roles a QML delegate reads; setRows takes a whole new list, and
 * roleData computes the icon and the one-line preview on each read.
 */
#include "teams/screens/TeamsChatListModel.h"

namespace corvela {

QHash<int, QByteArray> TeamsChatListModel::roleNames() const {
    return {{ChatIdRole, "chatId"},
            {TitleRole, "title"},
            {SymbolRole, "symbol"},
            {DateTextRole, "dateText"},
            {PreviewRole, "preview"}};
}

void TeamsChatListModel::setRows(std::vector<TeamsChatRow> rows) {
    // The chat ID identifies a row from one load to the next, whatever happens to its title or
    // preview.
    replaceAll(std::move(rows), [](const TeamsChatRow& row) { return row.chat.id; });
}

QString TeamsChatListModel::symbol(const QString& kind) {
    if (kind == u"meeting") {
        return QStringLiteral("video");
    }
    if (kind == u"group") {
        return QStringLiteral("group");
    }
    // Any other kind, including an unknown or differently capitalised one, shows as a person.
    return QStringLiteral("person");
}

QVariant TeamsChatListModel::roleData(const TeamsChatRow& row, int role) const {
    switch (role) {
    case ChatIdRole:
        return row.chat.id;
    case TitleRole:
        return row.chat.title;
    case SymbolRole:
        return symbol(row.chat.kind);
    case DateTextRole:
        return row.dateText;
    case PreviewRole: {
        // replace edits in place, so it works on a copy.
        QString preview = row.chat.preview;
        return preview.replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    default:
        return {};
    }
}

} // namespace corvela
