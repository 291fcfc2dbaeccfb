#pragma once

#include "binding/ListModel.h"
#include "teams/TeamsMessage.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace corvela {

// One message as the chat preview shows it, with its date in the interface's locale.
struct TeamsMessageRow {
    TeamsMessage message;
    // "" when the message has no date.
    QString dateText;
    bool operator==(const TeamsMessageRow&) const = default;
};

// The messages of the previewed chat, oldest first; earlier pages are inserted above. Main
// thread only.
class TeamsMessageListModel : public CORVELA_LIST_MODEL(TeamsMessageRow) {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat preview")

public:
    enum Role {
        MessageIdRole = Qt::UserRole + 1,
        FromRole,
        DateTextRole,
        TextRole,
    };

    using ListModel::ListModel;

    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<TeamsMessageRow> rows);

    // "May 1, 10:00 AM" in English, "5月1日 上午10:00" in Chinese, in the local time zone.
    [[nodiscard]] static QString dateText(const QDateTime& date);

protected:
    QVariant roleData(const TeamsMessageRow& row, int role) const override;
};

} // namespace corvela
