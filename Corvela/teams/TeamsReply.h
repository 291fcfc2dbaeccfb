#pragma once

#include "teams/TeamsMessage.h"

#include <QList>
#include <QString>

namespace corvela {

class Settings;

// How a chat becomes the question that drafts a reply from a project's records: which of
// its latest messages fit the AI provider's budget, and the prompt made of them. Stateless;
// replyPrompt reads the interface language.
struct TeamsReply {
    // The budget in user-perceived characters: 3000 for the on-device model or no provider
    // set, 12000 for any other. The setting is read at every call.
    [[nodiscard]] static int replyBudget(const Settings& settings);

    // What a message costs in the budget: its sender, its text and ": " plus a line feed.
    [[nodiscard]] static int cost(const TeamsMessage& message);

    // The longest tail of `messages` whose costs add up to at most `budget`; the last message
    // is kept whatever its size. Empty for an empty list.
    [[nodiscard]] static QList<TeamsMessage> replyMessages(const QList<TeamsMessage>& messages,
                                                           int budget);

    // The prompt asking for a reply to the last message, with one "from: text" line per
    // message (line feeds in a text become spaces). A "%" in the title or a message is kept.
    [[nodiscard]] static QString replyPrompt(const QString& title,
                                             const QList<TeamsMessage>& messages);
};

} // namespace corvela
