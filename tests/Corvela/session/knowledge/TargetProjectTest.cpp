/*
 * Checks which documents count as a project's meeting records and where the chosen target project
 * is kept. Both tests write files under the knowledge base root, then reindex and refresh, so that
 * the engine answers from a scan that has seen them.
 */
#include "session/Engine.h"

#include "settings/Settings.h"

#include "QtTestFiles.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using test::TempHome;

void write(const QString& root, const QString& relative) {
    pelnor::test::writeBytes(root + u'/' + relative, "# text\n");
}

// A project's meeting records are the documents named with a record's stamp.
TEST(TargetProject, MeetingRecordsAreTheProjectsStampedDocuments) {
    TempHome home;
    Engine engine(home.services());
    KnowledgeControl& knowledge = engine.knowledge();
    // Of the Alpha names only the first fits the stamp: a date with two-digit month, a four-digit
    // time, then a space. The others have no stamp, no time, no space after the time, or the month
    // as a single digit.
    for (const char* name : {"Alpha/2025-03-01 0930 Weekly.md", "Alpha/Weekly.md",
                             "Alpha/2025-03-01 Weekly.md", "Alpha/2025-03-01 0930Weekly.md",
                             "Alpha/2025-3-01 0930 Weekly.md", "Beta/2025-03-02 1000 Review.md"}) {
        write(knowledge.kbRoot(), QString::fromUtf8(name));
    }
    knowledge.kb()->reindex();
    knowledge.refreshKnowledgeBase();
    const auto records = knowledge.meetingRecords(QStringLiteral("Alpha"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().name, "2025-03-01 0930 Weekly.md");
    EXPECT_EQ(records.front().project, "Alpha");
    EXPECT_EQ(knowledge.meetingRecords(QStringLiteral("Beta")).size(), 1u);
    // A project that does not exist gives an empty list, not an error.
    EXPECT_TRUE(knowledge.meetingRecords(QStringLiteral("Gamma")).empty());
}

// The choice is stored, except under a knowledge-base root override, where it stays in
// memory; either way it is announced and the searches follow it.
TEST(TargetProject, TheChoiceIsStoredUnlessTheRootIsOverridden) {
    for (const bool overridden : {false, true}) {
        SCOPED_TRACE(overridden ? "overridden" : "stored");
        TempHome home;
        Services services = home.services();
        if (overridden) {
            services.kbRootOverride = home.path(QStringLiteral("elsewhere"));
            QDir().mkpath(*services.kbRootOverride);
        }
        // Stored before the engine is built, so the overridden run can show that this value
        // survives the new choice.
        services.settings->setValue(QStringLiteral("kbTargetProject"), QStringLiteral("Old"));
        Engine engine(std::move(services));
        KnowledgeControl& knowledge = engine.knowledge();
        write(knowledge.kbRoot(), QStringLiteral("Alpha/a.md"));
        write(knowledge.kbRoot(), QStringLiteral("Old/o.md"));
        knowledge.kb()->reindex();
        knowledge.refreshKnowledgeBase();
        // Created after the refresh, so the count covers setTargetProject alone.
        QSignalSpy announced(&knowledge, &KnowledgeControl::targetProjectChanged);

        knowledge.setTargetProject(QStringLiteral("Alpha"));
        EXPECT_EQ(announced.count(), 1);
        EXPECT_EQ(knowledge.targetProject(), u"Alpha");
        // The services were moved into the engine, so the settings are read back through it.
        EXPECT_EQ(engine.services().settings->string(QStringLiteral("kbTargetProject")),
                  overridden ? u"Old" : u"Alpha");
    }
}

} // namespace
} // namespace corvela
