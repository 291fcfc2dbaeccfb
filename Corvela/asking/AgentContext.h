#pragma once

#include "languages/Vocabulary.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace corvela {

// The background text that the research agent receives with every question: today's date,
// who the user is, the project, and the project's glossary. Lines joined by "\n", no line
// break at the end:
//   "Today is 2026-05-04, Monday."   (local date, weekday in English)
//   "The user, who runs these meetings and asks these questions, is <name>."   (when named)
//   "Project: <project>."
//   "Glossary (right spelling | forms speech recognition produced for it):"   (when any)
//   up to 200 lines "term | alias, alias": the global vocabulary first, then the project's,
//   suggestions left out, each term once (exact match, the first wins); notes never written.
//
// A pure function of its arguments; any thread.
struct AgentContext {
    static constexpr qsizetype kMaxGlossaryLines = 200;

    static QString text(const QDateTime& now, const QString& userName, const QString& project,
                        const QList<Vocabulary::Entry>& global,
                        const QList<Vocabulary::Entry>& projectEntries);
};

} // namespace corvela
