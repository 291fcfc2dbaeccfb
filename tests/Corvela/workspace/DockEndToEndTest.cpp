// The dock on the whole controller, its language model a loopback server speaking the
// chat-completions wire format: the running session's notes, their time links, the questions
// heard in the captions and their answers from the knowledge base, through the dock's QML.
#include "workspace/screens/WorkspaceDock.h"

#include "platform/desktop/FakeUrlOpener.h"
#include "session/Engine.h"
#include "settings/Settings.h"

#include "ModelServerRig.h"
#include "QtTestFiles.h"
#include "Screen.h"
#include "WaitUntil.h"

#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <mutex>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using test::Screen;
namespace model = test::model;

// The line whose time the notes cite. The scripted model looks for this exact text and the test
// compares the quote's target with it, so both use the one constant.
constexpr const char* kVenueLine = "We keep the hall on Friday.";
// The scripted extraction looks for "team dinner" and repeats this sentence in its reply. Changing
// the line means changing both there.
constexpr const char* kQuestionLine = "Where is the team dinner after the review?";

// The model: minutes citing the time of the venue line, the question of the line that asks
// one, and the research agent reading the venue document before it answers.
class ScriptedModel {
public:
    // Picks the answer by how the system prompt begins. If a prompt's opening words change, its
    // request falls through to the last reply, and the test then fails waiting for notes, a
    // question or an answer.
    model::Reply reply(const model::Request& request) {
        // With exceptions turned off, a malformed body gives a value that is not an object and is
        // refused with 400 instead of throwing in the server's handler.
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("messages")) {
            return {.status = 400};
        }
        const std::string system = body["messages"][0].value("content", std::string());
        const std::string user = body["messages"].back().value("content", std::string());
        std::lock_guard lock(mutex_);
        if (system.starts_with("You write running meeting minutes") ||
            system.starts_with("You maintain the \"key points")) {
            // The time and the venue line must stand on one line of the prompt, since [^\n]*
            // cannot cross a line end; the time of an earlier caption is never captured. The text
            // is escaped because its full stop would match any character.
            const QRegularExpression said(
                QStringLiteral("\\[(\\d\\d:\\d\\d:\\d\\d)\\] [^\\n]*") +
                QRegularExpression::escape(QString::fromUtf8(kVenueLine)));
            const auto match = said.match(QString::fromStdString(user));
            // Until the venue line is in the prompt there is nothing to cite.
            if (!match.hasMatch()) {
                return {.body = model::completion("NONE")};
            }
            // A prompt line that starts with [10:00:20] and ends in the venue text gives a note
            // ending in (10:00:20). The application has to turn that into a link.
            return {.body = model::completion("- The team keeps the hall on Friday. (" +
                                              match.captured(1).toStdString() + ")")};
        }
        if (system.starts_with("Extract the speaker's intended questions")) {
            return {.body =
                        model::completion(user.find("team dinner") == std::string::npos
                                              ? "NONE"
                                              : "Q: Where is the team dinner after the review?")};
        }
        if (system.starts_with("Classify the text")) {
            return {.body = model::completion("NO")};
        }
        if (system.starts_with("You answer a question that came up in a meeting")) {
            // The first step asks to read the document and later steps answer from it. The test
            // checks that exactly two were needed.
            ++agentSteps;
            if (agentSteps == 1) {
                return {.body = model::completion(R"({"read": ["Dinner.md"]})")};
            }
            // The quote repeats the sentence the test writes to Dinner.md, and the file is named
            // as in the first step.
            return {
                .body = model::completion(
                    R"({"answer": "At the harbour restaurant [1].", "sources": [{"file": )"
                    R"("Dinner.md", "quote": "The team dinner is at the harbour restaurant."}]})")};
        }
        return {.body = model::completion("OK")};
    }

    // Takes the lock because a request may be being answered while the test reads the count.
    int steps() {
        std::lock_guard lock(mutex_);
        return agentSteps;
    }

private:
    std::mutex mutex_;
    int agentSteps = 0;
};

// The point of `item` where its text links to `target`, in the window's coordinates; none
// when no point of it does.
std::optional<QPoint> linkPoint(QQuickItem* item, const QString& target) {
    // Samples a grid, every second pixel down and every third across. This finds a link without
    // knowing how the text is laid out.
    for (int y = 1; y < int(item->height()); y += 2) {
        for (int x = 1; x < int(item->width()); x += 3) {
            QString link;
            // The method is looked up by name at run time. On an item without it the call fails,
            // the link stays empty and the item does not match.
            QMetaObject::invokeMethod(item, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, x),
                                      Q_ARG(qreal, y));
            if (link == target) {
                return item->mapToScene(QPointF(x, y)).toPoint();
            }
        }
    }
    return std::nullopt;
}

TEST(DockEndToEnd, NotesTimeLinksAndAnswersFromTheKnowledgeBaseReachTheDock) {
    model::Rig rig;
    // Lies in the Weekly folder, the project chosen as the target below, so that the agent can
    // find it by its bare file name.
    pelnor::test::writeBytes(rig.home.path("data/Pelnor/kb/Weekly/Dinner.md"),
                             "# Dinner\n\nThe team dinner is at the harbour restaurant.\n");
    ScriptedModel script;
    rig.server.on("POST", "/v1/chat/completions",
                  [&](const model::Request& request) { return script.reply(request); });
    // Automatic answers are off so that the question stays open until its button is clicked;
    // otherwise the agent could run before the test asks it to.
    Services services = rig.services({{QStringLiteral("captionCorrection"), false},
                                      {QStringLiteral("defaultLanguage"), QStringLiteral("en")},
                                      {QStringLiteral("qaAutoAnswer"), false}});
    auto opener = std::make_shared<FakeUrlOpener>();
    // Set before the services move into the engine. The test keeps its own pointer to read what
    // was opened.
    services.urlOpener = opener;
    Engine engine(std::move(services));
    ASSERT_TRUE(engine.ai().apiAvailable());
    engine.knowledge().setTargetProject(QStringLiteral("Weekly"));

    QQmlEngine overlayQml;
    QQmlComponent component(&overlayQml);
    component.setData("import QtQuick\nWindow { flags: Qt.Tool | Qt.FramelessWindowHint }", QUrl());
    std::unique_ptr<QQuickWindow> overlay(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_TRUE(overlay);
    overlay->setGeometry(20, 20, 560, 120);
    overlay->show();
    // The view gets plain pointers to the engine and the overlay. Both are declared earlier and so
    // outlive the screen.
    Screen screen(QStringLiteral("Pelnor.Workspace"), QStringLiteral("DockView"),
                  QVariantMap{{QStringLiteral("engine"), QVariant::fromValue(&engine)},
                              {QStringLiteral("overlay"), QVariant::fromValue(overlay.get())}});
    ASSERT_TRUE(screen.ready());
    auto* dock = screen.window()->property("dock").value<WorkspaceDock*>();
    ASSERT_TRUE(dock);
    dock->toggle(0);
    screen.settle();

    // The meeting: a line every ten seconds, the venue settled, then a question.
    engine.loops().startPeriodicTasks();
    // Commits a line as spoken from now to three seconds later, then passes ten seconds in steps
    // of one, running the event loop after each so that due periodic work can happen. Returns the
    // start of the line: the venue line, third in order, begins 20 s after the first.
    const auto say = [&](const char* text) {
        const auto now = rig.home.clock->wall();
        engine.captions().commitLine(QString::fromUtf8(text), std::nullopt, std::nullopt, 0, true,
                                     Spoken{now, now + 3s, true});
        for (int second = 0; second < 10; ++second) {
            rig.home.clock->advance(1s);
            QTest::qWait(1);
        }
        return now;
    };
    say("Good morning, everyone.");
    say("Let us start with the venue.");
    const auto venueAt = say(kVenueLine);
    say("That is settled then.");
    say(kQuestionLine);
    say("Let us look into it.");

    // The notes come in as Markdown with a link to the moment of the venue line.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(venueAt.time_since_epoch()).count();
    // The model cites only a time of day, while the link carries seconds since the epoch, so the
    // moment must have been matched to the running session.
    const QString timeLink = QStringLiteral("pelnor://t/%1").arg(seconds);
    ASSERT_TRUE(pelnor::test::waitUntil([&] {
        // The notes come from periodic tasks on this clock, so each poll has to move it on;
        // waiting in real time would not bring them.
        rig.home.clock->advance(1s);
        return engine.notesMarkdown().contains(timeLink);
    })) << engine.notesMarkdown().toStdString();
    screen.settle();
    QQuickItem* block = nullptr;
    std::optional<QPoint> at;
    for (int index = 0; index < 20 && !block; ++index) {
        for (QQuickItem* candidate :
             screen.findAll(QStringLiteral("markdown-block-%1").arg(index))) {
            // Several items may share a block's name, so hidden ones are passed over. The
            // condition also stores the point found, which the click uses.
            if (candidate->isVisible() && (at = linkPoint(candidate, timeLink))) {
                block = candidate;
                break;
            }
        }
    }
    ASSERT_TRUE(block) << "no visible notes block links to " << timeLink.toStdString() << " in "
                       << engine.notesMarkdown().toStdString();
    QTest::mouseClick(screen.window(), Qt::LeftButton, {}, *at);
    screen.settle();
    const auto& quote = engine.captions().quote();
    ASSERT_TRUE(quote.has_value());
    // The quote can hold neighbouring lines too, so the right text alone is not enough: it must be
    // on the line marked as target.
    bool venueIsTarget = false;
    for (const auto& line : quote->lines) {
        venueIsTarget =
            venueIsTarget || (line.isTarget && line.text == QString::fromUtf8(kVenueLine));
    }
    EXPECT_TRUE(venueIsTarget) << "the line spoken at that moment is the quote's target";
    ASSERT_TRUE(screen.find(QStringLiteral("quote-close"))->isVisible());
    ASSERT_TRUE(screen.click(QStringLiteral("quote-close")));
    screen.settle();
    EXPECT_FALSE(engine.captions().quote().has_value());

    // The question heard shows as a row on the questions tab; answering it now asks the
    // research agent, which reads the document before it answers with it as its source.
    ASSERT_TRUE(pelnor::test::waitUntil([&] {
        rig.home.clock->advance(1s);
        return !engine.notes().qaItems().empty();
    }));
    EXPECT_EQ(engine.notes().qaItems()[0].question, kQuestionLine);
    ASSERT_TRUE(screen.click(QStringLiteral("workspace-tab-questions")));
    screen.settle();
    ASSERT_TRUE(screen.click(QStringLiteral("qa-answer-0")));
    // The clock stands still here because the click started the answer, not a periodic task. The
    // list is checked for being empty before its first entry is read.
    ASSERT_TRUE(pelnor::test::waitUntil([&] {
        return !engine.notes().qaItems().empty() &&
               engine.notes().qaItems()[0].status == "answered";
    }));
    // One call to read the document and one to answer: no step was skipped or repeated.
    EXPECT_EQ(script.steps(), 2);
    const pelnor::QaItem& answered = engine.notes().qaItems()[0];
    EXPECT_EQ(answered.answer, "At the harbour restaurant [1].");
    EXPECT_TRUE(answered.fromKb);
    ASSERT_EQ(answered.sources.size(), 1u);
    screen.settle();
    EXPECT_TRUE(screen.find(QStringLiteral("qa-answer-text-0"))->isVisible());
    ASSERT_TRUE(screen.click(QStringLiteral("qa-sources-0")));
    screen.settle();
    ASSERT_TRUE(screen.click(QStringLiteral("qa-source-open-0-0")));
    ASSERT_EQ(opener->opened().size(), 1u);
    // The canonical path is compared because the test's folder may be reached through a symbolic
    // link.
    EXPECT_EQ(opener->opened()[0],
              QUrl::fromLocalFile(
                  QFileInfo(rig.home.path("data/Pelnor/kb/Weekly/Dinner.md")).canonicalFilePath()));

    // Stopped first so that periodic work does not change the notes or questions between the
    // pictures of the different languages.
    engine.loops().stopPeriodicTasks();
    screen.grab(QStringLiteral("workspace"), QStringLiteral("dock-live-questions"),
                [&](const QString& lang) {
                    engine.services().settings->setValue("defaultLanguage", lang);
                    engine.applyAiSettings();
                });
}

} // namespace
} // namespace corvela
