// The projects and files of the knowledge base as the lists change them: order, rename,
// delete with its confirmation text, files added, removed and pinned. The controller is
// built whole on a real knowledge base in a temporary home.

#include "QtTestFiles.h"
#include "TempHome.h"
#include "WaitUntil.h"
#include "kb/KnowledgeBase.h"
#include "languages/L10n.h"
#include "session/Engine.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <QTest>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using test::TempHome;

// Each test gets a fresh home and engine. The paths passed to the helpers are relative to the
// knowledge base root, with the project folder first.
class ProjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = std::make_unique<Engine>(home.services());
        // The language is shared by the whole process and one test switches it to Chinese, so it
        // is set again here before English texts are compared.
        L10n::setLang(QStringLiteral("en"));
    }
    QString root() const { return engine->knowledge().kbRoot(); }
    Settings& settings() { return *engine->services().settings; }
    // Puts bytes on disk without telling the knowledge base. Tests use it for the companions in a
    // transcripts folder, which belong to a record already read through files().
    void write(const QString& relative, const QByteArray& bytes = "text") const {
        pelnor::test::writeBytes(root() + u'/' + relative, bytes);
    }
    bool exists(const QString& relative) const {
        return QFileInfo::exists(root() + u'/' + relative);
    }
    // Writes the files and has the knowledge base read them.
    void files(const QStringList& relatives) {
        for (const QString& relative : relatives) {
            write(relative);
        }
        // The scan runs before the refresh, so the list that projectNames() reads is made when the
        // new files are already known.
        engine->knowledge().kb()->reindex();
        engine->knowledge().refreshKnowledgeBase();
    }
    QStringList projectNames() const {
        QStringList names;
        for (const auto& project : engine->knowledge().kbProjects()) {
            names << QString::fromStdString(project.name);
        }
        return names;
    }
    // Gives project/name for each entry, sorted so that a comparison does not depend on the order
    // in which the trash lists its items.
    QStringList trashedNames() const {
        QStringList names;
        for (const TrashedItem& item : engine->trash()) {
            names << item.project + u'/' + item.name;
        }
        names.sort();
        return names;
    }

    // Declared before the engine because members are destroyed in reverse order: the engine has to
    // go while its home still exists.
    TempHome home;
    std::unique_ptr<Engine> engine;
};

TEST_F(ProjectsTest, MovingProjectsKeepsTheOrderADragGives) {
    files({"A/a.md", "B/b.md", "C/c.md", "D/d.md"});
    // The project 默认 is listed although no file was written for it. It is missing from the order
    // stored next, yet the first move writes it there, since a move stores the whole list as
    // shown.
    ASSERT_EQ(projectNames(), QStringList({"A", "B", "C", "D", "默认"}));
    settings().setValue("projectOrder", QStringList{"A", "B", "C", "D"});
    engine->knowledge().refreshKnowledgeBase();
    struct Row {
        QSet<int> offsets;
        int destination;
        QStringList expected;
    } rows[] = {
        {{0}, 2, {"B", "A", "C", "D", "默认"}},    // down one place
        {{3}, 0, {"D", "B", "A", "C", "默认"}},    // to the top
        {{0, 2}, 5, {"B", "C", "默认", "D", "A"}}, // two to the end
        {{1, 2}, 1, {"B", "C", "默认", "D", "A"}}, // onto themselves
    };
    // The rows build on each other: each move starts from the order the row before it left behind.
    for (const Row& row : rows) {
        // Offsets and destination both count places in the list before the move, and the
        // destination is the gap to insert at. Moving 0 to 2 in A, B, C, D takes A out and puts it
        // ahead of C, giving B, A, C, D. Several moved projects keep their relative order.
        engine->moveProjects(row.offsets, row.destination);
        EXPECT_EQ(projectNames(), row.expected);
        EXPECT_EQ(settings().strings("projectOrder"), row.expected);
        EXPECT_TRUE(home.hasLogLine("[kb] project order: " + row.expected.join(", ")));
    }
    // A project made since sorts after the listed ones.
    files({"0/new.md"});
    // By name, 0 would come ahead of A, so its last place shows that the stored order wins over
    // the alphabet.
    EXPECT_EQ(projectNames().back(), u"0");
}

TEST_F(ProjectsTest, ARenameCarriesTheSettingsThatNameTheProjectAndRefusesATakenName) {
    // Teamwork begins with the letters of Team, so a rename that matched pins by bare prefix,
    // without the slash, would also change Teamwork/plan.md.
    files({"Team/notes.md", "Teamwork/plan.md", "Other/x.md"});
    settings().setValue("projectOrder", QStringList{"Other", "Team"});
    settings().setValue("lastProject", "Team");
    engine->knowledge().setTargetProject("Team");
    engine->setPinned("Team", "notes.md", true);
    engine->setPinned("Teamwork", "plan.md", true);

    // Other already exists. A refused rename must leave the folder, the stored order and the
    // target project as they were, and say why in the status.
    engine->renameProject("Team", "Other");
    EXPECT_TRUE(engine->knowledge().kbStatusText().contains("Other")) << "refused";
    EXPECT_TRUE(exists("Team/notes.md"));
    EXPECT_EQ(settings().strings("projectOrder"), QStringList({"Other", "Team"}));
    EXPECT_EQ(engine->knowledge().targetProject(), u"Team");

    engine->renameProject("Team", "Crew");
    // Success also clears the message that the refusal above left in the status.
    EXPECT_EQ(engine->knowledge().kbStatus(), std::nullopt);
    EXPECT_TRUE(exists("Crew/notes.md"));
    EXPECT_EQ(settings().strings("projectOrder"), QStringList({"Other", "Crew"}));
    EXPECT_EQ(engine->knowledge().targetProject(), u"Crew");
    EXPECT_EQ(settings().string("lastProject"), u"Crew");
    EXPECT_EQ(settings().strings("pinnedRecords"),
              QStringList({"Crew/notes.md", "Teamwork/plan.md"}));

    // A project not in the order leaves the order alone.
    engine->renameProject("Teamwork", "Works");
    EXPECT_EQ(settings().strings("projectOrder"), QStringList({"Other", "Crew"}));
}

TEST_F(ProjectsTest, DeletingAProjectSendsItsFilesToRecentlyDeletedAndForgetsIt) {
    files({"Team/2026-10-24 1500 Weekly sync.md", "Team/notes.md", "Teamwork/plan.md"});
    // Both companions carry the stamp and title of the record, 2026-10-24 1500 Weekly sync, which
    // is what ties them to it.
    write("Team/transcripts/2026-10-24 1500 Weekly sync 转写.md");
    write("Team/transcripts/2026-10-24 1500 Weekly sync 录音.m4a");
    engine->setPinned("Team", "notes.md", true);
    engine->setPinned("Teamwork", "plan.md", true);
    settings().setValue("lastProject", "Team");

    engine->deleteProject("Team");
    EXPECT_EQ(engine->knowledge().kbStatus(), std::nullopt);
    EXPECT_FALSE(exists("Team"));
    EXPECT_FALSE(projectNames().contains("Team"));
    // Four files were in the folder but two entries are listed, because the companions do not get
    // entries of their own.
    EXPECT_EQ(trashedNames(),
              QStringList({"Team/2026-10-24 1500 Weekly sync.md", "Team/notes.md"}));
    // The record's companions went with it, into the same entry.
    const TrashedItem record = *std::ranges::find_if(
        engine->trash(), [](const TrashedItem& item) { return item.name.startsWith("2026"); });
    EXPECT_TRUE(
        exists(".trash/" + record.id + "/Team/transcripts/2026-10-24 1500 Weekly sync 录音.m4a"));
    EXPECT_EQ(settings().strings("pinnedRecords"), QStringList({"Teamwork/plan.md"}));
    // The key is removed rather than set to an empty text, so no stored value names a project that
    // is gone.
    EXPECT_FALSE(settings().isStored("lastProject"));

    // Restoring the record brings the project back with it.
    engine->restoreFromTrash(record);
    EXPECT_TRUE(exists("Team/2026-10-24 1500 Weekly sync.md"));
    EXPECT_TRUE(exists("Team/transcripts/2026-10-24 1500 Weekly sync 转写.md"));
}

TEST_F(ProjectsTest, TheLastProjectIsNotDeletedAndKeepsItsFiles) {
    files({"默认/notes.md"});
    ASSERT_EQ(projectNames(), QStringList({"默认"}));
    // With one project left the deletion is refused as a whole: a message appears, the file stays
    // where it was and nothing reaches the trash.
    engine->deleteProject("默认");
    EXPECT_FALSE(engine->knowledge().kbStatusText().isEmpty());
    EXPECT_TRUE(exists("默认/notes.md"));
    EXPECT_TRUE(engine->trash().empty());
}

TEST_F(ProjectsTest, TheDeletionWarningNamesTheNewestRecordsAndTheFirstDocuments) {
    QStringList made;
    // Seven records are two more than the five the warning names, so it lists Sync 7 down to Sync
    // 3 and gives the rest as a count.
    for (int day = 1; day <= 7; ++day) {
        made << QStringLiteral("Big/2026-10-%1 1500 Sync %2.md")
                    .arg(day, 2, 10, QChar('0'))
                    .arg(day);
    }
    // plan.txt is written ahead of notes.md, yet the warning puts notes first, so documents are
    // not listed in the order they were made.
    made << "Big/plan.txt" << "Big/notes.md" << "Small/2026-10-24 1500 Weekly sync.md";
    files(made);
    // Titles are shown without stamp and extension: 2026-10-07 1500 Sync 7.md becomes Sync 7.
    EXPECT_EQ(engine->projectDeletionWarning("Big"),
              "Deleting \"Big\" also deletes 7 meeting records with their transcripts: "
              "「Sync 7」、「Sync 6」、「Sync 5」、「Sync 4」、「Sync 3」 and 2 more; "
              "2 documents: 「notes」、「plan」. They stay in Recently deleted for 30 days.");
    // One record takes the singular wording, and the part about documents is dropped when there
    // are none.
    EXPECT_EQ(engine->projectDeletionWarning("Small"),
              "Deleting \"Small\" also deletes 1 meeting record with its transcript: "
              "「Weekly sync」. They stay in Recently deleted for 30 days.");
    EXPECT_EQ(engine->projectDeletionWarning("默认"), "Project \"默认\" is empty.");
    // The text is built in the language set at the time of the call, so the same engine answers in
    // Chinese from here on.
    L10n::setLang(QStringLiteral("zh"));
    EXPECT_EQ(engine->projectDeletionWarning("Small"),
              "删除项目「Small」会一并删除 1 条会议记录及其转写：「Weekly "
              "sync」。它们会在「最近删除」里保留 "
              "30 天。");
}

TEST_F(ProjectsTest, AddedFilesAreCopiedInAndRefusedOnesNamedOnePerLine) {
    files({"Team/x.md"});
    const QString outside = home.path("Picked");
    QDir().mkpath(outside + "/folder");
    for (const char* name : {"agenda.md", "budget.xlsx", "minutes.txt"}) {
        QFile file(outside + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# words\n");
    }
    engine->addFilesToKnowledgeBase({outside + "/agenda.md", outside + "/minutes.txt"}, "Team");
    EXPECT_EQ(engine->knowledge().kbStatusText(), "added 2");
    EXPECT_TRUE(exists("Team/agenda.md"));

    // A folder becomes a linked folder of the project; its sync reports for itself.
    QFile readme(outside + "/folder/readme.md");
    ASSERT_TRUE(readme.open(QIODevice::WriteOnly));
    readme.write("# Read me\n");
    // The files in the loop above close when they go out of scope, but this one lives until the
    // test ends. Without the close its text could still sit in the buffer when the folder is read.
    readme.close();
    engine->addFilesToKnowledgeBase({outside + "/budget.xlsx", outside + "/folder"}, "Team");
    const QStringList lines = engine->knowledge().kbStatusText().split('\n');
    // The folder adds no line here. This status has to be read before the wait below, because the
    // message of the finished sync replaces it.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("budget.xlsx: unsupported file type: budget.xlsx"))
        << lines[0].toStdString();
    EXPECT_FALSE(exists("Team/budget.xlsx"));
    ASSERT_TRUE(pelnor::test::waitUntil([&] {
        return engine->knowledge().kbStatusText() == "folder: 1 document";
    })) << engine->knowledge().kbStatusText().toStdString();
    EXPECT_TRUE(exists("Team/folder/readme.md"));
}

TEST_F(ProjectsTest, RemovedFilesGoToRecentlyDeletedUnpinnedAndTheRestStays) {
    files({"Team/2026-10-24 1500 Weekly sync.md", "Team/notes.md"});
    write("Team/transcripts/2026-10-24 1500 Weekly sync 转写.json");
    engine->setPinned("Team", "notes.md", true);
    // The third name leads out of the project folder. It becomes the one file the status reports
    // as not moved, and it does not stop the other two, which the log counts as removed.
    engine->removeFiles("Team", {"2026-10-24 1500 Weekly sync.md", "notes.md", "../escape.md"});
    EXPECT_FALSE(exists("Team/notes.md"));
    // The transcript was not named in the call; it leaves together with its record.
    EXPECT_FALSE(exists("Team/transcripts/2026-10-24 1500 Weekly sync 转写.json"));
    EXPECT_TRUE(engine->knowledge().kb()->files().empty() ||
                std::ranges::none_of(engine->knowledge().kb()->files(),
                                     [](const auto& f) { return f.project == "Team"; }));
    EXPECT_TRUE(settings().strings("pinnedRecords").isEmpty());
    EXPECT_TRUE(home.hasLogLine(
        "[kb] removed 2 file(s) from Team: 2026-10-24 1500 Weekly sync.md, notes.md"));
    EXPECT_EQ(trashedNames(),
              QStringList({"Team/2026-10-24 1500 Weekly sync.md", "Team/notes.md"}));
    EXPECT_EQ(engine->knowledge().kbStatusText(),
              "1 file could not be moved to Recently deleted and was left in place");
}

TEST_F(ProjectsTest, PinsAreASortedSetWrittenOnlyWhenTheyChange) {
    // No files are written in this test: a pin is stored as project/name text whether or not such
    // a document exists.
    QSignalSpy changed(&engine->projects(), &ProjectControl::pinnedChanged);
    engine->setPinned("Team", "b.md", true);
    engine->setPinned("Team", "a.md", true);
    engine->setPinned("Team", "a.md", true);
    EXPECT_EQ(settings().strings("pinnedRecords"), QStringList({"Team/a.md", "Team/b.md"}));
    // Three calls but two signals, since pinning a.md a second time changes nothing. Unpinning
    // c.md, which was not pinned, is silent for the same reason.
    EXPECT_EQ(changed.count(), 2);
    engine->setPinned("Team", "c.md", false);
    EXPECT_EQ(changed.count(), 2);
    // The old entry is replaced by the new one, and the list stays sorted: Crew/a.md comes ahead
    // of Team/b.md.
    engine->projects().carryPin("Team/a.md", "Crew/a.md");
    EXPECT_EQ(settings().strings("pinnedRecords"), QStringList({"Crew/a.md", "Team/b.md"}));
    engine->setPinned("Team", "b.md", false);
    EXPECT_EQ(settings().strings("pinnedRecords"), QStringList({"Crew/a.md"}));
}

} // namespace
} // namespace corvela
