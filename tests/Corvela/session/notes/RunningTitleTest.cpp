// The running title over the real language-model client, against a loopback model server.
#include "session/Engine.h"

#include "async/Bounded.h"
#include "settings/Settings.h"

#include "ModelServerRig.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using namespace test::model;

// Awaits `task` into `out`: the task's coroutine takes nothing from a lambda's captures.
template <class T> QCoro::Task<> keep(QCoro::Task<T> task, T* out) {
    *out = co_await std::move(task);
}

void commitLines(Engine& engine, int from, int to) {
    for (int n = from; n <= to; ++n) {
        commit(engine, QStringLiteral("we went through the budget for the launch, item %1").arg(n));
    }
}

bool titleSettled(Engine& engine) {
    return waitUntil([&] { return !engine.runningTitle().titleTask(); });
}

TEST(RunningTitle, AskedFromTheTwelfthLineThenAfterFortyMoreLinesAndFiveMinutes) {
    Rig rig;
    std::atomic<int> titles = 0;
    rig.answerWith([&](Ask ask, const std::string&) {
        if (ask != Ask::title) {
            return Reply{.body = completion("[]")};
        }
        return Reply{
            .body = completion(++titles == 1 ? "**Title:** 「Budget review」。" : "Launch plan")};
    });
    Engine engine(rig.services({{QStringLiteral("captionCorrection"), false}}));
    RunningTitle& title = engine.runningTitle();
    engine.session().setEventActive(true);

    // Eleven lines never make a title, however long the session runs.
    commitLines(engine, 1, 11);
    title.maybeStartRunningTitle();
    rig.home.clock->advance(1h);
    title.maybeStartRunningTitle();
    EXPECT_FALSE(title.titleTask());
    EXPECT_EQ(rig.asked(Ask::title), 0);

    // The twelfth line starts the ask; a quick loopback answer may end it before the call
    // returns, so what shows it is the question the server got.
    commitLines(engine, 12, 12);
    title.maybeStartRunningTitle();
    ASSERT_TRUE(titleSettled(engine));
    EXPECT_EQ(rig.asked(Ask::title), 1);
    EXPECT_EQ(engine.runningTitleText(), u"Budget review");
    EXPECT_EQ(title.runningTitleLines(), 12);
    const QStringList said = rig.home.logLines("[title] 13 chars in ");
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said.front().contains(" s (running, 12 lines, 0 chars of notes, basis "))
        << said.front().toStdString();

    // Forty more lines and five minutes, both.
    commitLines(engine, 13, 51);
    rig.home.clock->advance(300s);
    title.maybeStartRunningTitle();
    EXPECT_FALSE(title.titleTask());
    commitLines(engine, 52, 52);
    title.maybeStartRunningTitle();
    ASSERT_TRUE(titleSettled(engine));
    EXPECT_EQ(engine.runningTitleText(), u"Launch plan");
    EXPECT_EQ(title.runningTitleLines(), 52);
    commitLines(engine, 53, 92);
    rig.home.clock->advance(299s);
    title.maybeStartRunningTitle();
    EXPECT_FALSE(title.titleTask());
    rig.home.clock->advance(1s);
    title.maybeStartRunningTitle();
    ASSERT_TRUE(titleSettled(engine));
    EXPECT_EQ(title.runningTitleLines(), 92);
    EXPECT_EQ(rig.asked(Ask::title), 3);

    // A calendar title stops the refreshes.
    commitLines(engine, 93, 140);
    rig.home.clock->advance(600s);
    title.setCalendarTitle([] { return std::optional(QStringLiteral("Weekly")); });
    title.maybeStartRunningTitle();
    EXPECT_FALSE(title.titleTask());
    EXPECT_EQ(rig.asked(Ask::title), 3);
    engine.session().setEventActive(false);
}

// Without a model the refresh says so and still waits its minute; a title that comes back
// after a new session began is logged and returned, not shown.
TEST(RunningTitle, AFailedTryWaitsAMinuteAndALateTitleIsNotShown) {
    {
        Rig rig;
        // No provider chosen, and no on-device model to stand in.
        rig.home.onDeviceModel->setState(OnDeviceModel::State::NotInstalled);
        Engine engine(rig.home.services());
        RunningTitle& title = engine.runningTitle();
        engine.session().setEventActive(true);
        commitLines(engine, 1, 12);
        title.maybeStartRunningTitle();
        ASSERT_TRUE(titleSettled(engine));
        const auto noModel = [&] {
            int count = 0;
            for (const QString& line :
                 rig.home.logLines("[title] not tried (running, 12 lines, ")) {
                count += line.endsWith("): no model");
            }
            return count;
        };
        EXPECT_EQ(noModel(), 1);
        rig.home.clock->advance(59s);
        title.maybeStartRunningTitle();
        EXPECT_FALSE(title.titleTask());
        rig.home.clock->advance(1s);
        title.maybeStartRunningTitle();
        ASSERT_TRUE(titleSettled(engine));
        EXPECT_EQ(noModel(), 2);
        EXPECT_FALSE(title.runningTitle());
        engine.session().setEventActive(false);
    }
    {
        Rig rig;
        Gate gate;
        rig.answerWith([&](Ask ask, const std::string&) {
            if (ask == Ask::title) {
                gate.pass();
                return Reply{.body = completion("Budget review")};
            }
            return Reply{.body = completion("[]")};
        });
        Engine engine(rig.services({{QStringLiteral("captionCorrection"), false}}));
        RunningTitle& title = engine.runningTitle();
        engine.session().setEventActive(true);
        commitLines(engine, 1, 12);
        std::optional<QString> returned;
        const MainTask asked = MainTask::start([&](std::shared_ptr<CancellationToken>) {
            return keep(title.updateRunningTitle(false), &returned);
        });
        ASSERT_TRUE(waitUntil([&] { return gate.waiting() == 1; }));
        rig.home.clock->advance(1s);
        engine.session().resetSession();
        gate.open();
        ASSERT_TRUE(waitUntil([&] { return !asked.running(); }));
        EXPECT_EQ(returned, QStringLiteral("Budget review"));
        EXPECT_FALSE(title.runningTitle());
        EXPECT_EQ(rig.home.logLines("[title] 13 chars in ").size(), 1);
        engine.session().setEventActive(false);
    }
}

// The title asked at the end of a session gives up after 25 s, and gives none when the
// controller is gone.
TEST(RunningTitle, TheEndOfSessionTitleIsBoundedAndNeedsItsController) {
    Rig rig;
    Gate gate;
    rig.answerWith([&](Ask ask, const std::string&) {
        if (ask == Ask::title) {
            gate.pass();
            return Reply{.body = completion("Budget review")};
        }
        return Reply{.body = completion("[]")};
    });
    auto engine =
        std::make_unique<Engine>(rig.services({{QStringLiteral("captionCorrection"), false}}));
    engine->session().setEventActive(true);
    commitLines(*engine, 1, 3);
    std::optional<std::optional<QString>> result;
    const MainTask end = MainTask::start([&](std::shared_ptr<CancellationToken>) {
        return keep(bounded(rig.home.clock, RunningTitle::kEndSeconds,
                            RunningTitle::endOfSessionRequest(&engine->runningTitle())),
                    &result);
    });
    ASSERT_TRUE(waitUntil([&] { return gate.waiting() == 1; }));
    rig.home.clock->advance(25s);
    ASSERT_TRUE(waitUntil([&] { return !end.running(); }));
    EXPECT_FALSE(result.has_value());
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return rig.home.logLines("[title] 13 chars in ").size() == 1; }));
    EXPECT_TRUE(rig.home.logLines("[title] 13 chars in ").front().contains("(at the end, 3 lines"));

    EXPECT_EQ(QCoro::waitFor(RunningTitle::endOfSessionRequest(nullptr)), std::nullopt);
    engine->session().setEventActive(false);
}

// The controller asks for the title itself: the ticks loop from the twelfth line on, the end
// form once twelve more lines came, and an early save of the running session before it writes.
TEST(RunningTitle, TheTicksTheEndFormAndAnEarlySaveAskForIt) {
    Rig rig;
    std::atomic<int> titles = 0;
    rig.answerWith([&](Ask ask, const std::string&) {
        if (ask != Ask::title) {
            return Reply{.body = completion("[]")};
        }
        const char* said[] = {"Budget review", "Budget and hiring", "Hiring plan"};
        return Reply{.body = completion(said[std::min(titles++, 2)])};
    });
    Engine engine(rig.services({{QStringLiteral("captionCorrection"), false}}));
    ASSERT_TRUE(engine.aiAvailable());
    ASSERT_TRUE(engine.asrEnabled());
    engine.session().setEventActive(true);
    commitLines(engine, 1, 12);
    engine.loops().startPeriodicTasks();
    ASSERT_TRUE(waitUntil([&] {
        rig.home.clock->advance(1s);
        return engine.runningTitleText() == u"Budget review";
    }));
    EXPECT_EQ(engine.runningTitle().runningTitleLines(), 12);
    engine.loops().stopPeriodicTasks();

    // Eleven lines since: the end form proposes the running title without asking.
    commitLines(engine, 13, 23);
    const auto proposed = [&] { return QCoro::waitFor(engine.prepareEnding()); };
    EXPECT_EQ(proposed(), QStringLiteral("Budget review"));
    EXPECT_EQ(rig.asked(Ask::title), 1);
    // Twelve since: a title over everything said, asked at once.
    commitLines(engine, 24, 24);
    EXPECT_EQ(proposed(), QStringLiteral("Budget and hiring"));
    EXPECT_EQ(rig.asked(Ask::title), 2);
    EXPECT_EQ(rig.home.logLines("[title] 17 chars in ").size(), 1);
    EXPECT_TRUE(
        rig.home.logLines("[title] 17 chars in ").front().contains("(at the end, 24 lines"));

    // Saving the running session early names its record with a title asked for it.
    ASSERT_TRUE(engine.knowledge().kb()->create_project("Weekly"));
    engine.services().settings->setValue("kbTargetProject", "Weekly");
    const auto written = QCoro::waitFor(engine.writeSessionRecord(QStringLiteral("text"), true));
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->endsWith(QStringLiteral(" Hiring plan.md"))) << written->toStdString();
    EXPECT_EQ(engine.runningTitleText(), u"Hiring plan");
    engine.session().setEventActive(false);
}

// A new session starts from nothing: no running title, no line waiting for its translation,
// and what was still being translated lands nowhere.
TEST(RunningTitle, ANewSessionClearsTheTitleAndTheTranslationQueue) {
    Rig rig;
    Gate gate;
    rig.answerWith([&](Ask ask, const std::string& caption) {
        if (ask == Ask::title) {
            return Reply{.body = completion("Budget review")};
        }
        if (ask == Ask::translation) {
            gate.pass();
            return Reply{.body = completion("<translation>译文 " + caption + "</translation>")};
        }
        return Reply{.body = completion("[]")};
    });
    Engine engine(rig.services({{QStringLiteral("translateEnabled"), true},
                                {QStringLiteral("translationBackend"), QStringLiteral("gpt")},
                                {QStringLiteral("language"), QStringLiteral("en-US")},
                                {QStringLiteral("captionCorrection"), false}}));
    engine.session().setEventActive(true);
    commitLines(engine, 1, 12);
    engine.runningTitle().maybeStartRunningTitle();
    ASSERT_TRUE(titleSettled(engine));
    ASSERT_EQ(engine.runningTitleText(), u"Budget review");
    ASSERT_TRUE(waitUntil([&] { return gate.waiting() == 3; }));
    ASSERT_EQ(engine.translateBacklog(), 9);

    rig.home.clock->advance(1s);
    engine.session().resetSession();
    EXPECT_FALSE(engine.runningTitle().runningTitle());
    EXPECT_EQ(engine.runningTitle().runningTitleLines(), 0);
    EXPECT_EQ(engine.translateBacklog(), 0);
    EXPECT_TRUE(engine.translationQueue().queue().empty());
    // The next session's first title is due at its twelfth line, without a minute's wait.
    commitLines(engine, 1, 12);
    gate.open();
    ASSERT_TRUE(waitUntil([&] {
        return engine.translationQueue().translateWorkers() == 0 &&
               engine.translationQueue().queue().empty();
    }));
    // The new session's lines were all translated once the old session's requests ended.
    const CaptionModel& captions = engine.captions().captions();
    EXPECT_EQ(captions.archive.size(), 12u);
    EXPECT_EQ(captions.translations.size(), 12u);
    EXPECT_EQ(rig.asked(Ask::translation), 3 + 12);
    engine.runningTitle().maybeStartRunningTitle();
    ASSERT_TRUE(titleSettled(engine));
    EXPECT_EQ(engine.runningTitleText(), u"Budget review");
    EXPECT_EQ(rig.asked(Ask::title), 2);
    engine.session().setEventActive(false);
}
} // namespace
} // namespace corvela
