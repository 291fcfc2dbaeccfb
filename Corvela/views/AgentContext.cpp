/*
 * Assembles a newline-joined block of facts: the local date, the user's name when there is one,
 * the project and a glossary. Global entries are walked before project entries, and both lists
 * share one line limit and one set of seen terms.
 */
#include "views/AgentContext.h"

#include <QLocale>
#include <QSet>
#include <QStringList>

namespace corvela {
namespace {

// Spaces and tabs only, as the user-name setting is trimmed.
QString trimBlanks(const QString& text) {
    // For " \tab " begin stops at 2 and end at 4, which leaves "ab". Text of blanks only moves
    // begin up to end and gives an empty string, so text() leaves out the user line.
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text[begin])) {
        ++begin;
    }
    while (end > begin && blank(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin);
}

} // namespace

QString AgentContext::text(const QDateTime& now, const QString& userName, const QString& project,
                           const QList<Vocabulary::Entry>& global,
                           const QList<Vocabulary::Entry>& projectEntries) {
    QStringList lines;
    lines << QStringLiteral("Today is ") +
                 QLocale::c().toString(now.toLocalTime().date(),
                                       QStringLiteral("yyyy-MM-dd, dddd")) +
                 QLatin1Char('.');
    const QString name = trimBlanks(userName);
    if (!name.isEmpty()) {
        lines << QStringLiteral("The user, who runs these meetings and asks these questions, is ") +
                     name + QLatin1Char('.');
    }
    lines << QStringLiteral("Project: ") + project + QLatin1Char('.');

    QStringList glossary;
    QSet<QString> seen;
    for (const QList<Vocabulary::Entry>* entries : {&global, &projectEntries}) {
        for (const Vocabulary::Entry& entry : *entries) {
            // The break leaves only the current list, but the same check then stops the next one
            // at its first entry. Global terms can therefore use up the whole limit; the heading
            // line is not counted.
            if (glossary.size() >= kMaxGlossaryLines) {
                break;
            }
            // A suggested entry is skipped before its term is recorded, so it does not hide a
            // later confirmed entry with the same term. Among the others the first wins, aliases
            // included.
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
