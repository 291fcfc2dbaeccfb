/*
 * Fixes the exact text that AgentContext::text builds: the day, the user, the project, then a
 * glossary header with one line per term. The tests compare whole texts or count lines, so a
 * changed word, a stray line feed or a header without terms fails them.
 */
#include "asking/AgentContext.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using Entry = Vocabulary::Entry;

// 2026-05-04 09:30 local time, a Monday.
const QDateTime kNow(QDate(2026, 5, 4), QTime(9, 30));

TEST(AgentContext, NamesTheDayTheUserTheProjectAndTheGlossary) {
    const QList<Entry> global = {{.term = "Pelnor", .aliases = {"pell nor", "pelnore"}},
                                 {.term = "Kubernetes", .note = QStringLiteral("k8s")},
                                 {.term = "Idea", .suggested = true}};
    // Global terms come first. The project's "Pelnor" repeats one exactly and is dropped along
    // with its alias "palnor", while "pelnor" differs in case and stays. The suggested "Idea" is
    // left out, the note "k8s" is not printed, and a term without aliases gets no bar.
    const QList<Entry> project = {{.term = "Pelnor", .aliases = {"palnor"}},
                                  {.term = "pelnor"},
                                  {.term = "Alpha", .aliases = {"alfa"}}};
    EXPECT_EQ(AgentContext::text(kNow, QStringLiteral(" \tLin Wei\t "), QStringLiteral("Alpha"),
                                 global, project),
              QStringLiteral("Today is 2026-05-04, Monday.\n"
                             "The user, who runs these meetings and asks these questions, is Lin "
                             "Wei.\n"
                             "Project: Alpha.\n"
                             "Glossary (right spelling | forms speech recognition produced for "
                             "it):\n"
                             "Pelnor | pell nor, pelnore\n"
                             "Kubernetes\n"
                             "pelnor\n"
                             "Alpha | alfa"));
}

// A blank name counts as no name, and suggestions alone do not bring up the glossary header.
TEST(AgentContext, LeavesOutWhatIsNotThere) {
    struct Case {
        const char* name;
        QString userName;
        QList<Entry> global;
        QString expected;
    };
    const Case cases[] = {
        {"blank user name, no vocabulary",
         QStringLiteral("  "),
         {},
         "Today is 2026-05-04, Monday.\nProject: 默认."},
        {"suggestions only",
         QString(),
         {{.term = "Idea", .suggested = true}},
         "Today is 2026-05-04, Monday.\nProject: 默认."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AgentContext::text(kNow, c.userName, QStringLiteral("默认"), c.global, {}),
                  c.expected);
    }
}

TEST(AgentContext, TheGlossaryStopsAtTwoHundredLines) {
    QList<Entry> many;
    for (int i = 0; i < 250; ++i) {
        many.append({.term = QStringLiteral("term%1").arg(i)});
    }
    // With no user name, three lines come before the terms: the day, the project and the header.
    const QStringList lines =
        AgentContext::text(kNow, QString(), QStringLiteral("Alpha"), many, {}).split('\n');
    ASSERT_EQ(lines.size(), 3 + 200);
    // Counting starts at term0, so the 200th and last term is term199.
    EXPECT_EQ(lines.last(), QStringLiteral("term199"));
}

} // namespace
} // namespace corvela
