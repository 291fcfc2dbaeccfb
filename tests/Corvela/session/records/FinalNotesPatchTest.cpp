// The final notes and answers patched into the record of an ended session: the controller
// whole in a temporary home, its real notes and questions engines, a chat provider on
// loopback whose answers the test holds back.

#include "ChatCompletionReply.h"
#include "ModelServerRig.h"
#include "QtTestFiles.h"
#include "async/CoreAwait.h"
#include "languages/L10n.h"
#include "questions/QuestionsEngine.h"
#include "session/Engine.h"

#include <QCoro/QCoroTask>
#include <QFile>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using pelnor::test::readText;

namespace corvela {
namespace {

using test::model::Gate;
using test::model::Request;

const std::string kQuestion = "When do we ship?";
const std::string kFinalNotes =
    "## Summary\n- The release ships on Friday.\n- The budget was approved as final by all.";

class FinalNotesPatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The question is found at once; its answers wait for one gate, the notes for the
        // other.
        rig.server.on("POST", "/v1/chat/completions", [this](const Request& request) {
            const auto body = nlohmann::json::parse(request.body, nullptr, false);
            const std::string system = body["messages"][0].value("content", std::string());
            std::string text = kFinalNotes;
            if (system.starts_with("Extract the speaker's intended questions")) {
                text = "Q: " + kQuestion;
            } else if (request.body.find(kQuestion) != std::string::npos) {
                answers.pass();
                text = "On Friday.";
            } else {
                notes.pass();
            }
            return pelnor::test::chatCompletionReply(text, body.value("stream", false));
        });
        engine = std::make_unique<Engine>(rig.services(
            {{"fmFallback", false}, {"qaAgent", false}, {"captionCorrection", false}}));
        L10n::setLang("en");
        ASSERT_TRUE(engine->ai().apiAvailable());
    }

    void TearDown() override {
        answers.open();
        notes.open();
        EXPECT_TRUE(test::model::waitUntil([&] {
            return !engine->records().postTask().running() &&
                   !engine->notes().finalizeTask().running();
        }));
    }

    // The session's lines and notes, a question found but not answered yet, the final notes
    // under way; then the session is saved into "Weekly". The record's path.
    QString endSession() {
        for (const char* line : {"We ship on Friday.", "Budget: approved/final.", "Thanks all."}) {
            test::model::commit(*engine, line);
            engine->notes().notes()->add_line(line);
        }
        engine->notes().setNotesMarkdown("- Ship on Friday\n");
        const std::shared_ptr<pelnor::QuestionsEngine> questions = engine->notes().questions();
        questions->set_auto_answer(false);
        questions->add_line(kQuestion);
        rig.home.clock->advance(std::chrono::seconds(10)); // the first check is due
        (void)QCoro::waitFor(awaitCore(questions->tick()));
        const auto items = questions->items();
        EXPECT_TRUE(items.size() == 1 && items.front().status == "pending")
            << items.size() << " " << questions->last_error();
        engine->notes().startFinalNotes();
        const auto start = engine->session().meetingStart();
        QCoro::waitFor(engine->records().finishSession(
            EndDraft{.title = "Plan", .start = start, .end = start, .project = "Weekly"}));
        return engine->records().finalizingRecord().value_or(QString());
    }

    test::model::Rig rig;
    Gate answers;
    Gate notes;
    std::unique_ptr<Engine> engine;
};

TEST_F(FinalNotesPatchTest, TheFinalNotesAndAnswersReplaceTheSavedOnesThenTheSessionIsReset) {
    const QString record = endSession();
    ASSERT_FALSE(record.isEmpty()) << engine->knowledge().kbStatusText().toStdString();
    const QString name = record.section(u'/', -1);
    EXPECT_EQ(engine->session().lastEventSummaryText(),
              "Last session saved to Weekly: " + name + " (notes still being finalized…)");
    EXPECT_TRUE(engine->records().postTask().running());
    answers.open();
    notes.open();
    ASSERT_TRUE(test::model::waitUntil([&] { return !engine->records().postTask().running(); }));

    const QString document = readText(record);
    EXPECT_TRUE(document.startsWith("# Plan\n\n- 项目 / Project: Weekly\n"))
        << document.toStdString();
    EXPECT_TRUE(document.contains("\n\n## 笔记 / Notes\n\n")) << document.toStdString();
    EXPECT_TRUE(document.contains(QString::fromStdString(kFinalNotes))) << document.toStdString();
    EXPECT_TRUE(document.contains("### When do we ship?\n\nOn Friday.")) << document.toStdString();
    EXPECT_FALSE(document.contains("Ship on Friday\n")) << "the notes of the save are replaced";
    EXPECT_EQ(engine->session().lastEventSummaryText(), "Last session saved to Weekly: " + name);
    EXPECT_FALSE(engine->records().finalizingRecord());
    EXPECT_TRUE(engine->captions().captions().archive.empty()) << "the session is reset";
    EXPECT_TRUE(rig.home.hasLogLine("[event] final notes / answers written into " + name));
}

// The next session's start or end cancels the patch while it waits: the final notes are
// asked to stop and waited for, the record keeps its first version and nothing is reset.
TEST_F(FinalNotesPatchTest, ACancelledPatchStopsTheFinalNotesWaitsForThemAndWritesNothing) {
    const QString record = endSession();
    ASSERT_FALSE(record.isEmpty()) << engine->knowledge().kbStatusText().toStdString();
    const QString saved = readText(record);
    const MainTask patch = engine->records().postTask();
    const MainTask finalNotes = engine->notes().finalizeTask();
    ASSERT_TRUE(patch.running() && finalNotes.running());
    ASSERT_TRUE(test::model::waitUntil([&] { return notes.waiting() > 0; }));

    engine->records().cancelPostTask();
    answers.open(); // the last answers come in while the notes are still being written
    ASSERT_TRUE(test::model::waitUntil([&] { return finalNotes.cancelled(); }))
        << "the patch stops the final notes once the answers are in";
    EXPECT_TRUE(patch.running()) << "and waits for them";
    notes.open();
    ASSERT_TRUE(test::model::waitUntil([&] { return !patch.running(); }));
    EXPECT_FALSE(finalNotes.running());

    EXPECT_EQ(readText(record), saved);
    EXPECT_EQ(engine->notesMarkdown(), "- Ship on Friday\n") << "the stopped notes are not shown";
    EXPECT_EQ(engine->session().lastEventSummaryText(),
              "Last session saved to Weekly: " + record.section(u'/', -1) +
                  " (notes still being finalized…)");
    EXPECT_EQ(engine->captions().captions().archive.size(), 3u) << "nothing is reset";
}

} // namespace
} // namespace corvela
