// Writing the notes of saved records again: the controller whole in a temporary home, its
// real notes and questions engines and knowledge base, a language model on loopback.

#include "ChatCompletionReply.h"
#include "ChosenProvider.h"
#include "EmbeddingsReply.h"
#include "FakeHttpServer.h"
#include "ModelServerRig.h"
#include "QtTestFiles.h"
#include "TempHome.h"
#include "WaitUntil.h"
#include "kb/KnowledgeBase.h"
#include "languages/L10n.h"
#include "records/TranscriptFile.h"
#include "records/TranscriptRecord.h"
#include "session/Engine.h"
#include "settings/Settings.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using pelnor::test::readText;
using pelnor::test::writeText;

namespace corvela {
namespace {

using namespace std::chrono_literals;
using pelnor::test::chatCompletionReply;
using pelnor::test::FakeHttpServer;

// A record's transcript that the model refuses to summarize.
const QString kRefused = QStringLiteral("the model refuses this one");

// Answers like a chat provider: notes (streamed when asked), the questions engine's
// classifier, extraction and answer, and "OK" to anything else; notes of a transcript that
// holds kRefused fail with a server error.
FakeHttpServer::Reply answer(const FakeHttpServer::Request& request) {
    const auto body = nlohmann::json::parse(request.body);
    // The kind of request is told by how the first message, the system prompt, begins, and the
    // transcript is looked for in the last one. These openings must match the engine's prompts: a
    // reworded prompt falls through to "OK" and the tests then miss their expected texts.
    const std::string system = body["messages"][0]["content"].get<std::string>();
    const std::string user = body["messages"].back()["content"].get<std::string>();
    std::string text = "OK";
    if (system.starts_with("You turn a complete meeting transcript")) {
        // The phrase is searched for anywhere in the message, so one line of a record that
        // contains it makes the notes of that whole record fail.
        if (user.find(kRefused.toStdString()) != std::string::npos) {
            return {.status = 500, .body = R"({"error":{"message":"overloaded"}})"};
        }
        text = "## Summary\n- Ann owns the launch budget.";
    } else if (system.starts_with("Classify the text")) {
        text = "YES";
    } else if (system.starts_with("Extract the speaker's intended questions")) {
        text = "Q: Who owns the launch budget?";
    } else if (system.starts_with("You answer questions raised during a meeting")) {
        text = "Ann owns it.";
    }
    // A request without a "stream" field gets a plain reply.
    return chatCompletionReply(text, body.value("stream", false));
}

// Runs a real Engine against a model server on loopback. Tests write records straight to disk with
// addRecord, make them known with indexed, start a regeneration, and then read the files and the
// shown status back. With `holdRebuild` set, the run stops between the new notes and the rebuilt
// answers, which lets a test act in that gap.
class NotesRegenerationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The questions' rebuild can be held at its first request.
        server.on("POST", "/v1/chat/completions", [this](const FakeHttpServer::Request& request) {
            // The extraction prompt is what marks the start of the rebuild. Holding just that
            // request lets the notes, which come before it, go through.
            if (holdRebuild && nlohmann::json::parse(request.body)["messages"][0]["content"]
                                   .get<std::string>()
                                   .starts_with("Extract the speaker")) {
                rebuildGate.pass();
            }
            return answer(request);
        });
        // The saved records' passages get their vectors from the provider too; a pass that
        // failed would put its error in kbStatus at any moment of the run.
        server.on("POST", "/v1/embeddings", [](const FakeHttpServer::Request& request) {
            return pelnor::test::embeddingsReply(request.body);
        });
        Services services = home.services();
        // The provider and the settings must be in place before `services` is moved into the
        // engine below.
        test::chooseProvider(services, {.endpoint = test::openAiEndpoint(server)});
        services.settings->setValue(QStringLiteral("fmFallback"), false);
        services.settings->setValue(QStringLiteral("qaAgent"), false);
        engine = std::make_unique<Engine>(std::move(services));
        L10n::setLang(QStringLiteral("en"));
        ASSERT_TRUE(engine->ai().apiAvailable());
        engine->recordAccess().createProject(QStringLiteral("Apollo"));
        // The status starts empty, so that a text a test finds there later comes from its own run.
        ASSERT_FALSE(engine->knowledge().kbStatus());
    }

    QString folder() const { return engine->knowledge().kbRoot() + QStringLiteral("/Apollo"); }

    // A record of Apollo with its companion transcript and JSON (unless `companions` is
    // off); `said` are its lines.
    QString addRecord(const QString& stamp, const QString& title, const QStringList& said,
                      bool companions = true) {
        // With the stamp first, names sort by time, for example "2025-03-01 0930 Kick-off.md". The
        // stamp must keep the pattern yyyy-MM-dd HHmm, because the record's start is parsed from
        // it.
        const QString name = stamp + u' ' + title + QStringLiteral(".md");
        TranscriptRecord record;
        record.title = title;
        record.project = QStringLiteral("Apollo");
        record.start = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HHmm"));
        record.end = record.start.addSecs(600);
        double t = 0;
        for (const QString& line : said) {
            // `t` grows before it is stored, so the lines are stamped 10, 20, 30 and so on.
            record.lines.push_back({.t = t += 10,
                                    .speaker = QStringLiteral("Ann"),
                                    .text = line,
                                    .translation = std::nullopt,
                                    .s = std::nullopt});
        }
        // The old notes and answer carry the word "Old", which a test later looks for to show that
        // both were replaced. A title containing that word would defeat the check.
        writeText(
            folder() + u'/' + name,
            QStringLiteral("# ") + title +
                QStringLiteral("\n\n- 项目 / Project: Apollo\n\n## 笔记 / Notes\n\nOld notes.\n\n"
                               "## 问答 / Q&A\n\n### Old?\n\nOld answer.\n"));
        if (companions) {
            QDir().mkpath(folder() + QStringLiteral("/transcripts"));
            // Both companion files take their names from this one base, which is how they belong
            // to the document.
            const QString base = TranscriptFile::recordName(name);
            writeText(folder() + QStringLiteral("/transcripts/") +
                          TranscriptFile::markdownFileName(base),
                      TranscriptFile::markdown(record));
            // The file is closed at the end of this block, so the JSON is fully on disk before a
            // test indexes the folder.
            QFile json(folder() + QStringLiteral("/transcripts/") +
                       TranscriptFile::jsonFileName(base));
            EXPECT_TRUE(json.open(QIODevice::WriteOnly));
            json.write(record.toJson());
        }
        return name;
    }

    // addRecord writes behind the engine's back, so a test has to call this after its last write
    // and before it asks for a regeneration.
    void indexed() {
        engine->knowledge().kb()->reindex();
        engine->knowledge().refreshKnowledgeBase();
    }

    // Runs `task` to its end on the event loop.
    template <class T> static T run(QCoro::Task<T> task) {
        std::optional<T> result;
        // The task and the result are passed as parameters and not captured: the lambda object is
        // gone at the end of this statement, while the coroutine it started may still be
        // suspended. Parameters live in the coroutine's own frame.
        auto drive = [](QCoro::Task<T> body, std::optional<T>& out) -> QCoro::Task<> {
            out = co_await std::move(body);
        }(std::move(task), result);
        // Waits by turning the event loop, which the task needs in order to go on; a plain
        // blocking wait would stall it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60'000));
        // After a timeout the test has already been marked as failed, and a default value goes
        // back so that the caller can carry on to its own checks.
        return result.value_or(T{});
    }

    // The second line asks what the canned extraction returns and the third holds what the canned
    // answer says, so the fake replies fit the transcript.
    const QStringList said{
        QStringLiteral("Good morning, let us look at the launch budget for the quarter."),
        QStringLiteral("Who owns the launch budget this time?"),
        QStringLiteral("Ann owns it, and she will send the numbers by Friday."),
    };

    // Runs even after a failed ASSERT. If a test stopped while a request was held, the handler
    // would otherwise still be waiting at the gate when the server is destroyed.
    void TearDown() override { rebuildGate.open(); }

    // Set by the test and read inside the server's handler, hence atomic.
    std::atomic<bool> holdRebuild{false};
    test::model::Gate rebuildGate;
    test::TempHome home;
    FakeHttpServer server;
    // Declared last, so it is destroyed first: the engine goes away while its server, its home and
    // the gate still exist.
    std::unique_ptr<Engine> engine;
};

TEST_F(NotesRegenerationTest, AProjectRunRegeneratesEveryRecordAndNamesTheOneThatFailed) {
    const QString older = addRecord("2025-03-01 0930", "Kick-off", said);
    // Its second line contains the refused phrase, so the server answers the notes request for
    // this record with a 500.
    const QString refused =
        addRecord("2025-03-02 0930", "Budget", {said[0], kRefused + QStringLiteral(", really.")});
    const QString newest = addRecord("2025-03-03 0930", "Review", said);
    const QString bare = addRecord("2025-03-04 0930", "No transcript", said, false);
    // A plain document without a time stamp. It is no record, so the run must count three of the
    // five Markdown files in the folder.
    writeText(folder() + QStringLiteral("/Launch plan.md"), QStringLiteral("# Plan\n\nBudget.\n"));
    indexed();
    const QString refusedBefore = readText(folder() + u'/' + refused);
    const QString bareBefore = readText(folder() + u'/' + bare);

    NotesRegeneration& regenerations = engine->regenerations();
    std::vector<NotesRegeneration::Progress> seen;
    // Keeps a copy of the progress at each signal. When the run ends the progress is empty, and
    // that last signal is left out of the list.
    QObject::connect(&regenerations, &NotesRegeneration::regenerationChanged, [&] {
        if (regenerations.regeneration()) {
            seen.push_back(*regenerations.regeneration());
        }
    });
    std::optional<bool> single;
    QObject::connect(&regenerations, &NotesRegeneration::regenerationChanged, [&] {
        // A single record asked for while the project runs is refused at once.
        if (!single && regenerations.regeneration() &&
            !regenerations.regeneration()->current.isEmpty()) {
            auto refusedAtOnce = engine->regenerateRecordNotes({older.toStdString(), "Apollo"});
            // The handler runs inside the signal, so the project run cannot go on until it
            // returns. The refusal must therefore come without waiting for the run; `single` being
            // set afterwards keeps this to one try.
            single = QCoro::waitFor(std::move(refusedAtOnce));
        }
    });

    const auto tally = run(engine->regenerateAllRecords(QStringLiteral("Apollo")));
    ASSERT_TRUE(tally);
    EXPECT_EQ(tally->total, 3) << "the record without its transcript is left out";
    // The failed record counts as done too; what tells it apart is its entry in `failed`.
    EXPECT_EQ(tally->done, 3);
    // The returned tally names no current record, although the last progress shown still carries
    // the oldest one.
    EXPECT_EQ(tally->current, "");
    EXPECT_EQ(tally->failed, QStringList{refused});
    EXPECT_EQ(single, false);
    EXPECT_FALSE(regenerations.regeneration());
    EXPECT_FALSE(regenerations.notesRegeneration());

    // Newest first, each record announced before and counted after its work.
    using P = NotesRegeneration::Progress;
    // Seven entries: one at the start, then two for each of the three records. The refused name
    // enters `failed` in the same step that takes the count from 1 to 2.
    const std::vector<P> expected{
        {"Apollo", 0, 3, "", {}},
        {"Apollo", 0, 3, newest, {}},
        {"Apollo", 1, 3, newest, {}},
        {"Apollo", 1, 3, refused, {}},
        {"Apollo", 2, 3, refused, {refused}},
        {"Apollo", 2, 3, older, {refused}},
        {"Apollo", 3, 3, older, {refused}},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(engine->knowledge().kbStatusText(), "Regeneration of Apollo finished, 1 failed");
    EXPECT_TRUE(home.hasLogLine("[notes] regenerating 3 record(s) of Apollo"));
    EXPECT_TRUE(home.hasLogLine("[notes] regeneration of Apollo done: 3 record(s), 1 failed"));
    // Exactly one line, naming the record that failed: a second would mean it was tried or
    // reported twice.
    EXPECT_EQ(home.logLines("[notes] regeneration failed for " + refused + ": ").size(), 1);

    // The two that worked carry the new notes and the rebuilt answers; the failed one and
    // the one left out are as they were.
    for (const QString& name : {newest, older}) {
        // The first text checked is the server's notes reply under the record's own heading. The
        // next joins the extracted question and its answer into one section.
        const QString text = readText(folder() + u'/' + name);
        EXPECT_TRUE(text.contains("## 笔记 / Notes\n\n## Summary\n- Ann owns the launch budget.\n"))
            << text.toStdString();
        EXPECT_TRUE(text.contains("### Who owns the launch budget?\n\nAnn owns it.\n"))
            << text.toStdString();
        EXPECT_FALSE(text.contains("Old")) << text.toStdString();
    }
    // The whole file is compared, so a failed attempt may not leave even a partial change.
    EXPECT_EQ(readText(folder() + u'/' + refused), refusedBefore);
    EXPECT_EQ(readText(folder() + u'/' + bare), bareBefore);
    // Retrieval is back on the target project and the live text empty.
    EXPECT_EQ(engine->knowledge().kb()->live_chunks(), 0u);
    EXPECT_TRUE(engine->notes().qaItems().empty());

    // Nothing to do: the tally is zero and says so.
    engine->recordAccess().createProject(QStringLiteral("Empty"));
    // A project without records still gives a tally, with a total of 0, and not an empty result.
    const auto none = run(engine->regenerateAllRecords(QStringLiteral("Empty")));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->total, 0);
    EXPECT_EQ(engine->knowledge().kbStatusText(), "0 records of Empty regenerated");
}

TEST_F(NotesRegenerationTest, OneRecordShowsItsStreamedNotesAndKeepsItsTranscriptSection) {
    const QString name = addRecord("2025-03-01 0930", "Kick-off", said);
    // The record's own transcript section stays last.
    const QString path = folder() + u'/' + name;
    // Appended after the Q&A section, so the regeneration has to replace the two sections before
    // it and put this one back behind them.
    writeText(path, readText(path) + QStringLiteral("\n## 转写 / Transcript\n\nAnn: hello\n"));
    indexed();
    NotesRegeneration& regenerations = engine->regenerations();
    std::vector<NotesRegeneration::Regeneration> shown;
    QObject::connect(&regenerations, &NotesRegeneration::notesRegenerationChanged, [&] {
        if (regenerations.notesRegeneration()) {
            shown.push_back(*regenerations.notesRegeneration());
            // Every report comes past the half-second limit.
            home.clock->advance(1s);
        }
    });

    EXPECT_TRUE(run(engine->regenerateRecordNotes({name.toStdString(), "Apollo"})));
    EXPECT_FALSE(regenerations.notesRegeneration());
    // The first and last reports are compared with different statuses, so there must be at least
    // two.
    ASSERT_GE(shown.size(), 2u);
    const QString id = "Apollo/" + name;
    EXPECT_EQ(shown.front(),
              (NotesRegeneration::Regeneration{id, "连接模型 / contacting the model", ""}));
    EXPECT_EQ(shown.back().status, "extracting and answering questions");
    // The finished notes stay on show while the questions are worked on, although that stage has a
    // status of its own.
    EXPECT_EQ(shown.back().text, "## Summary\n- Ann owns the launch budget.");
    const QString text = readText(path);
    // A missing text gives -1, so the two comparisons below check that both sections are there as
    // well as their order.
    const qsizetype answers = text.indexOf("## 问答 / Q&A\n\n### Who owns the launch budget?\n\n"
                                           "Ann owns it.\n");
    const qsizetype transcript = text.indexOf("\n## 转写 / Transcript\n\nAnn: hello\n");
    EXPECT_GT(answers, 0) << text.toStdString();
    EXPECT_GT(transcript, answers) << text.toStdString();
    // The section must end the file unchanged, with one blank line still before its heading.
    EXPECT_TRUE(text.endsWith("\n\n## 转写 / Transcript\n\nAnn: hello\n")) << text.toStdString();
    EXPECT_EQ(engine->knowledge().kbStatusText(), "Notes regenerated for " + name);
}

TEST_F(NotesRegenerationTest, AnswersComeFromTheRecordsProjectUntilTheRebuildIsDone) {
    const QString name = addRecord("2025-03-01 0930", "Kick-off", said);
    engine->recordAccess().createProject(QStringLiteral("Hermes"));
    // The target is made to differ from the record's project; with Apollo as the target, switching
    // to it and back could not be seen.
    engine->knowledge().setTargetProject(QStringLiteral("Hermes"));
    indexed();
    const std::vector<std::string> target{"Hermes"};
    ASSERT_EQ(engine->knowledge().kb()->active_projects(), target);

    holdRebuild = true;
    std::optional<bool> done;
    // Started by hand and not through `run`, because the test has to act while the task is still
    // suspended. `done` stays empty until it finishes.
    auto drive = [](QCoro::Task<bool> body, std::optional<bool>& out) -> QCoro::Task<> {
        out = co_await std::move(body);
    }(engine->regenerateRecordNotes({name.toStdString(), "Apollo"}), done);
    // A request waiting at the gate shows that the notes are finished and the rebuild of the
    // answers has begun.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return rebuildGate.waiting() > 0; }));
    // Anything that refreshes the lists meanwhile leaves retrieval on the record's project.
    engine->knowledge().refreshKnowledgeBase();
    // The override is what keeps the refresh above from putting retrieval back on Hermes.
    EXPECT_EQ(engine->knowledge().retrievalOverride(), "Apollo");
    EXPECT_EQ(engine->knowledge().kb()->active_projects(), std::vector<std::string>{"Apollo"});
    rebuildGate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.has_value(); }, 60'000));
    EXPECT_EQ(done, true);
    // With the override cleared, the active project must be the target from before the run.
    EXPECT_FALSE(engine->knowledge().retrievalOverride());
    EXPECT_EQ(engine->knowledge().kb()->active_projects(), target);
}

// While the answers are rebuilt (a model call a crash or a quit may cut short) the record
// stays whole on disk; one the user renamed meanwhile is not written back at its old name.
TEST_F(NotesRegenerationTest, TheRecordStaysWholeWhileItsAnswersAreRebuiltAndARenameStands) {
    const QString name = addRecord("2025-03-01 0930", "Kick-off", said);
    indexed();
    const QString path = folder() + u'/' + name;
    const QString before = readText(path);
    holdRebuild = true;
    std::optional<bool> done;
    auto drive = [](QCoro::Task<bool> body, std::optional<bool>& out) -> QCoro::Task<> {
        out = co_await std::move(body);
    }(engine->regenerateRecordNotes({name.toStdString(), "Apollo"}), done);
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return rebuildGate.waiting() > 0; }));
    // The new notes have already come from the model at this point, so an unchanged file shows
    // that they are held back until the answers are ready too.
    EXPECT_EQ(readText(path), before) << "nothing of the record is gone meanwhile";

    const QString renamed = folder() + QStringLiteral("/2025-03-01 0930 Renamed.md");
    // Renamed while the task is held, so that the path it started with no longer exists when it
    // comes to write.
    ASSERT_TRUE(QFile::rename(path, renamed));
    rebuildGate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.has_value(); }, 60'000));
    EXPECT_EQ(done, false);
    EXPECT_FALSE(QFile::exists(path)) << "not brought back at its old name";
    // The renamed file keeps its old notes and answers: the run gives up its result instead of
    // looking for where the record went.
    EXPECT_EQ(readText(renamed), before);
    EXPECT_TRUE(engine->knowledge().kbStatusText().contains("moved or changed"))
        << engine->knowledge().kbStatusText().toStdString();
}

TEST_F(NotesRegenerationTest, ShownProgressKeepsPaceAndNeverShrinksUnderOneStatus) {
    const QString name = addRecord("2025-03-01 0930", "Kick-off", said);
    indexed();
    NotesRegeneration& regenerations = engine->regenerations();
    // A report handled while the record's regeneration is published: the first one starts
    // it, with the model held back until the rows are done.
    pelnor::Promise<void> release;
    server.on("POST", "/v1/chat/completions", [&](const FakeHttpServer::Request& request) {
        (void)release.future().wait_for(30s);
        return answer(request);
    });
    auto task = engine->regenerateRecordNotes({name.toStdString(), "Apollo"});
    // Checked with no wait in between: the regeneration must already be published when the call
    // returns.
    ASSERT_TRUE(regenerations.notesRegeneration());
    // Taken from the engine, because the reports below count only under the id being regenerated.
    const QString id = regenerations.notesRegeneration()->id;
    struct Row {
        const char* what;
        // Time since the previous row, not since the start.
        std::chrono::milliseconds after;
        QString status;
        QString text;
        QString shownStatus;
        QString shownText;
    };
    const QString first = "连接模型 / contacting the model";
    // The rows build on one another and must keep their order. The first comes at 200 ms and is
    // held back; the second, 400 ms later, is 600 ms after the last shown report and gets through.
    // The third is late enough as well, but "a" is shorter than "abc". The fourth comes after just
    // 10 ms and is shown because its status is new.
    const Row rows[] = {
        {"same status within 0.5 s: not shown", 200ms, first, "abc", first, ""},
        {"same status after 0.5 s: shown", 400ms, first, "abc", first, "abc"},
        {"shorter text under the same status: the longer stays", 600ms, first, "a", first, "abc"},
        {"a new status at once, its shorter text too", 10ms, "writing", "a", "writing", "a"},
    };
    for (const Row& row : rows) {
        home.clock->advance(row.after);
        regenerations.showRegenerationProgress(id, row.status, row.text);
        ASSERT_TRUE(regenerations.notesRegeneration()) << row.what;
        EXPECT_EQ(regenerations.notesRegeneration()->status, row.shownStatus) << row.what;
        EXPECT_EQ(regenerations.notesRegeneration()->text, row.shownText) << row.what;
    }
    // Another record's report is not shown.
    regenerations.showRegenerationProgress("Apollo/other.md", "other", "xyz");
    EXPECT_EQ(regenerations.notesRegeneration()->status, "writing");
    // Lets the held model answer, so that the task can run to its end before the engine and the
    // server are taken down.
    release.set({});
    EXPECT_TRUE(run(std::move(task)));
}

} // namespace
} // namespace corvela
