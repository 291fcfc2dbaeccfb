/*
 * Builds the background text as a list of lines joined at the end, so a part that is left out
 * leaves no blank line. The glossary is gathered apart from the rest, because its heading is
 * written only when at least one term survived the filtering.
 */
#include "asking/AgentContext.h"

#include "languages/TextTrim.h"

#include <QLocale>
#include <QSet>
#include <QStringList>

namespace corvela {

QString AgentContext::text(const QDateTime& now, const QString& userName, const QString& project,
                           const QList<Vocabulary::Entry>& global,
                           const QList<Vocabulary::Entry>& projectEntries) {
    QStringList lines;
    // Local time comes before the date is taken: 20:00 UTC on 4 May is already 5 May for a user at
    // UTC+8.
    lines << QStringLiteral("Today is ") +
                 QLocale::c().toString(now.toLocalTime().date(),
                                       QStringLiteral("yyyy-MM-dd, dddd")) +
                 QLatin1Char('.');
    // Spaces and tabs only, as the user-name setting is trimmed.
    const QString name = trimSpacesAndTabs(userName);
    if (!name.isEmpty()) {
        lines << QStringLiteral("The user, who runs these meetings and asks these questions, is ") +
                     name + QLatin1Char('.');
    }
    lines << QStringLiteral("Project: ") + project + QLatin1Char('.');

    QStringList glossary;
    QSet<QString> seen;
    for (const QList<Vocabulary::Entry>* entries : {&global, &projectEntries}) {
        for (const Vocabulary::Entry& entry : *entries) {
            // This leaves the inner loop only; once the limit is reached, the project's list stops
            // at its first entry too.
            if (glossary.size() >= kMaxGlossaryLines) {
                break;
            }
            // A suggestion is skipped before its term is marked as seen, so a confirmed entry with
            // the same term further on still gets its line.
            if (entry.suggested || seen.contains(entry.term)) {
                continue;
            }
            seen.insert(entry.term);
            glossary << (entry.aliases.isEmpty() ? entry.term
                                                 : entry.term + QStringLiteral(" | ") +
                                                       entry.aliases.join(QStringLiteral(", ")));
        }
    }
    if (!glossary.isEmpty()) {
        lines << QStringLiteral(
            "Glossary (right spelling | forms speech recognition produced for it):");
        lines << glossary;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace corvela
