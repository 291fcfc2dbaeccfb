/*
 * Moves and renames records in a knowledge base on disk and checks the files, status text, log and
 * pins afterwards. The fixture starts an engine with two projects, and its helper writes a
 * document plus three companions in the project's transcripts folder, tied together by the stem of
 * the document's name. The tests then move or rename that record, put obstacles in the target, tie
 * it to the live session, or plant a half-done journal for the engine to settle. Documents written
 * straight to disk are followed by a reindex, so the engine knows them before it is asked to act.
 */
#include "session/Engine.h"

#include "records/SavedRecord.h"

#include "QtTestFiles.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using pelnor::test::writeBytes;

namespace corvela {
namespace {

using test::TempHome;

const QString kName = QStringLiteral("2025-03-04 0930 Weekly.md");
// Has to stay equal to the name above without its ending. The expected companion paths are built
// from this constant, while the helper that writes them derives the stem from the name.
const QString kStem = QStringLiteral("2025-03-04 0930 Weekly");
// Each ending starts with a space, so stem and ending are joined without a separator: "2025-03-04
// 0930 Weekly" gives "2025-03-04 0930 Weekly 转写.md".
const QString kEndings[] = {QStringLiteral(" 转写.md"), QStringLiteral(" 转写.json"),
                            QStringLiteral(" 录音.m4a")};

// The controller on a local knowledge base with the projects "Team" and "Other".
class RecordMoveTest : public ::testing::Test {
protected:
    // Creating a project gives back something that tests false on success, hence the inverted
    // assertion. A fatal failure here makes GoogleTest skip the test body, so no test runs with a
    // project missing.
    void SetUp() override {
        engine = std::make_unique<Engine>(home.services());
        for (const char* project : {"Team", "Other"}) {
            ASSERT_FALSE(engine->knowledge().createProject(project));
        }
        engine->knowledge().refreshKnowledgeBase();
    }
    QString root() const { return engine->knowledge().kbRoot(); }
    QString read(const QString& relative) const {
        return SavedRecord::readText(root() + "/" + relative);
    }
    bool exists(const QString& relative) const {
        return QFileInfo::exists(root() + "/" + relative);
    }
    // A record of `project` named `name`, its document naming the project and its companion
    // transcript, with the three companions.
    void saveRecord(const QString& project, const QString& name = kName) const {
        // The companions take their names from the document's stem, not from its full name, so the
        // ".md" must be gone before an ending is added.
        const QString stem = RecordFiles::stem(name);
        writeBytes(root() + "/" + project + "/" + name,
                   ("# Weekly\n\n- 项目 / Project: " + project +
                    "\n- 转写 / Transcript: transcripts/" + stem +
                    " 转写.md\n\n## 笔记 / Notes\n\n- Team work\n")
                       .toUtf8());
        // The JSON companion has to be a real record, because the rename test parses it and reads
        // its title back. The transcript and the audio are placeholder text, as the tests look
        // only at whether those two files exist.
        TranscriptRecord record;
        record.title = "Weekly";
        record.project = project;
        record.start = QDateTime::fromString("2025-03-04T09:30:00Z", Qt::ISODate);
        record.end = record.start.addSecs(600);
        record.lines = {{.t = 1, .text = "hello"}};
        writeBytes(root() + "/" + project + "/transcripts/" + stem + " 转写.md", "transcript");
        writeBytes(root() + "/" + project + "/transcripts/" + stem + " 转写.json", record.toJson());
        writeBytes(root() + "/" + project + "/transcripts/" + stem + " 录音.m4a", "audio");
        // The files were written behind the engine's back. The index is rebuilt first and the
        // engine's view refreshed after it, so that the view is taken from the new index.
        engine->knowledge().kb()->reindex();
        engine->knowledge().refreshKnowledgeBase();
    }
    // True only when the whole set is there. It is not the opposite of the check below: with one
    // of three companions moved, both are false for either project, so a half-done move passes
    // neither.
    bool hasCompanions(const QString& project, const QString& stem) const {
        return std::ranges::all_of(kEndings, [&](const QString& ending) {
            return exists(project + "/transcripts/" + stem + ending);
        });
    }
    bool hasNoCompanions(const QString& project, const QString& stem) const {
        return std::ranges::none_of(kEndings, [&](const QString& ending) {
            return exists(project + "/transcripts/" + stem + ending);
        });
    }
    QString status() const { return engine->knowledge().kbStatusText(); }

    // Declared before the engine so that it is destroyed after it: members go in reverse order,
    // and the engine works on the services and folders of this home.
    TempHome home;
    std::unique_ptr<Engine> engine;
};

TEST_F(RecordMoveTest, MovingARecordTakesItsCompanionsAndPointsItsProjectLine) {
    saveRecord("Team");
    saveRecord("Team", "2025-03-05 1000 Side.md");
    // Only one of the two records is pinned. The other serves as the counterpart that must not
    // become pinned by being moved.
    engine->setPinned("Team", kName, true);
    // A move into the project the record is already in does nothing: no log line appears and the
    // document stays where it was.
    engine->moveFileToProject(kName, "Team", "Team");
    EXPECT_TRUE(home.logLines("[kb] moved").isEmpty());
    EXPECT_TRUE(exists("Team/" + kName));

    engine->moveFileToProject(kName, "Team", "Other");
    EXPECT_FALSE(exists("Team/" + kName));
    EXPECT_TRUE(hasCompanions("Other", kStem));
    EXPECT_TRUE(hasNoCompanions("Team", kStem));
    EXPECT_TRUE(read("Other/" + kName).contains("- 项目 / Project: Other\n"));
    EXPECT_TRUE(status().isEmpty());
    // A pinned record stays pinned under its new project; an unpinned one stays unpinned.
    engine->moveFileToProject("2025-03-05 1000 Side.md", "Team", "Other");
    // The comparison is with the whole set, so it also proves that the old key "Team/…" is gone
    // and that the side record was not added.
    EXPECT_EQ(engine->projects().pinned(), QSet<QString>{"Other/" + kName});
    EXPECT_TRUE(home.hasLogLine("[kb] moved " + kName + ": Team → Other"));
    EXPECT_FALSE(exists(".record-move.json"));
    // The list is read without a refresh by the test, so the move itself must have brought the
    // engine's file list up to date.
    const auto files = engine->knowledge().kbFiles();
    EXPECT_TRUE(std::ranges::any_of(files, [](const pelnor::KbFile& file) {
        return file.project == "Other" && QString::fromStdString(file.name) == kName;
    }));

    // A document whose project line names another project keeps its text.
    writeBytes(root() + "/Other/notes.md", "- 项目 / Project: Elsewhere\n");
    engine->knowledge().kb()->reindex();
    engine->moveFileToProject("notes.md", "Other", "Team");
    // Compared in full rather than searched: the line is rewritten only when it names the project
    // the file came from, and "Elsewhere" is not "Other".
    EXPECT_EQ(read("Team/notes.md"), u"- 项目 / Project: Elsewhere\n");
}

TEST_F(RecordMoveTest, MovesThatCannotBeDoneMoveNothing) {
    saveRecord("Team");
    // A companion of the same name waits in the target: nothing is overwritten.
    writeBytes(root() + "/Other/transcripts/" + kStem + " 录音.m4a", "theirs");
    engine->moveFileToProject(kName, "Team", "Other");
    EXPECT_EQ(status(), "A record with this name exists: " + kName);
    EXPECT_TRUE(exists("Team/" + kName));
    EXPECT_TRUE(hasCompanions("Team", kStem));
    EXPECT_EQ(read("Other/transcripts/" + kStem + " 录音.m4a"), u"theirs");
    // The obstacle is cleared away, otherwise the next move would be refused for the name clash
    // before it ever came to the folder.
    QFile::remove(root() + "/Other/transcripts/" + kStem + " 录音.m4a");

    // The target's transcripts folder cannot be made: the document comes back.
    QDir(root() + "/Other/transcripts").removeRecursively();
    // A plain file with the folder's name makes creating the folder fail, even for a user with
    // full rights, where taking away permissions would not.
    writeBytes(root() + "/Other/transcripts", "a file in the way");
    engine->moveFileToProject(kName, "Team", "Other");
    EXPECT_TRUE(status().startsWith("the file could not be moved")) << status().toStdString();
    EXPECT_TRUE(exists("Team/" + kName));
    EXPECT_FALSE(exists("Other/" + kName));
    EXPECT_TRUE(hasCompanions("Team", kStem));
    // The journal must not survive a move that was rolled back, or the next launch would try to
    // settle a step that is already settled.
    EXPECT_FALSE(exists(".record-move.json"));

    // The core's refusals, and names that would leave the knowledge base.
    const std::pair<QString, QString> refusals[] = {{"Nowhere", "no such project"},
                                                    {"../Other", "invalid file name"}};
    for (const auto& [target, reason] : refusals) {
        engine->moveFileToProject(kName, "Team", target);
        EXPECT_TRUE(status().contains(reason)) << status().toStdString();
        EXPECT_TRUE(exists("Team/" + kName));
    }
    // Seen from "Other", this name resolves to the record that really exists in "Team". The
    // refusal therefore has to come from the name itself and not from the file being absent.
    engine->moveFileToProject("../Team/" + kName, "Other", "Team");
    EXPECT_TRUE(status().contains("invalid file name"));
}

TEST_F(RecordMoveTest, TheLiveSessionsDocumentIsReleasedWhenMovedAway) {
    saveRecord("Team");
    saveRecord("Other", "2025-03-05 1000 Side.md");
    // The meeting file is a bare name without a project; the target project says where it lives.
    // That is why a file of the same name in "Other" is not the live document, and moving it
    // leaves the meeting file set.
    engine->knowledge().setTargetProject("Team");
    engine->records().setMeetingFile("2025-03-05 1000 Side.md");
    engine->moveFileToProject("2025-03-05 1000 Side.md", "Other", "Team");
    EXPECT_EQ(engine->records().meetingFile(), u"2025-03-05 1000 Side.md");
    engine->records().setMeetingFile(kName);
    engine->moveFileToProject(kName, "Team", "Other");
    // This time the file leaves the target project, so the session lets go of it instead of
    // following it into "Other".
    EXPECT_FALSE(engine->records().meetingFile());
}

struct RenameCase {
    const char* name;    // the file before
    const char* title;   // what the user typed
    const char* renamed; // the file after; empty: unchanged
    const char* heading; // the first line after; empty: not looked at
};

TEST_F(RecordMoveTest, Renames) {
    // A title without a date and time keeps the old stamp, and one with its own stamp replaces it.
    // The colon becomes the full-width "：" in both name and heading. A blank or equal title
    // changes nothing. A subfolder stays whether or not it is typed again, and the ending is kept,
    // as "plain.txt" shows.
    const RenameCase cases[] = {
        {"2025-03-04 0930 Weekly.md", "Budget review", "2025-03-04 0930 Budget review.md",
         "# Budget review"},
        {"2025-03-04 0930 Weekly.md", "2024-01-02 0800 Kickoff: plan",
         "2024-01-02 0800 Kickoff： plan.md", "# Kickoff： plan"},
        {"2025-03-04 0930 Weekly.md", "  \n ", "", ""},
        {"2025-03-04 0930 Weekly.md", "Weekly", "", ""},
        {"Docs/plan.md", "Docs/Plan two", "Docs/Plan two.md", ""},
        {"Docs/plan.md", "Plan three", "Docs/Plan three.md", ""},
        {"plain.txt", "Plain notes", "Plain notes.txt", ""},
    };
    for (const RenameCase& row : cases) {
        SCOPED_TRACE(row.title);
        // Each row starts from an empty project, so a file left by an earlier row can neither
        // block a new name nor satisfy a check by accident.
        QDir(root() + "/Team").removeRecursively();
        QDir().mkpath(root() + "/Team");
        const QString name = QString::fromUtf8(row.name);
        // Names with a date stamp get a full record with companions; the others are a bare text
        // file, and their rows leave the heading empty so that companions are not looked for.
        if (name.startsWith("2025")) {
            saveRecord("Team", name);
        } else {
            writeBytes(root() + "/Team/" + name, "# heading\n\ntext\n");
            engine->knowledge().kb()->reindex();
        }
        // Clears the "Renamed to …" of the row before. The rows that change nothing expect an
        // empty status and would otherwise fail on the old text.
        engine->knowledge().setKbStatus(std::nullopt);
        engine->renameRecord("Team", name, QString::fromUtf8(row.title));
        const QString renamed = QString::fromUtf8(row.renamed);
        if (renamed.isEmpty()) {
            EXPECT_TRUE(exists("Team/" + name));
            EXPECT_TRUE(status().isEmpty());
            continue;
        }
        EXPECT_FALSE(exists("Team/" + name));
        ASSERT_TRUE(exists("Team/" + renamed));
        EXPECT_EQ(status(), "Renamed to " + renamed);
        EXPECT_TRUE(home.hasLogLine("[kb] renamed " + name + " → " + renamed));
        // Looks at the first character, which is the terminating zero when the row has no heading
        // to compare.
        if (*row.heading) {
            const QString text = read("Team/" + renamed);
            EXPECT_TRUE(text.startsWith(QString::fromUtf8(row.heading) + "\n"));
            const QString stem = RecordFiles::stem(renamed);
            EXPECT_TRUE(text.contains("transcripts/" + stem + " 转写.md"));
            EXPECT_TRUE(hasCompanions("Team", stem));
            EXPECT_TRUE(hasNoCompanions("Team", RecordFiles::stem(name)));
            const auto json =
                SavedRecord::readJson(root() + "/Team/transcripts/" + stem + " 转写.json");
            ASSERT_TRUE(json);
            // Skips the two characters "# ", so "# Budget review" is compared as "Budget review"
            // with the title stored in the JSON.
            EXPECT_EQ(json->title, QString::fromUtf8(row.heading).mid(2));
        }
    }
}

TEST_F(RecordMoveTest, ARenameNeverOverwritesNorLosesTheDocument) {
    saveRecord("Team");
    saveRecord("Team", "2025-03-04 0930 Taken.md");
    // The typed title takes over the stamp of the renamed document, so "Taken" becomes "2025-03-04
    // 0930 Taken.md" and meets the second record.
    engine->renameRecord("Team", kName, "Taken");
    EXPECT_EQ(status(), "A record with this name exists: 2025-03-04 0930 Taken.md");
    // The other record still links to its own transcript, which shows that its text was not
    // replaced by that of the refused document.
    EXPECT_TRUE(
        read("Team/2025-03-04 0930 Taken.md").contains("transcripts/2025-03-04 0930 Taken"));
    EXPECT_TRUE(exists("Team/" + kName));

    // A companion's new name taken by a stray file: refused too.
    writeBytes(root() + "/Team/transcripts/2025-03-04 0930 Fresh 录音.m4a", "stray");
    engine->renameRecord("Team", kName, "Fresh");
    // The message names the document that would have been created, although the clash is with a
    // companion and no document of that name exists.
    EXPECT_EQ(status(), "A record with this name exists: 2025-03-04 0930 Fresh.md");
    EXPECT_TRUE(hasCompanions("Team", kStem));
    QFile::remove(root() + "/Team/transcripts/2025-03-04 0930 Fresh 录音.m4a");

    // A renamed document whose name is too long for the file system is refused by the name
    // check before anything moves: the old document and every companion stay.
    const QString longTitle(250, u'x');
    // The stamp and its space are 16 characters and the ending 3, so the new name comes to 16 +
    // 250 + 3 = 269 bytes, more than the 255 that common Linux file systems allow.
    engine->renameRecord("Team", kName, longTitle);
    EXPECT_TRUE(status().startsWith("invalid file name: ")) << status().toStdString();
    EXPECT_TRUE(exists("Team/" + kName));
    EXPECT_TRUE(hasCompanions("Team", kStem));
    EXPECT_FALSE(exists(".record-move.json"));
}

TEST_F(RecordMoveTest, TheLiveSessionAndThePinFollowARenamedDocument) {
    saveRecord("Team");
    engine->records().setMeetingFile(kName);
    engine->setPinned("Team", kName, true);
    engine->renameRecord("Team", kName, "Live one");
    // Unlike a move to another project, a rename leaves the document in its project, so the
    // session keeps it under the new name and the pin changes its key.
    EXPECT_EQ(engine->records().meetingFile(), u"2025-03-04 0930 Live one.md");
    EXPECT_EQ(engine->projects().pinned(), QSet<QString>{"Team/2025-03-04 0930 Live one.md"});
}

// The journal a crash left: the document of a move reached the target with one companion,
// and a rename cut off before its new document was stored.
TEST_F(RecordMoveTest, AStepCutOffIsFinishedOrUndoneAtTheNextLaunch) {
    saveRecord("Team");
    // Writes the journal by hand in the form the engine reads. The source side is fixed to the
    // "Team" record; the target folder and the new stem vary, so one helper serves moves and
    // renames. A rename passes an empty target.
    auto journal = [&](const QString& kind, const QString& target, const QString& newName,
                       const QString& toFolder, const QString& newStem) {
        QJsonArray companions;
        for (const QString& ending : kEndings) {
            companions.append(QJsonObject{{"from", "Team/transcripts/" + kStem + ending},
                                          {"to", toFolder + "/transcripts/" + newStem + ending}});
        }
        writeBytes(root() + "/.record-move.json",
                   QJsonDocument(QJsonObject{{"kind", kind},
                                             {"project", "Team"},
                                             {"target", target},
                                             {"name", kName},
                                             {"newName", newName},
                                             {"title", "Cut"},
                                             {"companions", companions}})
                       .toJson());
    };
    journal("move", "Other", kName, "Other", kStem);
    QDir().mkpath(root() + "/Other/transcripts");
    // The document and its transcript are moved as the cut-off step would have left them, while
    // the JSON and the audio stay behind in "Team".
    ASSERT_TRUE(QFile::rename(root() + "/Team/" + kName, root() + "/Other/" + kName));
    ASSERT_TRUE(QFile::rename(root() + "/Team/transcripts/" + kStem + " 转写.md",
                              root() + "/Other/transcripts/" + kStem + " 转写.md"));
    // The document has already arrived in the target, so the step is completed forwards: the two
    // remaining companions follow and the project line is rewritten.
    EXPECT_TRUE(engine->recordMoves().finishInterruptedMove());
    EXPECT_TRUE(hasCompanions("Other", kStem));
    EXPECT_TRUE(hasNoCompanions("Team", kStem));
    EXPECT_TRUE(read("Other/" + kName).contains("- 项目 / Project: Other\n"));
    EXPECT_FALSE(exists(".record-move.json"));
    EXPECT_TRUE(home.hasLogLine("[kb] move of " + kName + " cut off last time: finished"));
    // With the journal gone there is nothing left to settle, and a second call reports that by
    // returning false.
    EXPECT_FALSE(engine->recordMoves().finishInterruptedMove());

    // The rename had moved one companion only: it goes back.
    saveRecord("Team");
    journal("rename", "", "2025-03-04 0930 Cut.md", "Team", "2025-03-04 0930 Cut");
    // The document still has its old name here, which is what decides for undoing: the one renamed
    // companion returns to the old stem.
    ASSERT_TRUE(QFile::rename(root() + "/Team/transcripts/" + kStem + " 转写.json",
                              root() + "/Team/transcripts/2025-03-04 0930 Cut 转写.json"));
    // Undoing counts as settled as well, so the result is true just as for a finished move; the
    // log line tells the two apart.
    EXPECT_TRUE(engine->recordMoves().finishInterruptedMove());
    EXPECT_TRUE(hasCompanions("Team", kStem));
    EXPECT_TRUE(hasNoCompanions("Team", "2025-03-04 0930 Cut"));
    EXPECT_TRUE(home.hasLogLine("[kb] rename of " + kName + " cut off last time: undone"));

    // A journal that would reach outside the projects moves nothing.
    journal("rename", "", "../../escape.md", "Team", "x");
    // The new name would climb out of the knowledge base. The call returns false, and the
    // companions keep their places although the journal lists them.
    EXPECT_FALSE(engine->recordMoves().finishInterruptedMove());
    EXPECT_TRUE(hasCompanions("Team", kStem));
}

} // namespace
} // namespace corvela
