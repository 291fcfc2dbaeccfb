/*
 * Gives QML the message rows under named roles and formats their dates for the interface language.
 */
#include "teams/screens/TeamsMessageListModel.h"

#include "languages/L10n.h"

#include <QLocale>

namespace corvela {

QHash<int, QByteArray> TeamsMessageListModel::roleNames() const {
    return {{MessageIdRole, "messageId"},
            {FromRole, "from"},
            {DateTextRole, "dateText"},
            {TextRole, "text"}};
}

void TeamsMessageListModel::setRows(std::vector<TeamsMessageRow> rows) {
    // The message id is each row's key, so a row whose date text changes with the language keeps
    // its identity.
    replaceAll(std::move(rows), [](const TeamsMessageRow& row) { return row.message.id; });
}

QString TeamsMessageListModel::dateText(const QDateTime& date) {
    const QString lang = L10n::lang();
    const QLocale locale(lang);
    // The prefix also matches variants such as zh-Hans. AP switches h to the 12-hour clock: 13:05
    // reads "1:05 PM" in English.
    const QString format = lang.startsWith(u"zh") ? QStringLiteral("M月d日 AP h:mm")
                                                  : QStringLiteral("MMM d, h:mm AP");
    return locale.toString(date.toLocalTime(), format);
}

QVariant TeamsMessageListModel::roleData(const TeamsMessageRow& row, int role) const {
    switch (role) {
    case MessageIdRole:
        return row.message.id;
    case FromRole:
        return row.message.from;
    case DateTextRole:
        return row.dateText;
    case TextRole:
        return row.message.text;
    default:
        return {};
    }
}

} // namespace corvela
