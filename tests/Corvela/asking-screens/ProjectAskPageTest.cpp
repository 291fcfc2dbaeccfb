// The project ask page on the whole controller, through the screen test kit: the research
// agent asks a loopback model server that speaks the chat-completions wire format, over the
// project's real records.

#include "asking/screens/ProjectAsk.h"

#include "asking/ProjectAnswer.h"
#include "session/Engine.h"
#include "session/knowledge/KnowledgeControl.h"
#include "settings/Settings.h"

#include "ModelServerRig.h"
#include "QtTestFiles.h"
#include "Screen.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace corvela {
namespace {

using test::Screen;
using test::model::waitUntil;

// The date and time in front are the record's stamp, which source titles leave out. The model's
// reply below repeats this name literally, so both must change together.
const QString kRecord = "2025-03-07 0905 Plan.md";

// Holds the model's answer behind a gate, so that a test can look at the page while a question is
// still running. The server's handler runs beside the test's thread; the mutex guards the three
// values they share: open, steps and waiting.
class ProjectAskPage : public ::testing::Test {
protected:
    // The record and the handler are in place before the engine is made, so the refresh at the end
    // finds the record and no request comes too early.
    void SetUp() override {
        pelnor::test::writeBytes(
            rig.home.path("data/Pelnor/kb/Weekly/" + kRecord),
            "# Plan\n\n## 笔记 / Notes\n\nThe harbour crane ships on Friday.\n");
        // The agent searches, then answers with its source once the test lets it.
        rig.server.on("POST", "/v1/chat/completions", [this](const test::model::Request& request) {
            const auto body = nlohmann::json::parse(request.body);
            const std::string system = body["messages"][0]["content"];
            // Told apart by the start of the system prompt: other requests get a plain "OK" at
            // once and do not count as steps, which would upset the odd and even turns below.
            if (!system.starts_with("You answer a question that came up in a meeting")) {
                return test::model::Reply{.body = test::model::completion("OK")};
            }
            // A unique_lock, because the wait below has to release the mutex; otherwise openGate()
            // and agentWaiting() would block while a request is held.
            std::unique_lock lock(mutex);
            ++steps;
            // Odd steps search and even steps answer. One question takes steps 1 and 2, so the
            // next would start with a search again at step 3.
            if (steps % 2 == 1) {
                return test::model::Reply{
                    .body = test::model::completion(R"({"search": ["harbour crane"]})")};
            }
            ++waiting;
            // The predicate lets a request through at once if the gate was opened earlier. After
            // 60 seconds the answer goes out anyway, so a test that never opens the gate does not
            // hang.
            opened.wait_for(lock, std::chrono::seconds(60), [this] { return open; });
            --waiting;
            // The quote repeats the record's sentence word for word, and the [1] in the answer
            // points to the first entry of the sources.
            return test::model::Reply{.body = test::model::completion(
                                          R"({"answer": "It ships on **Friday** [1].", "sources": )"
                                          R"([{"file": "2025-03-07 0905 Plan.md", "quote": )"
                                          R"("The harbour crane ships on Friday."}]})")};
        });
        engine = std::make_unique<Engine>(rig.services({{"fmFallback", false}}));
        engine->services().settings->setValue("defaultLanguage", QStringLiteral("en"));
        engine->applyAiSettings();
        engine->knowledge().refreshKnowledgeBase();
    }
    // The gate opens first, so that a request still held can finish instead of sitting out its 60
    // seconds. The screen goes while the engine is alive, because its page was given the engine as
    // a raw pointer.
    void TearDown() override {
        openGate();
        screen.reset();
    }

    // Gives null when the page does not load, so callers assert on the result. The pointer is read
    // from the page's root and must be fetched again after the screen is replaced.
    ProjectAsk* load() {
        screen = std::make_unique<Screen>(
            QStringLiteral("Pelnor.Asking"), QStringLiteral("ProjectAskPage"),
            QVariantMap{{QStringLiteral("engine"), QVariant::fromValue(engine.get())},
                        {QStringLiteral("project"), QStringLiteral("Weekly")}},
            QSize(640, 560));
        if (!screen->ready()) {
            return nullptr;
        }
        screen->settle();
        return screen->root()->property("ask").value<ProjectAsk*>();
    }
    // The gate is never closed again: later requests in the same test pass without being held.
    void openGate() {
        std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }
    // True while at least one request is held before its answer, which means that the search step
    // has already been served.
    bool agentWaiting() {
        std::lock_guard lock(mutex);
        return waiting > 0;
    }
    // False for a missing or hidden item, and also when several items carry the name.
    bool shown(const QString& name) const {
        const auto items = screen->findAll(name);
        return items.size() == 1 && items.first()->isVisible();
    }
    // The item has to exist, since the result of the search is used unchecked; shown() is the one
    // for items that may be absent.
    QString textOf(const QString& name) const {
        return screen->find(name)->property("text").toString();
    }
    // Hands the screen a way to change the interface language: the setting is written first and
    // then applied, as elsewhere in this fixture.
    QStringList grab(const QString& name) {
        return screen->grab(QStringLiteral("asking"), name, [this](const QString& lang) {
            engine->services().settings->setValue("defaultLanguage", lang);
            engine->applyAiSettings();
        });
    }
    // Where the project's kept answers are stored; the tests look at it to see whether clearing
    // removed them.
    QString askedFile() const {
        return rig.home.path("data/Pelnor/kb/Weekly/transcripts/asked.json");
    }

    // Declared before the engine and the screen, so it is destroyed after both: the engine runs on
    // the services it makes.
    test::model::Rig rig;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Screen> screen;
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    // Agent requests served over the whole test, not per question.
    int steps = 0;
    // Requests held right now; it falls back to 0 once they are let through.
    int waiting = 0;
};

// One walk through the page's life: empty, pending, answered, copied, restarted and cleared. Each
// stage builds on the state the one before it left, so the order of the blocks matters.
TEST_F(ProjectAskPage, AQuestionShowsTheAgentsProgressThenItsAnswerWithSourcesKeptAcrossARestart) {
    ProjectAsk* ask = load();
    ASSERT_TRUE(ask);
    ASSERT_TRUE(engine->aiAvailable());
    EXPECT_EQ(textOf("ask-title"), "Ask · Weekly");
    EXPECT_TRUE(shown("ask-empty"));
    EXPECT_EQ(textOf("ask-empty-title"), "Ask anything about Weekly");
    // Taken from the rule itself, so this checks only that the page shows it; the rules tests
    // check the wording. The nullopt stands for a deep-answers setting that was never stored.
    EXPECT_EQ(textOf("ask-readiness"),
              ProjectAsk::readinessNoteFor(true, engine->apiAvailable(), std::nullopt));
    EXPECT_FALSE(screen->find("ask-clear")->isEnabled());
    EXPECT_FALSE(screen->find("ask-send")->isEnabled()) << "nothing typed";
    EXPECT_TRUE(screen->find("ask-field")->hasActiveFocus());
    grab("ask-empty");

    // Blanks alone cannot be sent; the question goes trimmed and the field empties at once.
    screen->type("   ");
    EXPECT_FALSE(screen->find("ask-send")->isEnabled());
    // Typed after the three blanks already in the field, so there is white space at both ends to
    // trim.
    screen->type("When does the crane ship?  ");
    ASSERT_TRUE(screen->click("ask-send"));
    // The closed gate keeps the question running, so these checks cannot be overtaken by a fast
    // answer.
    EXPECT_EQ(ask->asking(), "When does the crane ship?");
    EXPECT_EQ(ask->draft(), "");
    screen->settle();
    EXPECT_EQ(textOf("ask-field"), "");
    EXPECT_TRUE(shown("ask-pending"));
    EXPECT_FALSE(shown("ask-empty"));
    EXPECT_EQ(textOf("ask-pending-question"), "When does the crane ship?");
    EXPECT_FALSE(screen->find("ask-teams")->isEnabled());
    EXPECT_FALSE(screen->find("ask-send")->isEnabled());
    // The agent has searched and is held before its answer; the line shows its latest step.
    ASSERT_TRUE(waitUntil([&] { return agentWaiting() && !ask->progress().isEmpty(); }));
    screen->settle();
    EXPECT_EQ(textOf("ask-progress"), ask->progress());
    grab("ask-pending");
    // The step reported while the interface was English is worded again in Chinese.
    const QString english = textOf("ask-progress");
    // The gate is still closed, so no new step can arrive while the language changes, and any
    // change of the line comes from the rewording alone.
    engine->services().settings->setValue("defaultLanguage", QStringLiteral("zh"));
    engine->applyAiSettings();
    screen->settle();
    // Which step was reported last is not fixed, so the wording for thinking, searching or reading
    // is accepted.
    const QString chinese = textOf("ask-progress");
    EXPECT_TRUE(chinese == u"思考中…" || chinese.startsWith(u"搜索：") ||
                chinese.startsWith(u"阅读"))
        << english.toStdString() << " -> " << chinese.toStdString();
    engine->services().settings->setValue("defaultLanguage", QStringLiteral("en"));
    engine->applyAiSettings();
    screen->settle();
    // Back in English the text must be exactly the earlier one: the step itself survived both
    // switches.
    EXPECT_EQ(textOf("ask-progress"), english);

    openGate();
    ASSERT_TRUE(waitUntil([&] { return !ask->isAsking(); }));
    screen->settle();
    EXPECT_FALSE(shown("ask-pending"));
    // An assertion that stops the test, because front() below needs an element.
    ASSERT_EQ(ask->kept().size(), 1u);
    const ProjectAnswer& answer = ask->kept().front();
    EXPECT_EQ(answer.answer, "It ships on **Friday** [1].");
    EXPECT_TRUE(shown("ask-markdown-0"));
    EXPECT_TRUE(screen->find("ask-clear")->isEnabled());
    // The whole list is in the file.
    EXPECT_EQ(ProjectAnswer::loadAll(engine->knowledge().kbRoot(), "Weekly"), ask->kept());

    // The source names the record without its stamp, and opens it.
    QQuickItem* source = screen->find("ask-source-0-0");
    ASSERT_TRUE(source);
    EXPECT_EQ(Screen::accessibleName(source), "[1] Plan");
    // Hides the fixture's condition variable of the same name for the rest of this test;
    // openGate() still uses the member. The signal is given as text because the page is known here
    // only by name.
    QSignalSpy opened(screen->root(), SIGNAL(sourceOpened(QString, QString)));
    ASSERT_TRUE(screen->click(source));
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.first().value(0).toString(), "Weekly");
    EXPECT_EQ(opened.first().value(1).toString(), kRecord);

    // Copy: the question, two line feeds and the answer; the tick for 1.5 s.
    ASSERT_TRUE(screen->click("ask-copy-0"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "When does the crane ship?\n\nIt ships on **Friday** [1].");
    EXPECT_TRUE(
        ask->answers()->data(ask->answers()->index(0), AnswerListModel::CopiedRole).toBool());
    grab("ask-answer");
    // Moves the test clock instead of waiting in real time. The tick goes once the page has
    // handled the timer, hence the wait below.
    rig.home.clock->advance(ProjectAsk::kCopiedFor);
    ASSERT_TRUE(waitUntil([&] {
        return !ask->answers()
                    ->data(ask->answers()->index(0), AnswerListModel::CopiedRole)
                    .toBool();
    }));

    // After a restart (a new controller on the same data folder) the page shows the kept
    // answer with its source.
    screen.reset();
    // After the screen, as in TearDown. The rig stays, and with it the data folder that the new
    // engine reads.
    engine.reset();
    engine = std::make_unique<Engine>(rig.services({{"fmFallback", false}}));
    engine->applyAiSettings();
    engine->knowledge().refreshKnowledgeBase();
    // The old pointer went with the first screen and must not be used after the reset.
    ask = load();
    ASSERT_TRUE(ask);
    ASSERT_EQ(ask->kept().size(), 1u);
    EXPECT_EQ(ask->kept().front().question, "When does the crane ship?");
    EXPECT_EQ(ask->kept().front().answer, "It ships on **Friday** [1].");
    EXPECT_TRUE(shown("ask-answer-0"));
    EXPECT_TRUE(shown("ask-markdown-0"));
    EXPECT_FALSE(shown("ask-empty"));
    ASSERT_TRUE(screen->find("ask-source-0-0"));
    EXPECT_EQ(Screen::accessibleName(screen->find("ask-source-0-0")), "[1] Plan");

    // Clearing asks first; Cancel keeps everything, Clear removes the file.
    ASSERT_TRUE(screen->click("ask-clear"));
    ASSERT_TRUE(waitUntil([&] { return shown("ask-clear-no"); }));
    screen->settle();
    grab("ask-clear-confirm");
    ASSERT_TRUE(screen->click("ask-clear-no"));
    EXPECT_EQ(ask->kept().size(), 1u);
    EXPECT_TRUE(QFile::exists(askedFile()));
    // The confirmation has to be gone before the button behind it is clicked again.
    ASSERT_TRUE(waitUntil([&] { return !shown("ask-clear-confirm"); }));
    ASSERT_TRUE(screen->click("ask-clear"));
    ASSERT_TRUE(waitUntil([&] { return shown("ask-clear-yes"); }));
    screen->settle();
    ASSERT_TRUE(screen->click("ask-clear-yes"));
    // Checked without waiting: the list and its file are expected to be gone as soon as the click
    // returns.
    EXPECT_TRUE(ask->kept().empty());
    EXPECT_FALSE(QFile::exists(askedFile()));
    EXPECT_TRUE(QFile::exists(rig.home.path("data/Pelnor/kb/Weekly/" + kRecord)))
        << "the meeting records are not touched";
    screen->settle();
    EXPECT_TRUE(shown("ask-empty"));
}

// Covers a question that comes from outside the page's field, with the agent setting stored as
// off.
TEST_F(ProjectAskPage, AHandedOffReplyIsAskedWholeAndAStoredDeepAnswersOffSwitchesTheNote) {
    // Stored before the page loads, so the note is right from its first showing.
    engine->services().settings->setValue("qaAgent", false);
    ProjectAsk* ask = load();
    ASSERT_TRUE(ask);
    EXPECT_TRUE(textOf("ask-readiness").startsWith("Answers now come from the closest passages"));
    // Opened beforehand: this test does not look at the pending state at leisure, so nothing needs
    // to be held.
    openGate();
    // 28 characters and 3000 more, so any shortening on the way would show. The text has no blanks
    // at its ends, so trimming leaves it as it is.
    const QString prompt = QString("Draft a reply to this chat:\n") + QString(3000, u'x');
    // Read when the pending row shows: a quick server can answer before handOff returns.
    QString shownAsking;
    // Connected before the hand-off, because the signal comes during that call; the value is
    // compared straight after it.
    QObject::connect(ask, &ProjectAsk::pendingShown, ask, [&] { shownAsking = ask->asking(); });
    QMetaObject::invokeMethod(screen->root(), "handOff", Q_ARG(QString, prompt));
    EXPECT_EQ(shownAsking, prompt.trimmed()) << "the whole prompt, unshortened";
    ASSERT_TRUE(waitUntil([&] { return !ask->isAsking(); }));
    ASSERT_EQ(ask->kept().size(), 1u);
    EXPECT_EQ(ask->kept().front().question, prompt.trimmed());
}

} // namespace
} // namespace corvela
