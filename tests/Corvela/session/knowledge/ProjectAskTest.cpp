// Questions asked outside a session: the typed question of the knowledge base and a project's
// ask run, on the whole controller with the real questions engine and knowledge base; the
// answers a project keeps in "asked.json".
#include "session/Engine.h"
#include "session/knowledge/AskControl.h"
#include "session/knowledge/KnowledgeControl.h"

#include "asking/AskProgress.h"
#include "asking/ProjectAnswer.h"
#include "languages/L10n.h"

#include "ModelServerRig.h"
#include "QtTestFiles.h"
#include "SearchModelFile.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace corvela {
namespace {

using test::TempHome;

// Builds a complete answer with one source. The id is new on each call, so two answers made from
// the same text still differ; a test that compares what was loaded has to keep the object it
// saved. `second` goes straight into QTime, which takes 0 to 59.
ProjectAnswer answered(const QString& question, const QString& answer, int second = 0) {
    ProjectAnswer made;
    made.id = QUuid::createUuid();
    made.question = question;
    made.answer = answer;
    made.sources = {{"Weekly", "2025-03-07 0905 Plan.md", "We ship on Friday."}};
    made.fromKb = true;
    // The stored date has whole seconds in UTC, so the date is made that way here. With
    // milliseconds, an answer would no longer equal itself after a save and a load.
    made.date = QDateTime(QDate(2026, 5, 4), QTime(9, 30, second), QTimeZone::UTC);
    return made;
}

TEST(ProjectAnswers, SavingKeepsTheNewest200AndLoadingGivesThemBackOldestFirst) {
    QTemporaryDir root;
    std::vector<ProjectAnswer> answers;
    // One answer more than is kept, so exactly Q0 has to fall away. `i % 60` keeps the second
    // valid and makes the dates repeat: Q1, Q61, Q121 and Q181 share 09:30:01. Oldest and newest
    // therefore go by the place in the list; sorting by date would put another answer than Q1
    // first.
    for (int i = 0; i < 201; ++i) {
        answers.push_back(answered(QString("Q%1").arg(i), QString("A%1").arg(i), i % 60));
    }
    // The last answer is a failed one, so the round trip also covers an answer with a failure and
    // no text.
    answers.back().failure = "cannot connect";
    answers.back().answer.clear();
    QStringList logged;
    // The sink writes into `logged` by reference, and the list runs on through the whole test, so
    // each later count includes what earlier calls logged.
    const pelnor::LogSink log = [&](pelnor::LogLevel, std::string_view line) {
        logged << QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    };
    ProjectAnswer::saveAll(root.path(), answers, "Weekly", log);
    const auto loaded = ProjectAnswer::loadAll(root.path(), "Weekly");
    ASSERT_EQ(loaded.size(), 200u);
    // Q0 is gone, so the 200 loaded answers are numbers 1 to 200 of the list, with the failed one
    // at the end.
    EXPECT_EQ(loaded.front(), answers[1]);
    EXPECT_EQ(loaded.back(), answers.back());
    EXPECT_TRUE(logged.isEmpty());

    // The stored form: upper-case id, whole-second UTC date, no "failure" when there is none.
    QFile file(root.path() + "/Weekly/transcripts/asked.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray stored = QJsonDocument::fromJson(file.readAll()).array();
    const QJsonObject first = stored.at(0).toObject();
    EXPECT_EQ(first.value("id").toString(), answers[1].id.toString(QUuid::WithoutBraces).toUpper());
    // Q1 was made with second 1, which gives 09:30:01.
    EXPECT_EQ(first.value("date").toString(), "2026-05-04T09:30:01Z");
    EXPECT_FALSE(first.contains("failure"));
    // Index 199 is the last of the 200 stored entries and holds answer 200, the failed one.
    EXPECT_EQ(stored.at(199).toObject().value("failure").toString(), "cannot connect");

    // An empty list removes the file; again with no file, nothing happens and nothing is said.
    ProjectAnswer::saveAll(root.path(), {}, "Weekly", log);
    EXPECT_FALSE(QFile::exists(file.fileName()));
    // The file is already gone, and a removal that finds nothing must not count as an error worth
    // a log line.
    ProjectAnswer::saveAll(root.path(), {}, "Weekly", log);
    EXPECT_TRUE(logged.isEmpty());
    EXPECT_TRUE(ProjectAnswer::loadAll(root.path(), "Weekly").empty());

    // A project name that is not one folder name is neither read nor written.
    ProjectAnswer::saveAll(root.path(), {answers[0]}, "../Weekly", log);
    // The calls before this one logged nothing, so the single line belongs to the refused name.
    EXPECT_EQ(logged.size(), 1);
    // `value(0)` gives an empty string when the list is empty, so a missing log line fails this
    // check instead of reading past the end.
    EXPECT_TRUE(logged.value(0).startsWith("[ask] could not save the questions of ../Weekly: "));
    EXPECT_FALSE(QFile::exists(root.path() + "/Weekly/transcripts/asked.json"));
}

// A project folder that is a link to a folder elsewhere keeps its answers in that folder, as
// the knowledge base keeps its documents there, and reads them back after a restart (nothing
// is kept in memory between loads). Below the project's folder nothing leads out: such an
// answer is neither written (a first save used to be, and never read back) nor read, and
// each save says so.
TEST(ProjectAnswers, ALinkedProjectFolderKeepsItsAnswersAndNothingBelowItLeadsOut) {
    // Each row builds its links in fresh folders, then the loop saves two answers and checks
    // either that they arrived under `elsewhere` or that the save was refused. `where` is null in
    // the refused rows and is read only when `kept` is true.
    const struct {
        const char* name;
        // Makes the project "P" under `root`, with `elsewhere` and `further` folders outside.
        std::function<void(const QString& root, const QString& elsewhere, const QString& further)>
            make;
        bool kept;
        const char* where; // the file's place when kept, under `elsewhere`
    } cases[] = {
        {"the project folder links elsewhere",
         [](const QString& root, const QString& elsewhere, const QString&) {
             // QFile::link takes the target first and the link's own path second, so "P" under the
             // root becomes the link.
             QFile::link(elsewhere, root + "/P");
         },
         true, "/transcripts/asked.json"},
        {"and its transcripts link further",
         [](const QString& root, const QString& elsewhere, const QString& further) {
             QFile::link(elsewhere, root + "/P");
             // Two links in a row: "P" leads to `elsewhere`, which is allowed, and "transcripts"
             // inside it leads on to `further`, which is not. Accepting the first link must not
             // open the way through the second.
             QFile::link(further, elsewhere + "/transcripts");
         },
         false, nullptr},
        {"a plain project folder whose transcripts link out",
         [](const QString& root, const QString&, const QString& further) {
             QDir().mkpath(root + "/P");
             QFile::link(further, root + "/P/transcripts");
         },
         false, nullptr},
        {"a plain project folder whose file links out",
         [](const QString& root, const QString&, const QString& further) {
             QDir().mkpath(root + "/P/transcripts");
             // The target does not exist yet when the save runs. A check that looks only at
             // existing files would take this for a free name and write through the link.
             QFile::link(further + "/asked.json", root + "/P/transcripts/asked.json");
         },
         false, nullptr},
        {"a project link to nothing",
         [](const QString& root, const QString& elsewhere, const QString&) {
             // The folder "gone" is never created, so the project link has no folder to resolve to
             // and the save has to be refused rather than create one.
             QFile::link(elsewhere + "/gone", root + "/P");
         },
         false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New folders for each row, so no link or file of one row is seen by the next.
        QTemporaryDir root;
        QTemporaryDir elsewhere;
        QTemporaryDir further;
        c.make(root.path(), elsewhere.path(), further.path());
        QStringList logged;
        const pelnor::LogSink log = [&](pelnor::LogLevel, std::string_view line) {
            logged << QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
        };
        const std::vector<ProjectAnswer> answers{answered("Q1", "A1"), answered("Q2", "A2", 1)};
        ProjectAnswer::saveAll(root.path(), answers, "P", log);
        // Both ends are checked: the file lies at its real place outside the root, and loading
        // through the link gives back equal answers in the same order.
        if (c.kept) {
            EXPECT_TRUE(logged.isEmpty()) << logged.join(u'\n').toStdString();
            EXPECT_TRUE(QFile::exists(elsewhere.path() + c.where));
            EXPECT_EQ(ProjectAnswer::loadAll(root.path(), "P"), answers);
            continue;
        }
        // One save gives one line, and the reason is worded alike in the four refused rows, the
        // link to nothing included.
        ASSERT_EQ(logged.size(), 1);
        EXPECT_EQ(logged.back(), "[ask] could not save the questions of P: its folder lies "
                                 "outside the knowledge base");
        EXPECT_TRUE(QDir(further.path()).isEmpty()) << "nothing written outside";
        // Put there from outside: not read either.
        pelnor::test::writeBytes(further.path() + "/asked.json",
                                 QJsonDocument(QJsonArray{answered("Q", "A").toJson()}).toJson());
        QDir().mkpath(elsewhere.path() + "/transcripts");
        // In the three rows whose links reach `further`, following them would now find a file with
        // one valid entry. An empty result there shows that the link was refused, not that the
        // file was missing.
        EXPECT_TRUE(ProjectAnswer::loadAll(root.path(), "P").empty());
    }
}

// Loading is all or nothing: one entry that does not decode empties the whole result, even with a
// good entry before or after it. Unknown keys and an absent failure are accepted.
TEST(ProjectAnswers, AFileWithAnEntryThatDoesNotDecodeReadsAsEmpty) {
    const QJsonObject good = answered("Q", "A").toJson();
    // Works on a copy, so `good` stays whole for the other rows.
    const auto without = [&](const char* key) {
        QJsonObject entry = good;
        entry.remove(key);
        return entry;
    };
    QJsonObject badSource = good;
    // `insert` replaces the source list that `good` already has. The new source names its project
    // but no file, which is enough to reject the entry around it.
    badSource.insert("sources", QJsonArray{QJsonObject{{"project", "Weekly"}}});
    const struct {
        const char* name;
        QByteArray text;
        // Either 1, for the rows with a single entry that decodes, or 0. The two rows that pair a
        // good entry with a broken one expect 0, not 1.
        std::size_t loaded;
    } cases[] = {
        {"no failure key", QJsonDocument(QJsonArray{without("failure")}).toJson(), 1},
        {"unknown keys",
         QJsonDocument(QJsonArray{[&] {
             QJsonObject entry = good;
             entry.insert("extra", 1);
             return entry;
         }()})
             .toJson(),
         1},
        {"no date", QJsonDocument(QJsonArray{good, without("date")}).toJson(), 0},
        {"no id", QJsonDocument(QJsonArray{without("id"), good}).toJson(), 0},
        {"a source without its file", QJsonDocument(QJsonArray{badSource}).toJson(), 0},
        {"not JSON", "[{", 0},
        {"not an array", "{}", 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        QTemporaryDir root;
        // The project folder does not exist under the fresh root, so writeBytes has to create the
        // folders on the way.
        pelnor::test::writeBytes(root.path() + "/Weekly/transcripts/asked.json", row.text);
        const auto loaded = ProjectAnswer::loadAll(root.path(), "Weekly");
        ASSERT_EQ(loaded.size(), row.loaded);
        if (row.loaded == 1) {
            EXPECT_FALSE(loaded[0].failure);
            EXPECT_EQ(loaded[0].question, "Q");
        }
    }
}

// A file that reads as no answers still holds them: the next save, or the removal an empty
// list asks for, keeps it beside first and never replaces a copy kept before.
TEST(ProjectAnswers, AnUnreadableFileIsKeptBesideBeforeItIsReplaced) {
    // Two valid entries; cutting the last 40 bytes removes the closing brackets, so the text no
    // longer parses as JSON.
    const QByteArray whole =
        QJsonDocument(QJsonArray{answered("Q1", "A1").toJson(), answered("Q2", "A2").toJson()})
            .toJson();
    QJsonObject undated = answered("Q3", "A3").toJson();
    undated.remove("date");
    // The damages fail at different depths: text that does not parse, JSON that is not an array,
    // and an array with one good and one undecodable entry. The random bytes are given with their
    // length because a zero byte among them would otherwise end the string early.
    const struct {
        const char* name;
        QByteArray bytes;
    } damages[] = {
        {"cut short", whole.left(whole.size() - 40)},
        {"random bytes", QByteArray("\xde\xad\x00\xbe\xef", 5)},
        {"another shape", R"({"answers": []})"},
        {"one entry that does not decode",
         QJsonDocument(QJsonArray{answered("Q1", "A1").toJson(), undated}).toJson()},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        QTemporaryDir root;
        const QString file = root.path() + "/Weekly/transcripts/asked.json";
        QStringList logged;
        const pelnor::LogSink log = [&](pelnor::LogLevel, std::string_view line) {
            logged << QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
        };
        pelnor::test::writeBytes(file, damage.bytes);
        // The premise of the row: the file has bytes but reads as no answers. A save that trusted
        // this empty result would overwrite the good entries still in it.
        ASSERT_TRUE(ProjectAnswer::loadAll(root.path(), "Weekly").empty());

        const ProjectAnswer fresh = answered("New", "Answer");
        ProjectAnswer::saveAll(root.path(), {fresh}, "Weekly", log);
        // The copy is compared byte for byte, so the old content has to be set aside as it was,
        // not written again from what could be decoded.
        EXPECT_EQ(pelnor::test::readBytes(file + ".unreadable"), damage.bytes);
        EXPECT_EQ(ProjectAnswer::loadAll(root.path(), "Weekly"), std::vector{fresh});
        EXPECT_EQ(logged, QStringList{"[ask] the questions of Weekly could not be read, kept as " +
                                      file + ".unreadable"});

        // Damaged again, then emptied: the first copy stays, the second goes beside it.
        pelnor::test::writeBytes(file, damage.bytes + "2");
        // An empty list takes the removal path. That path has to set the bytes aside as well,
        // under the next free name: ".unreadable" is taken, so "-2" is added.
        ProjectAnswer::saveAll(root.path(), {}, "Weekly", log);
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(pelnor::test::readBytes(file + ".unreadable"), damage.bytes);
        EXPECT_EQ(pelnor::test::readBytes(file + ".unreadable-2"), damage.bytes + "2");
    }

    // An empty file holds nothing to keep.
    QTemporaryDir root;
    const QString file = root.path() + "/Weekly/transcripts/asked.json";
    // Zero bytes do not decode either, but there is nothing in them to lose, so no copy is made.
    pelnor::test::writeBytes(file, {});
    ProjectAnswer::saveAll(root.path(), {answered("New", "Answer")}, "Weekly", {});
    EXPECT_EQ(ProjectAnswer::loadAll(root.path(), "Weekly").size(), 1u);
    EXPECT_FALSE(QFile::exists(file + ".unreadable"));
}

// Failed answers are dropped first, then the last three are taken and written oldest first. Of the
// six here Q6 failed, so Q3, Q4 and Q5 remain.
TEST(ProjectAsk, TheHistoryHoldsTheLastThreeAnswersThatDidNotFail) {
    std::vector<ProjectAnswer> history;
    for (int i = 1; i <= 5; ++i) {
        history.push_back(answered(QString("Q%1").arg(i), QString("A%1").arg(i)));
    }
    // The flag wins over the text: Q4 still has the answer "A4", yet the history shows the fixed
    // phrase in its place.
    history[3].none = true; // Q4
    // Longer than one answer may be in the history: 2000 characters go in and the first 1500 come
    // out.
    history[4].answer = QString(2000, u'x');
    ProjectAnswer failed = answered("Q6", "");
    failed.failure = "timeout";
    // The failed answer stands last on purpose. Taking the last three before dropping failures
    // would leave just Q4 and Q5.
    history.push_back(failed);
    EXPECT_EQ(AskControl::historyText(history),
              "Q: Q3\nA: A3\n\nQ: Q4\nA: (nothing found in the records)\n\nQ: Q5\nA: " +
                  QString(1500, u'x'));
    EXPECT_EQ(AskControl::historyText({}), "");
    // With nothing but a failed answer the text is empty, the same as with no history.
    EXPECT_EQ(AskControl::historyText({failed}), "");
}

TEST(ProjectAsk, StepReportsBecomeOneStatusLineInTheInterfaceLanguage) {
    L10n::setLang("en");
    // A report is a step name, then "|" and a detail. A known step without a detail keeps its
    // prefix with nothing after it, while "thinking" ignores its detail and an empty report counts
    // as thinking.
    const std::pair<const char*, const char*> english[] = {
        {"search|budget 2026", "Searching: budget 2026"},
        {"read|plan.md", "Reading: plan.md"},
        {"transcript|2025-03-07 0905 Plan.md", "Reading the transcript: 2025-03-07 0905 Plan.md"},
        {"search", "Searching: "},
        {"thinking|a|b", "Thinking…"},
        {"", "Thinking…"},
    };
    for (const auto& [report, line] : english) {
        EXPECT_EQ(AskProgress::statusLine(report), line) << report;
    }
    // The wording follows the language set at the moment of the call, so the same function now
    // answers in Chinese.
    L10n::setLang("zh");
    EXPECT_EQ(AskProgress::statusLine("thinking"), "思考中…");
    EXPECT_EQ(AskProgress::statusLine("search|预算"), "搜索：预算");
    // The language is shared by the whole process, so it is put back for the tests that run after
    // this one.
    L10n::setLang("en");

    // Reports from the core's threads reach the main thread as they came.
    QStringList lines;
    auto progress = std::make_shared<AskProgress>([&](const QString& line) { lines << line; });
    // The thread is joined before the check, so on_status has returned by then. That `lines` is
    // still empty shows that the report was queued for the main thread and not delivered on the
    // calling one.
    std::thread([progress] { progress->on_status("read|plan.md"); }).join();
    EXPECT_TRUE(lines.isEmpty());
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !lines.isEmpty(); }));
    // The callback gets the raw report; turning it into a status line is left to the receiver.
    EXPECT_EQ(lines, QStringList{"read|plan.md"});
}

// Two projects with distinct words, so a test can aim the engine at one and ask about the other,
// and notice when records or settings of the wrong one come through. Only "Weekly" has a
// vocabulary file.
class ProjectAskRun : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::setLang("en");
        pelnor::test::writeBytes(
            home.path("data/Pelnor/kb/Weekly/2025-03-07 0905 Plan.md"),
            "# Plan\n\n## 笔记 / Notes\n\nThe harbour crane ships on Friday.\n");
        pelnor::test::writeBytes(home.path("data/Pelnor/kb/Weekly/词表.md"), "Kranich | crane\n");
        pelnor::test::writeBytes(home.path("data/Pelnor/kb/Other/notes.md"),
                                 "# Other\n\nLighthouse.\n");
    }
    // Each test makes its Engine as a local, which is destroyed before this member, so the home
    // folder outlives the engine that works in it.
    TempHome home;
};

TEST_F(ProjectAskRun, AProjectQuestionIsAnsweredFromItsRecordsAndEverythingIsPutBack) {
    Engine engine(home.services());
    // The target differs from the project asked about; otherwise a run that forgot to put
    // retrieval back would go unnoticed.
    engine.knowledge().setTargetProject("Other");
    home.onDeviceModel->script({std::string("The crane ships on Friday [1].")});
    std::vector<ProjectAnswer> history{answered("When?", "Friday.")};
    QStringList lines;
    // waitFor blocks the test until the coroutine has finished while events keep running. The
    // blanks and the line break around the question are there to be trimmed.
    const ProjectAnswer answer = QCoro::waitFor(AskControl::askProject(
        QPointer(&engine.asking()), "  When does the crane ship?\n", "Weekly", history,
        [&](const QString& step) { lines << AskProgress::statusLine(step); }));
    EXPECT_EQ(answer.question, "When does the crane ship?");
    EXPECT_EQ(answer.answer, "The crane ships on Friday [1].");
    EXPECT_FALSE(answer.failure);
    EXPECT_FALSE(answer.none);
    EXPECT_TRUE(answer.fromKb);
    // An assertion, because the checks below read the first source.
    ASSERT_FALSE(answer.sources.isEmpty());
    EXPECT_EQ(answer.sources[0].project, "Weekly");
    EXPECT_EQ(answer.sources[0].file, "2025-03-07 0905 Plan.md");
    EXPECT_TRUE(answer.sources[0].quote.contains("harbour crane"));
    // Retrieval and the agent's background are the target project's again.
    EXPECT_FALSE(engine.knowledge().retrievalOverride());
    EXPECT_EQ(engine.knowledge().kb()->active_projects(), std::vector<std::string>{"Other"});
    const QStringList logLines = home.logLines("[ask] Weekly: ");
    // One line for the whole run. The expected ending takes its count from the answer, so the test
    // does not depend on how many passages retrieval picks.
    ASSERT_EQ(logLines.size(), 1);
    EXPECT_TRUE(
        logLines[0].endsWith(QString(", %1 source(s), answered").arg(answer.sources.size())))
        << logLines[0].toStdString();
    EXPECT_FALSE(logLines[0].contains("crane")) << "the question is never logged";
}

// Two asks that overlap and end in either order: while one runs retrieval is on its project,
// and once both ended it is on the target project again.
TEST_F(ProjectAskRun, OverlappingAsksPutRetrievalBackInAnyOrder) {
    // A third project, so that the two asks and the target have three different names and no wrong
    // restore can look right.
    pelnor::test::writeBytes(home.path("data/Pelnor/kb/Third/notes.md"), "# Third\n\nBuoys.\n");
    Engine engine(home.services());
    KnowledgeControl& knowledge = engine.knowledge();
    knowledge.setTargetProject("Other");
    const auto active = [&] { return knowledge.kb()->active_projects(); };
    using Names = std::vector<std::string>;
    // Both orders run on the same engine, so the second round also depends on the first having
    // left nothing behind.
    for (const bool firstEndsFirst : {true, false}) {
        SCOPED_TRACE(firstEndsFirst ? "the first ends first" : "the second ends first");
        // The call returns a function that ends this one override; the ask that started it has to
        // call it when it is done.
        const auto endFirst = knowledge.overrideRetrievalProject("Weekly");
        const auto endSecond = knowledge.overrideRetrievalProject("Third");
        EXPECT_EQ(active(), Names{"Third"});
        if (firstEndsFirst) {
            endFirst();
            // If the end of an ask simply restored what it found at its start, the first would
            // switch to "Other" here, under the second ask that is still running.
            EXPECT_EQ(active(), Names{"Third"}) << "the second ask still runs";
            endSecond();
        } else {
            endSecond();
            // Ending the newer override uncovers the older one, so retrieval falls back to
            // "Weekly" and not yet to the target.
            EXPECT_EQ(active(), Names{"Weekly"}) << "the first ask still runs";
            endFirst();
        }
        EXPECT_EQ(active(), Names{"Other"});
        EXPECT_FALSE(knowledge.retrievalOverride());
    }
}

TEST_F(ProjectAskRun, AFailedRunGivesAnAnswerWithItsFailureAndPutsEverythingBack) {
    Engine engine(home.services());
    engine.knowledge().setTargetProject("Other");
    // The question is blank and becomes empty when trimmed. The run then ends without an
    // exception: the failure comes back inside an ordinary answer that a project can store.
    const ProjectAnswer answer = QCoro::waitFor(
        AskControl::askProject(QPointer(&engine.asking()), " \n", "Weekly", {}, nullptr));
    EXPECT_EQ(answer.question, "");
    EXPECT_EQ(answer.failure, "empty question");
    EXPECT_TRUE(answer.answer.isEmpty());
    EXPECT_TRUE(answer.sources.isEmpty());
    EXPECT_FALSE(answer.fromKb);
    EXPECT_FALSE(answer.none);
    // A failed answer is dated too, which it needs to be stored: an entry without a date makes the
    // whole file read as empty.
    EXPECT_TRUE(answer.date.isValid());
    // The log line has the error's kind before its text, while the answer's failure holds the text
    // alone.
    EXPECT_TRUE(home.hasLogLine("[ask] Weekly: failed: unavailable: empty question"))
        << home.logLines("[ask]").join('|').toStdString();
    EXPECT_EQ(engine.knowledge().kb()->active_projects(), std::vector<std::string>{"Other"});
}

TEST_F(ProjectAskRun, ATypedQuestionGivesTheAnswerOrSaysWhyThereIsNone) {
    Engine engine(home.services());
    engine.knowledge().setTargetProject("Weekly");
    // The blanks around the model's reply are there to be trimmed from the answer.
    home.onDeviceModel->script({std::string("  Friday.\n")});
    EXPECT_EQ(QCoro::waitFor(engine.askKnowledgeBase("When does the crane ship?")), "Friday.");
    EXPECT_EQ(engine.notes().qaItems().size(), 1u);
    // A blank answer: the questions engine says it found nothing.
    home.onDeviceModel->script({std::string(" \n ")});
    EXPECT_TRUE(QCoro::waitFor(engine.askKnowledgeBase("And the lighthouse?"))
                    .contains("Nothing relevant in the knowledge base"));
    // A model that cannot answer says why, instead of the knowledge base having nothing.
    home.onDeviceModel->script(
        {std::unexpected(OnDeviceError{.description = "model load: not a GGUF file"})});
    const QString failed = QCoro::waitFor(engine.askKnowledgeBase("And the harbour?"));
    EXPECT_TRUE(failed.startsWith("Cannot answer right now: ") &&
                failed.contains("not a GGUF file"))
        << failed.toStdString();
    // No new reply is scripted here; a blank question is turned down with its own reason.
    EXPECT_EQ(QCoro::waitFor(engine.askKnowledgeBase("  ")),
              "Cannot answer right now: empty question");
}

TEST_F(ProjectAskRun, TheAgentsBackgroundNamesTheUserTheProjectAndItsGlossary) {
    Engine engine(home.services());
    engine.services().settings->setValue("userName", "  Ana ");
    const QStringList lines = engine.asking().agentContext("Weekly").split('\n');
    // Five lines: the date, the user, the project, a line before the glossary, and its one entry.
    // The count is asserted first because the lines are read by index.
    ASSERT_EQ(lines.size(), 5) << lines.join('|').toStdString();
    EXPECT_TRUE(lines[0].startsWith("Today is "));
    EXPECT_EQ(lines[1], "The user, who runs these meetings and asks these questions, is Ana.");
    EXPECT_EQ(lines[2], "Project: Weekly.");
    EXPECT_EQ(lines[4], "Kranich | crane");
    // A project without a vocabulary has no glossary; a name from outside reads no file.
    EXPECT_EQ(engine.asking().agentContext("Other").split('\n').size(), 3);
    // The name still gets the three general lines, but not the glossary that the path would reach
    // in "Weekly".
    EXPECT_EQ(engine.asking().agentContext("../Weekly").split('\n').size(), 3);
}

// The research agent on a loopback chat-completions server: each step's reply is one JSON
// object that calls a tool (search, read_transcript) until the answer comes.
TEST(ProjectAskAgent, TheAgentSearchesReadsATranscriptAndAnswersWithItsSource) {
    test::model::Rig rig;
    const QString record = "2025-03-07 0905 Plan.md";
    pelnor::test::writeBytes(rig.home.path("data/Pelnor/kb/Weekly/" + record),
                             "# Plan\n\n## 笔记 / Notes\n\nThe harbour crane ships on Friday.\n");
    // "Rotterdam" appears in the transcript and not in the notes, so it can reach the model only
    // after the transcript has been read.
    pelnor::test::writeBytes(
        rig.home.path("data/Pelnor/kb/Weekly/transcripts/2025-03-07 0905 Plan 转写.md"),
        "# Plan · 转写 / Transcript\n\n**Ana** · 09:05:12  \nThe crane leaves "
        "Rotterdam on Friday morning.\n");
    pelnor::test::writeBytes(rig.home.path("data/Pelnor/kb/Other/notes.md"),
                             "# Other\n\nLighthouse.\n");

    // The server's handler fills `steps` while the test waits for the answer, so both sides take
    // the lock before they touch it.
    std::mutex mutex;
    std::vector<std::string> steps; // what the agent was given at each step
    // The script of the run, one reply for each step: search, read the transcript, then answer
    // with a source.
    const std::vector<std::string> replies{
        R"({"search": ["harbour crane"]})",
        R"({"read_transcript": ["2025-03-07 0905 Plan.md"]})",
        R"({"answer": "It leaves Rotterdam on Friday morning [1].", "sources": [{"file": )"
        R"("2025-03-07 0905 Plan.md", "quote": "The crane leaves Rotterdam"}]})",
    };
    rig.server.on("POST", "/v1/chat/completions", [&](const test::model::Request& request) {
        const auto body = nlohmann::json::parse(request.body);
        const std::string system = body["messages"][0]["content"];
        // Other chat requests get a plain "OK" and are not counted, so they cannot use up a reply
        // meant for the agent.
        if (!system.starts_with("You answer a question that came up in a meeting")) {
            return test::model::Reply{.body = test::model::completion("OK")};
        }
        std::lock_guard lock(mutex);
        steps.push_back(body["messages"].back()["content"]);
        // `steps` already includes this request: the first gives index 0 and the third index 2. A
        // fourth would get min(4, 3) - 1 = 2, the final answer again, instead of reading past the
        // end.
        const std::string& reply = replies[std::min(steps.size(), replies.size()) - 1];
        return test::model::Reply{.body = test::model::completion(reply)};
    });
    Engine engine(rig.services({{"fmFallback", false}}));
    // The agent needs the chat server; without it the checks below would fail for a reason that is
    // hard to see.
    ASSERT_TRUE(engine.ai().apiAvailable());
    L10n::setLang("en");
    engine.knowledge().setTargetProject("Other");

    QStringList lines;
    const ProjectAnswer answer = QCoro::waitFor(
        engine.askProject("When does the crane leave?", "Weekly", {},
                          [&](const QString& step) { lines << AskProgress::statusLine(step); }));
    EXPECT_FALSE(answer.failure) << answer.failure.value_or("").toStdString();
    EXPECT_EQ(answer.answer, "It leaves Rotterdam on Friday morning [1].");
    EXPECT_TRUE(answer.fromKb);
    ASSERT_EQ(answer.sources.size(), 1);
    // The model's reply names only a file and a quote; the project is filled in from the ask.
    EXPECT_EQ(answer.sources[0].project, "Weekly");
    EXPECT_EQ(answer.sources[0].file, record);
    EXPECT_EQ(answer.sources[0].quote, "The crane leaves Rotterdam");

    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(steps.size(), 3u);
        // The project's records and nothing of the target project's.
        EXPECT_NE(steps[0].find("The harbour crane ships on Friday."), std::string::npos);
        EXPECT_EQ(steps[0].find("Lighthouse"), std::string::npos);
        EXPECT_NE(steps[0].find("## The question\nWhen does the crane leave?"), std::string::npos);
        // Each tool's result comes back at the next step.
        EXPECT_NE(steps[1].find("## Search: harbour crane\n- \"2025-03-07 0905 Plan.md"),
                  std::string::npos)
            << steps[1];
        EXPECT_NE(steps[2].find("## transcript: \"2025-03-07 0905 Plan.md\""), std::string::npos)
            << steps[2];
        EXPECT_NE(steps[2].find("The crane leaves Rotterdam on Friday morning."),
                  std::string::npos);
    }
    // Step reports reach the main thread through its event queue, so the last ones may still be
    // waiting when the answer is ready.
    ASSERT_TRUE(pelnor::test::waitUntil([&] {
        return lines.contains("Reading the transcript: 2025-03-07 0905 Plan.md");
    })) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains("Searching: harbour crane")) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains("Thinking…"));
    EXPECT_FALSE(engine.knowledge().retrievalOverride());
    EXPECT_EQ(engine.knowledge().kb()->active_projects(), std::vector<std::string>{"Other"});
    const QStringList logged = rig.home.logLines("[ask] Weekly: ");
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].endsWith(", 1 source(s), answered")) << logged[0].toStdString();
}

} // namespace
} // namespace corvela
