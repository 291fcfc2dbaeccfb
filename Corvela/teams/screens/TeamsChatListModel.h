#pragma once

#include "binding/ListModel.h"
#include "teams/TeamsChat.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace corvela {

// One row of the chat picker: the chat, and when its last message was written in words.
struct TeamsChatRow {
    TeamsChat chat;
    // "" when the chat has no date.
    QString dateText;
    bool operator==(const TeamsChatRow&) const = default;
};

// The chats the picker shows, in the order they were loaded; only rows that came, went or
// changed are announced. Main thread only.
class TeamsChatListModel : public CORVELA_LIST_MODEL(TeamsChatRow) {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat picker")

public:
    enum Role {
        ChatIdRole = Qt::UserRole + 1,
        TitleRole,
        // The icon of the chat's kind: "video" (meeting), "group" or "person".
        SymbolRole,
        DateTextRole,
        // The last message's preview on one run, line feeds as spaces; "" for none.
        PreviewRole,
    };

    using ListModel::ListModel;

    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<TeamsChatRow> rows);

    // The icon of a chat's kind, compared exactly.
    [[nodiscard]] static QString symbol(const QString& kind);

protected:
    QVariant roleData(const TeamsChatRow& row, int role) const override;
};

} // namespace corvela
