/*
 * Chooses which messages of a Teams chat go into a reply request and writes its prompt.
 * replyBudget() sets the limit from the provider setting, replyMessages() keeps the latest
 * messages whose cost() fits it, and replyPrompt() lays them out. replyPrompt() applies no limit
 * itself, so the messages must be cut down first.
 */
#include "teams/TeamsReply.h"

#include "languages/L10n.h"
#include "languages/OnDeviceProvider.h"
#include "settings/Settings.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace corvela {

namespace {

// Counts what a user sees as one character: an emoji with its modifiers or a letter with its
// combining marks counts once, as the budget is meant.
int characters(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

} // namespace

int TeamsReply::replyBudget(const Settings& settings) {
    const std::optional<QString> provider = settings.text(QStringLiteral("apiProvider"));
    // Without a provider setting the smaller, on-device budget applies.
    if (!provider || isOnDeviceProvider(*provider)) {
        return 3000;
    }
    return 12000;
}

int TeamsReply::cost(const TeamsMessage& message) {
    // The 3 stands for the ": " and the line break that replyPrompt() adds to a message.
    return characters(message.from) + characters(message.text) + 3;
}

// Expects the oldest message first and walks back from the end. Costs of 30, 50 and 40 with a
// budget of 100 add up to 40, 90, then 120, so the last two are kept. The last message stays even
// when it alone is over the budget, since it is the one to answer.
QList<TeamsMessage> TeamsReply::replyMessages(const QList<TeamsMessage>& messages, int budget) {
    qsizetype first = messages.size();
    long long total = 0;
    while (first > 0) {
        total += cost(messages[first - 1]);
        if (total > budget && first < messages.size()) {
            break;
        }
        --first;
    }
    return messages.mid(first);
}

QString TeamsReply::replyPrompt(const QString& title, const QList<TeamsMessage>& messages) {
    QStringList lines;
    lines.reserve(messages.size());
    for (const TeamsMessage& message : messages) {
        QString text = message.text;
        // Keeps each message on one line, so that a line break always means a new message.
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines << message.from + QStringLiteral(": ") + text;
    }
    return L10n::pair(
        QStringLiteral(
            "根据本项目的记录，为下面这段 Teams 对话的最后一条消息起草一条回复。只写记录里"
            "有依据的内容，记录没有涉及的地方说明需要确认。用对话所用的语言回复。\n\nTeams "
            "对话「%@」\n%@"),
        QStringLiteral("Draft a reply to the last message of this Teams conversation, using this "
                       "project's records. Write only what the records support, and say what needs "
                       "checking where they do not cover it. Reply in the language of the "
                       "conversation.\n\nTeams conversation \"%@\"\n%@"),
        {title, lines.join(QLatin1Char('\n'))});
}

} // namespace corvela
