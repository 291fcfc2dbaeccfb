/*
 * Runs a real Engine whose precise recognizers sit on recording cores, and checks in which order
 * the hold flag, the start and the stop arrive there. The factory keeps a pointer to each core it
 * hands out; a test takes the newest, marks its model ready and moves the test clock until the
 * engine has installed the recognizer. The journal is then compared as one exact sequence, so a
 * missing, repeated or reordered call fails the test.
 */
#include "session/Engine.h"

#include "recognition/ModelStore.h"
#include "recognition/PreciseTranscriber.h"
#include "session/RecognizerFactory.h"
#include "settings/Settings.h"

#include "ScriptedTranscriber.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

using pelnor::test::waitUntil;

namespace corvela {
namespace {

using namespace std::chrono_literals;
using test::TempHome;

// The core's local recognizer at the edge: notes the calls that matter for the hold, in
// order, and reports the model ready once the test says so.
class HoldJournal final : public LocalAsrPort {
public:
    pelnor::CoreResult<void> start() override {
        note("start");
        return {};
    }
    void push(std::vector<float>) override {}
    void stop() override { note("stop"); }
    pelnor::CoreResult<std::string> transcribeNow(std::vector<float>) override {
        return std::string();
    }
    std::vector<pelnor::AsrEvent> poll() override {
        // The exchange hands the ready event out once: the poll that finds true puts false back,
        // so later polls return no events until the test sets the flag again.
        if (ready.exchange(false)) {
            return {pelnor::AsrEvent::Ready{}};
        }
        return {};
    }
    void setHeld(bool held) override { note(held ? "held" : "released"); }
    void setContext(std::string) override {}

    std::vector<std::string> calls() const {
        // Returns a copy made under the lock, so a test can compare it while the recognizer goes
        // on adding calls.
        std::lock_guard guard(mutex_);
        return calls_;
    }

    std::atomic<bool> ready = false;

private:
    void note(std::string call) {
        std::lock_guard guard(mutex_);
        calls_.push_back(std::move(call));
    }

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

// Real precise recognizers over journaled cores; the other recognizers play nothing.
class JournaledRecognizers final : public RecognizerFactory {
public:
    explicit JournaledRecognizers(std::shared_ptr<pelnor::Clock> clock)
        : clock_(std::move(clock)) {}

    std::shared_ptr<Transcriber> speechAnalyzer() override {
        return std::make_shared<test::ScriptedTranscriber>();
    }
    bool speechAnalyzerSupports(const QString&) override { return true; }
    bool speechAnalyzerInstalled(const QString&) override { return true; }
    std::shared_ptr<Transcriber> classic() override {
        return std::make_shared<test::ScriptedTranscriber>();
    }
    std::shared_ptr<Transcriber> precise(pelnor::LocalAsrConfig) override {
        // The core is stored before it is wrapped, so cores.back() belongs to the recognizer made
        // last.
        cores.push_back(std::make_shared<HoldJournal>());
        return std::make_shared<PreciseTranscriber>(cores.back(), clock_, 1h);
    }

    std::vector<std::shared_ptr<HoldJournal>> cores;

private:
    std::shared_ptr<pelnor::Clock> clock_;
};

class RecognizerHold : public ::testing::Test {
protected:
    void SetUp() override {
        home.device.preciseAllowed = true;
        const auto model = ModelStore::preciseModel(QStringLiteral("0.6B"));
        // The files are created empty, since the journaled core never reads them. The folder is
        // made first because QFile does not create missing folders, and a failed open ends SetUp,
        // so the test body does not run.
        for (const QString& name : {model.model, model.mmproj}) {
            const QString file = ModelStore::modelFolder(QStringLiteral("0.6B")) + u'/' + name;
            QDir().mkpath(QFileInfo(file).absolutePath());
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        }
    }
    // The stopped recognizers' polling loops take their last turn.
    void TearDown() override { home.runOutSleeps(); }

    Services services() {
        Services made = home.services();
        made.recognizers = recognizers;
        made.settings->setValue("engine", QStringLiteral("qwen"));
        return made;
    }

    // Lets the model of the newest precise recognizer load and waits until it is installed.
    bool loadAndInstall(RecognizerControl& control) {
        // Needs a precise recognizer to have been made already: back() on an empty vector is
        // undefined.
        const auto core = recognizers->cores.back();
        core->ready = true;
        return waitUntil([&] {
            // The polling loop sleeps on the test's clock, so each check lets one interval pass.
            // Waiting for the start task as well means the journal is read after the start has
            // finished its work.
            home.clock->advance(PreciseTranscriber::kPollInterval);
            return control.box().current() != nullptr && !control.lastStart().running();
        });
    }

    TempHome home;
    // Initialized from home.clock, so it has to stay declared after home.
    std::shared_ptr<JournaledRecognizers> recognizers =
        std::make_shared<JournaledRecognizers>(home.clock);
};

TEST_F(RecognizerHold, TheFlagReachesThePreciseRecognizerWhenMadeAndAgainWhenInstalled) {
    struct Case {
        const char* name;
        bool heldBefore;
        bool heldWhileLoading;
        std::vector<std::string> calls;
    };
    // The first entry follows heldBefore and the last follows heldWhileLoading.
    // HeldWhileTheModelLoads goes from false to true, which gives released, start, held.
    const std::vector<Case> cases{
        {"HeldThroughout", true, true, {"held", "start", "held"}},
        {"NeverHeld", false, false, {"released", "start", "released"}},
        {"HeldWhileTheModelLoads", false, true, {"released", "start", "held"}},
        // A hold ended during the load must not leave the recognizer holding its utterances.
        {"ReleasedWhileTheModelLoads", true, false, {"held", "start", "released"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine(services());
        RecognizerControl& control = engine.recognizer();
        engine.setRecognizerHeld(c.heldBefore);
        control.startRecognizerLater();
        ASSERT_FALSE(recognizers->cores.empty());
        const auto core = recognizers->cores.back();
        engine.setRecognizerHeld(c.heldWhileLoading);
        // Nothing is installed yet, so nothing but the construction reached the core.
        EXPECT_EQ(core->calls(), std::vector<std::string>(c.calls.begin(), c.calls.end() - 1));

        ASSERT_TRUE(loadAndInstall(control));
        EXPECT_EQ(core->calls(), c.calls);
        EXPECT_EQ(engine.embedding().recognizerHeld(), c.heldWhileLoading);
        // Stopped after the comparison, so the expected lists carry no stop.
        QCoro::waitFor(control.stopRecognizer());
    }
}

TEST_F(RecognizerHold, AHoldWhileThePreciseRecognizerRunsReachesItUntilItStops) {
    Engine engine(services());
    RecognizerControl& control = engine.recognizer();
    control.startRecognizerLater();
    ASSERT_TRUE(loadAndInstall(control));
    const auto core = recognizers->cores.back();

    // The two calls follow each other without a wait, and both are expected in the journal: the
    // changes are passed on one by one, not merged into the last value.
    engine.setRecognizerHeld(true);
    engine.setRecognizerHeld(false);
    QCoro::waitFor(control.stopRecognizer());
    // Once it is out of the box, a hold no longer reaches it.
    engine.setRecognizerHeld(true);
    // The first three entries come from making and installing the recognizer without a hold, the
    // next two from the switch on and off, then the stop. The final hold adds nothing.
    EXPECT_EQ(core->calls(), (std::vector<std::string>{"released", "start", "released", "held",
                                                       "released", "stop"}));
}

} // namespace
} // namespace corvela
