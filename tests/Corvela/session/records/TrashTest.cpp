/*
 * Checks how deleted files move into the .trash folder of the knowledge base, come back from it,
 * expire and are purged, through a whole engine on real files in a temporary home. A test lays out
 * files under the root, often building a trash entry by hand, then calls the engine and looks at
 * the disk, the listing and the log. An entry is a folder named by its deletion time in seconds, a
 * hyphen and a suffix, and inside it files keep their project and relative path. Entry names are
 * therefore built from the same fixed clock that the engine reads. The listing is filled by
 * loading, restoring or purging, so a test that reads it must do one of these first.
 */
#include "session/Engine.h"

#include "QtTestFiles.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using test::TempHome;

// The controller on a local knowledge base, its clock at a fixed time.
class TrashTest : public ::testing::Test {
protected:
    void SetUp() override { engine = std::make_unique<Engine>(home.services()); }
    QString root() const { return engine->knowledge().kbRoot(); }
    // The default content serves the tests that only ask where a file is; those that check content
    // pass their own bytes.
    void write(const QString& relative, const QByteArray& bytes = "text") const {
        pelnor::test::writeBytes(root() + u'/' + relative, bytes);
    }
    bool exists(const QString& relative) const {
        return QFileInfo::exists(root() + u'/' + relative);
    }
    // Folders only, without hidden ones, so a stray file directly in .trash does not count as an
    // entry. The list is empty when .trash does not exist.
    QStringList entries() const {
        return QDir(root() + "/.trash").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // Whole seconds, the unit of the time in an entry's name. The clock moves only when a test
    // advances it, so repeated calls give the same number.
    qint64 now() const {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   home.clock->wall().time_since_epoch())
            .count();
    }

    // Must stay above the engine: members are destroyed in reverse order, and the engine uses this
    // home's services and folders.
    TempHome home;
    std::unique_ptr<Engine> engine;
};

TEST_F(TrashTest, ARecordMovesWithItsCompanionsAndADocumentAlone) {
    write("Team/2025-03-04 0930 Weekly.md");
    write("Team/transcripts/2025-03-04 0930 Weekly 转写.md");
    write("Team/transcripts/2025-03-04 0930 Weekly 录音.m4a");
    write("Team/transcripts/notes 转写.md"); // not a record's: stays
    write("Team/notes.md");
    write("Team/Linked/readme.md");
    // Passing the same entry to two moves puts both files into one folder, as when several files
    // are deleted together.
    const QString entry = QString::number(now()) + "-ABC123";
    ASSERT_TRUE(engine->moveToTrash("Team", "2025-03-04 0930 Weekly.md", entry));
    ASSERT_TRUE(engine->moveToTrash("Team", "notes.md", entry));
    // Without a given entry the engine makes one of its own, hence two entries in the next check.
    // The file lies in a subfolder and is later listed with it, as "Linked/readme.md".
    ASSERT_TRUE(engine->moveToTrash("Team", "Linked/readme.md"));
    ASSERT_EQ(entries().size(), 2);
    const QString in = ".trash/" + entry + "/Team/";
    EXPECT_TRUE(exists(in + "2025-03-04 0930 Weekly.md"));
    EXPECT_TRUE(exists(in + "transcripts/2025-03-04 0930 Weekly 转写.md"));
    EXPECT_TRUE(exists(in + "transcripts/2025-03-04 0930 Weekly 录音.m4a"));
    EXPECT_FALSE(exists("Team/2025-03-04 0930 Weekly.md"));
    EXPECT_FALSE(exists("Team/transcripts/2025-03-04 0930 Weekly 转写.md"));
    EXPECT_TRUE(exists("Team/transcripts/notes 转写.md"));
    EXPECT_TRUE(exists(in + "notes.md"));

    engine->loadTrash();
    std::vector<std::pair<QString, QString>> listed;
    for (const TrashedItem& item : engine->trash()) {
        // The test cannot know the suffix of the entry the engine made, so the ids are reduced to
        // whether they start with the given one.
        listed.emplace_back(item.id.left(entry.size()) == entry ? "shared" : "own", item.name);
        EXPECT_EQ(item.project, u"Team");
        // The time comes from the entry's name, so it holds for the given entry and the engine's
        // own alike.
        EXPECT_EQ(item.deletedAt.toSecsSinceEpoch(), now());
    }
    // Equal times by name; the companions are not listed.
    const std::vector<std::pair<QString, QString>> expected{{"shared", "2025-03-04 0930 Weekly.md"},
                                                            {"own", "Linked/readme.md"},
                                                            {"shared", "notes.md"}};
    EXPECT_EQ(listed, expected);
}

TEST_F(TrashTest, NothingToMoveOrANameFromOutsideThatLeavesItsPlaceMovesNothing) {
    write("Team/notes.md");
    write("secret.md");
    struct Row {
        const char* project;
        const char* file;
        std::optional<QString> entry;
        // The expected answer of moveToTrash: true also when the file is already gone, as there is
        // nothing left to do; false when a name is refused.
        bool result;
    };
    const Row rows[] = {
        {"Team", "gone.md", std::nullopt, true}, // nothing to move, no entry made
        {"..", "secret.md", std::nullopt, false},
        {"Team", "../secret.md", std::nullopt, false},
        {"Team", "/etc/hostname", std::nullopt, false},
        {".trash", "x.md", std::nullopt, false},
        {"Team", "notes.md", QStringLiteral("x-1"), false},     // never listed, never expired
        {"Team", "notes.md", QStringLiteral("../../a"), false}, // outside the trash
    };
    for (const Row& row : rows) {
        EXPECT_EQ(engine->moveToTrash(row.project, row.file, row.entry), row.result) << row.file;
    }
    // Names are checked before anything is made: not even an empty entry folder may remain after
    // these calls.
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_TRUE(exists("Team/notes.md"));
    EXPECT_TRUE(exists("secret.md"));
}

TEST_F(TrashTest, AFailedMoveLeavesNoEntryOfItsOwnAndKeepsAGivenOne) {
    write("Team/notes.md");
    const QString entry = QString::number(now()) + "-GIVEN1";
    // The project folder cannot be made where a file has its name, so the move fails after the
    // entry was found to exist.
    write(".trash/" + entry + "/Team"); // a file where the project folder would go
    EXPECT_FALSE(engine->moveToTrash("Team", "notes.md", entry));
    // A given entry may hold files of other moves, so a failure must not remove it.
    EXPECT_TRUE(exists(".trash/" + entry));
    // A symbolic link that leads the project outside the root is refused.
    QDir().mkpath(home.path("elsewhere"));
    // Opening for writing creates the empty file; the temporary QFile closes it at the end of the
    // statement.
    ASSERT_TRUE(QFile(home.path("elsewhere/x.md")).open(QIODevice::WriteOnly));
    // The project name itself is harmless here, so checking the text of the path is not enough:
    // the refusal has to follow the link to where it leads.
    ASSERT_TRUE(QFile::link(home.path("elsewhere"), root() + "/Linked"));
    EXPECT_FALSE(engine->moveToTrash("Linked", "x.md"));
    // Only the given entry is left, so the refused second move left no folder of its own.
    EXPECT_EQ(entries(), QStringList{entry});
    EXPECT_TRUE(QFileInfo::exists(home.path("elsewhere/x.md")));
    EXPECT_TRUE(exists("Team/notes.md"));
    EXPECT_EQ(home.logLines("[trash] notes.md not moved: ").size(), 1);
}

TEST_F(TrashTest, ARecordThatCannotMoveKeepsItsCompanionsBesideIt) {
    write("Team/2025-03-04 0930 Weekly.md");
    write("Team/transcripts/2025-03-04 0930 Weekly 转写.md");
    write("Team/transcripts/2025-03-04 0930 Weekly 录音.m4a");
    // The shared entry already holds a file of that name, so the record's own move fails
    // after its companions went.
    const QString entry = QString::number(now()) + "-TAKEN1";
    write(".trash/" + entry + "/Team/2025-03-04 0930 Weekly.md");
    // Companions move first and the record last. When the record fails, the companions are moved
    // back, so a record and its recording never end up on different sides.
    EXPECT_FALSE(engine->moveToTrash("Team", "2025-03-04 0930 Weekly.md", entry));
    EXPECT_TRUE(exists("Team/2025-03-04 0930 Weekly.md"));
    EXPECT_TRUE(exists("Team/transcripts/2025-03-04 0930 Weekly 转写.md"));
    EXPECT_TRUE(exists("Team/transcripts/2025-03-04 0930 Weekly 录音.m4a"));
    // Checked as well as the original place, since a copy left in the trash would also satisfy the
    // checks above.
    EXPECT_FALSE(exists(".trash/" + entry + "/Team/transcripts/2025-03-04 0930 Weekly 转写.md"));
    EXPECT_TRUE(home.hasLogLine("[trash] 2025-03-04 0930 Weekly.md not moved: the file could not "
                                "be moved"));
}

// What a crash leaves between two moves of one record: the journal written before the
// first, and only some of the files moved.
TEST_F(TrashTest, AMoveThatACrashCutOffIsUndoneAtTheNextLaunch) {
    // First journal: a deletion. It is a JSON list of [from, to] pairs relative to the root, in
    // the order of the moves. The companion has already reached its "to" and the record is still
    // at its "from", so only the companion has to go back.
    const QString deleting = QString::number(now()) + "-CRASH1";
    const QString record = "Team/2025-03-04 0930 Weekly.md";
    const QString companion = "Team/transcripts/2025-03-04 0930 Weekly 转写.md";
    write(record);
    write(".trash/" + deleting + "/" + companion);
    write(".trash/" + deleting + "/.moving.json",
          ("[[\"" + companion + "\",\".trash/" + deleting + "/" + companion + "\"],[\"" + record +
           "\",\".trash/" + deleting + "/" + record + "\"]]")
              .toUtf8());

    // Second journal: a restore, so the pairs lead out of the trash and the "to" side carries the
    // free name with " (2)". Undoing it gives the recording its old name again. The last pair has
    // a "from" outside the root, and its "to" was not written in this test.
    const QString restoring = QString::number(now()) + "-CRASH2";
    write(".trash/" + restoring + "/Old/notes.md");
    write("Old/transcripts/notes (2) 录音.m4a");
    write(".trash/" + restoring + "/.moving.json",
          ("[[\".trash/" + restoring +
           "/Old/transcripts/notes 录音.m4a\",\"Old/transcripts/notes "
           "(2) 录音.m4a\"],[\".trash/" +
           restoring +
           "/Old/notes.md\",\"Old/notes (2).md\"],"
           "[\"../../outside\",\"Old/notes.md\"]]")
              .toUtf8());

    // One file from each journal: the companion of the deletion and the recording of the restore.
    // Pairs whose move had not happened yet do not count.
    EXPECT_EQ(engine->trashFolder().finishInterruptedMoves(), 2);
    EXPECT_TRUE(exists(companion));
    EXPECT_TRUE(exists(record));
    // Once the companion is back nothing is left in this entry, so it goes; the other one stays
    // because it still holds notes.md and the returned recording.
    EXPECT_FALSE(exists(".trash/" + deleting));
    EXPECT_TRUE(exists(".trash/" + restoring + "/Old/transcripts/notes 录音.m4a"));
    EXPECT_FALSE(exists("Old/transcripts/notes (2) 录音.m4a"));
    EXPECT_FALSE(exists(".trash/" + restoring + "/.moving.json"));
    EXPECT_TRUE(home.hasLogLine("[trash] an interrupted move was undone: 2 file(s)"));
    // The journals are gone after the first run, so a second launch finds nothing to undo.
    EXPECT_EQ(engine->trashFolder().finishInterruptedMoves(), 0);
}

// A journal that does not read as moves cannot say what to undo: it is kept aside as the
// other damaged files are, the files stay where the cut-off move left them, and the log names
// them, so that the user can put them back.
TEST_F(TrashTest, ADamagedJournalIsKeptAsideAndItsFilesStayWhereTheyAre) {
    const QString record = "Team/2025-03-04 0930 Weekly.md";
    const QString companion = "Team/transcripts/2025-03-04 0930 Weekly 转写.md";
    const struct {
        const char* name;
        QByteArray bytes;
    } damages[] = {
        {"cut short", "[[\"Team/transcripts/2025-03-04 0930 Weekly 转写.md\",\".tra"},
        {"random bytes", QByteArray("\x9c\x00\xfe\x01", 4)},
        {"another shape", R"({"moves": []})"},
        {"a move that is not two paths", R"([["Team/a.md"]])"},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        // Built inside the loop because the clock advances after each case, which gives each
        // damage an entry name of its own.
        const QString id = QString::number(now()) + "-DAMAGE";
        write(record);
        write(".trash/" + id + "/" + companion, "companion");
        const QString journal = ".trash/" + id + "/.moving.json";
        write(journal, damage.bytes);

        // The count is of files moved back, so a journal that cannot be used gives 0 even though
        // it was dealt with.
        EXPECT_EQ(engine->trashFolder().finishInterruptedMoves(), 0);
        // The bytes are kept exactly as found under the added ".unreadable"; with its own name
        // gone, the file is no longer taken for a journal.
        EXPECT_EQ(pelnor::test::readBytes(root() + "/" + journal + ".unreadable"), damage.bytes);
        EXPECT_FALSE(exists(journal));
        EXPECT_TRUE(exists(record));
        EXPECT_EQ(pelnor::test::readBytes(root() + "/.trash/" + id + "/" + companion), "companion");
        // The line names the companion that is in the entry but not the journal, and the count of
        // 1 shows it is written once.
        EXPECT_EQ(home.logLines("[trash] the record of an interrupted move in " + id +
                                " is damaged, kept as " + root() + "/" + journal +
                                ".unreadable; its files stay where they are: " + companion)
                      .size(),
                  1);
        // Nothing more to do at the next launch, and nothing lost.
        EXPECT_EQ(engine->trashFolder().finishInterruptedMoves(), 0);
        EXPECT_EQ(home.logLines("[trash] the record of an interrupted move in " + id).size(), 1);
        EXPECT_TRUE(exists(".trash/" + id + "/" + companion));
        // Clears the trash so that the next damage starts without the kept journal of this one.
        QDir(root() + "/.trash").removeRecursively();
        // The log keeps growing across the cases. One second later the id differs, so counting
        // lines by id still finds just those of the current case.
        home.clock->advance(1s);
    }
}

TEST_F(TrashTest, EntriesExpireAfterThirtyDaysAndOthersAreLeftAlone) {
    const qint64 limit = TrashedItem::keptSeconds;
    // The limit itself is still kept: an entry aged exactly keptSeconds stays, and one second more
    // expires.
    const QString old = QString::number(now() - limit - 1) + "-AAAAAA";
    const QString edge = QString::number(now() - limit) + "-BBBBBB";
    write(".trash/" + old + "/Team/a.md");
    write(".trash/" + edge + "/Team/b.md");
    // A name that does not start with a time gives no age to compare, so such folders are neither
    // removed nor listed. That is why the listing below has one item only.
    write(".trash/x-1/Team/c.md");
    write(".trash/nan-1/Team/d.md");
    // Loading does both jobs: it removes what has expired and then lists what is left.
    engine->loadTrash();
    EXPECT_FALSE(exists(".trash/" + old));
    EXPECT_TRUE(exists(".trash/" + edge));
    EXPECT_TRUE(exists(".trash/x-1/Team/c.md"));
    EXPECT_TRUE(exists(".trash/nan-1/Team/d.md"));
    ASSERT_EQ(engine->trash().size(), 1u);
    EXPECT_EQ(engine->trash()[0].name, u"b.md");
    EXPECT_TRUE(home.hasLogLine("[trash] " + old + " expired"));
}

TEST_F(TrashTest, ARestoredRecordTakesTheFirstFreeNameWithItsCompanions) {
    write("Team/notes.md");
    write("Team/notes (2).md");
    const QString entry = QString::number(now()) + "-RESTOR";
    write(".trash/" + entry + "/Team/notes.md");
    write(".trash/" + entry + "/Team/transcripts/notes 转写.md");
    write(".trash/" + entry + "/Team/transcripts/notes 录音.m4a");
    write(".trash/" + entry + "/Team/other.md");  // keeps the entry
    write("Team/transcripts/notes (3) 录音.m4a"); // an orphan the restore must not replace
    // A number must be free for the record and its companions together. notes.md and "notes (2)"
    // are taken, and "notes (3)" is free as a record but its recording exists, so the whole group
    // gets (4). Unlike deleting and purging, restoring takes companions along even for a name
    // without a date.
    engine->restoreFromTrash({.id = entry, .project = "Team", .name = "notes.md"});
    EXPECT_TRUE(exists("Team/notes (4).md"));
    EXPECT_TRUE(exists("Team/transcripts/notes (4) 转写.md"));
    EXPECT_TRUE(exists("Team/transcripts/notes (4) 录音.m4a"));
    // A companion that was not in the trash is not made up on restoring.
    EXPECT_FALSE(exists("Team/transcripts/notes (4) 转写.json"));
    EXPECT_FALSE(exists("Team/notes (3).md"));
    EXPECT_FALSE(exists(".trash/" + entry + "/Team/notes.md"));
    EXPECT_TRUE(exists(".trash/" + entry + "/Team/other.md"));
    EXPECT_TRUE(home.hasLogLine("[trash] restored notes.md to Team"));
    // The knowledge base lists it, and Recently deleted no longer does.
    const auto files = engine->knowledge().kb()->files();
    EXPECT_TRUE(std::ranges::any_of(files, [](const auto& f) { return f.name == "notes (4).md"; }));
    // Restoring refreshes the listing by itself; this test never loads it.
    ASSERT_EQ(engine->trash().size(), 1u);
    EXPECT_EQ(engine->trash()[0].name, u"other.md");
}

TEST_F(TrashTest, RestoringIntoADeletedProjectMakesItAgainAndEmptiesTheEntry) {
    // No project "Old" exists under the root: only the entry remembers it, through its folder
    // name.
    const QString entry = QString::number(now()) + "-GONE01";
    write(".trash/" + entry + "/Old/2025-03-04 0930 Weekly.md");
    write(".trash/" + entry + "/Old/transcripts/2025-03-04 0930 Weekly 转写.json");
    write(".trash/" + entry + "/.DS_Store"); // hidden files do not hold an entry
    engine->loadTrash();
    ASSERT_EQ(engine->trash().size(), 1u);
    engine->restoreFromTrash(engine->trash()[0]);
    EXPECT_TRUE(exists("Old/2025-03-04 0930 Weekly.md"));
    EXPECT_TRUE(exists("Old/transcripts/2025-03-04 0930 Weekly 转写.json"));
    // With both files moved out only the hidden one is left, so the entry is removed together with
    // it.
    EXPECT_FALSE(exists(".trash/" + entry));
    // The project list is read again as well, so the folder that came back shows up without a
    // separate refresh.
    EXPECT_TRUE(std::ranges::any_of(engine->knowledge().kbProjects(),
                                    [](const auto& p) { return p.name == "Old"; }));
    EXPECT_TRUE(engine->trash().empty());
}

TEST_F(TrashTest, AFailedRestoreLeavesTheRecordWholeInRecentlyDeleted) {
    const QString entry = QString::number(now()) + "-STUCK1";
    // The record went meanwhile (another computer purged it) and its transcript is still
    // there: the transcript moves first, then the record's move fails and it goes back.
    write(".trash/" + entry + "/Team/transcripts/2025-03-04 0930 Weekly 转写.md");
    write(".trash/" + entry + "/Team/notes.md");
    // The item is built by hand because the listing would not offer a record whose file is gone,
    // as with a listing loaded earlier and now out of date.
    engine->restoreFromTrash({.id = entry, .project = "Team", .name = "2025-03-04 0930 Weekly.md"});
    // Back in the entry and not left in the project, where it would be a transcript without its
    // record.
    EXPECT_TRUE(exists(".trash/" + entry + "/Team/transcripts/2025-03-04 0930 Weekly 转写.md"));
    EXPECT_FALSE(exists("Team/transcripts/2025-03-04 0930 Weekly 转写.md"));
    EXPECT_FALSE(exists("Team/2025-03-04 0930 Weekly.md"));
    EXPECT_EQ(home.logLines("[trash] 2025-03-04 0930 Weekly.md not restored: ").size(), 1);
    EXPECT_FALSE(engine->knowledge().kbStatusText().isEmpty());

    // Names from the listing that would lead out of Recently deleted restore nothing.
    write("secret.md");
    // Each item bends one field: the entry, the project, the name. In the last, three steps up
    // from .trash/<entry>/Team reach the root, where secret.md really exists.
    for (const TrashedItem& item :
         {TrashedItem{.id = "../..", .project = "Team", .name = "secret.md"},
          TrashedItem{.id = entry, .project = "..", .name = "secret.md"},
          TrashedItem{.id = entry, .project = "Team", .name = "../../../secret.md"}}) {
        engine->restoreFromTrash(item);
    }
    EXPECT_TRUE(exists("secret.md"));
    // One line from the failed restore above and one for each of the three refused items.
    EXPECT_EQ(home.logLines("[trash] ").filter("not restored").size(), 4);
}

TEST_F(TrashTest, PurgingRemovesARecordWithItsCompanionsAndADocumentAlone) {
    const QString a = QString::number(now()) + "-PURGE1";
    const QString b = QString::number(now()) + "-PURGE2";
    write(".trash/" + a + "/Team/2025-03-04 0930 Weekly.md");
    write(".trash/" + a + "/Team/transcripts/2025-03-04 0930 Weekly 转写.md");
    write(".trash/" + a + "/Team/transcripts/2025-03-04 0930 Weekly 录音.m4a");
    write(".trash/" + b + "/Team/notes.md");
    write(".trash/" + b + "/Team/transcripts/notes 转写.md"); // a document's: stays
    write(".trash/" + b + "/Team/keep.md");
    engine->loadTrash();
    // The record, notes.md and keep.md; the transcripts and the recording are not items of their
    // own.
    ASSERT_EQ(engine->trash().size(), 3u);
    engine->purgeTrashItems({{.id = a, .project = "Team", .name = "2025-03-04 0930 Weekly.md"},
                             {.id = b, .project = "Team", .name = "notes.md"},
                             {.id = b, .project = "..", .name = "secret.md"}});
    // The record and its two companions were the whole content, so the entry folder goes too.
    EXPECT_FALSE(exists(".trash/" + a));
    EXPECT_FALSE(exists(".trash/" + b + "/Team/notes.md"));
    EXPECT_TRUE(exists(".trash/" + b + "/Team/transcripts/notes 转写.md"));
    EXPECT_TRUE(exists(".trash/" + b + "/Team/keep.md"));
    // The number is that of the items passed in: the one with project ".." is counted, the two
    // companions of the record are not.
    EXPECT_TRUE(home.hasLogLine("[trash] removed 3 item(s) for good"));
    // Purging refreshes the listing too, and entry b stays because keep.md is still in it.
    ASSERT_EQ(engine->trash().size(), 1u);
    EXPECT_EQ(engine->trash()[0].name, u"keep.md");

    // An empty list is allowed: it is logged with 0.
    engine->purgeTrashItems({});
    EXPECT_TRUE(home.hasLogLine("[trash] removed 0 item(s) for good"));
}

} // namespace
} // namespace corvela
