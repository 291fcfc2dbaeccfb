#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace corvela {

// One Teams chat as the chat picker lists it; lists identify a chat by `id`.
struct TeamsChat {
    // The Graph chat id.
    QString id;
    // The topic, else the other members' names.
    QString title;
    // The chat's "chatType" as received ("oneOnOne", "group", "meeting"); "" when absent.
    QString kind;
    // Plain text of the last message's preview; "" when there is none.
    QString preview;
    // When the last message was written; absent when unknown.
    std::optional<QDateTime> updated;

    bool operator==(const TeamsChat&) const = default;
};

} // namespace corvela
