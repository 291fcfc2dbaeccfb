/*
 * Checks how HotKeys turns three global shortcuts into actions, first over a scripted fake of the
 * desktop and then over real key grabs on a private X server. In both, install asks for the keys,
 * a press comes back as a HotKeyAction through onAction, and uninstall stops that until the next
 * install. The fake's fields set up a key already taken or a total failure and record what was
 * asked. The log is shared between tests, so most log checks compare a count taken before the step
 * with one taken after.
 */
#include "shell/HotKeys.h"

#include "platform/shortcuts/FakeGlobalShortcuts.h"
#include "platform/shortcuts/X11KeyGrabs.h"
#include "settings/AppLog.h"

#include "TestHome.h"
#include "WaitUntil.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace corvela {
namespace {

// Flushes first, so that lines still waiting to be written are counted too. It counts occurrences
// in the whole logged text, including those of earlier tests.
int logCount(const QString& line) {
    flushLogFile();
    return static_cast<int>(test::loggedText().count(line));
}

// The keys as the desktop holds them, through its fake.
class HotKeysOfTheDesktop : public ::testing::Test {
protected:
    // The raw pointer is taken before the move, because hotKeys owns the fake from then on. It is
    // valid only as long as hotKeys lives.
    HotKeysOfTheDesktop() {
        auto made = std::make_unique<FakeGlobalShortcuts>();
        desktop = made.get();
        hotKeys = std::make_unique<HotKeys>(std::move(made));
        hotKeys->onAction = [this](HotKeyAction action) { actions.push_back(action); };
    }
    FakeGlobalShortcuts* desktop;
    std::unique_ptr<HotKeys> hotKeys;
    std::vector<HotKeyAction> actions;
};

TEST_F(HotKeysOfTheDesktop, AllThreeAreAskedOnceAndEachPressIsItsAction) {
    const int before = logCount("[hotkeys] registered 3 shortcuts");
    hotKeys->install();
    ASSERT_TRUE(hotKeys->installed());
    EXPECT_EQ(hotKeys->registered(), 3);
    ASSERT_EQ(desktop->asked.size(), 3u);
    const std::pair<const char*, char> expected[] = {
        {"start-stop", 's'}, {"pause-resume", 'p'}, {"overlay", 'o'}};
    // The order counts as well: the keys are compared by position.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(desktop->asked[i].id, expected[i].first);
        EXPECT_EQ(desktop->asked[i].letter, expected[i].second);
        EXPECT_FALSE(desktop->asked[i].description.isEmpty());
    }
    hotKeys->install();
    EXPECT_EQ(desktop->binds, 1) << "a second install asks nothing more";
    EXPECT_EQ(logCount("[hotkeys] registered 3 shortcuts"), before + 1);

    // Three presses give two actions, since an id that was never asked for is dropped.
    desktop->press("overlay");
    desktop->press("start-stop");
    desktop->press("not ours");
    EXPECT_EQ(actions, (std::vector<HotKeyAction>{HotKeyAction::overlay, HotKeyAction::startStop}));

    // Uninstalled, presses do nothing; installed again, the keys are asked again.
    hotKeys->uninstall();
    desktop->press("overlay");
    EXPECT_EQ(actions.size(), 2u);
    hotKeys->install();
    EXPECT_EQ(desktop->binds, 2);
    desktop->press("pause-resume");
    EXPECT_EQ(actions.back(), HotKeyAction::pauseResume);

    hotKeys->onAction = nullptr;
    desktop->press("overlay"); // answered and ignored
    // Still the three from before: overlay, start-stop and pause-resume.
    EXPECT_EQ(actions.size(), 3u);
}

TEST_F(HotKeysOfTheDesktop, AKeyAnotherProgramHoldsIsLeftOutAndNamedOnce) {
    desktop->taken = {"pause-resume"};
    const QString leftOut = "[hotkeys] taken by another program, left out: Ctrl+Alt+Super+P";
    const int before = logCount(leftOut);
    hotKeys->install();
    EXPECT_TRUE(hotKeys->installed()) << "the program runs on without it";
    EXPECT_EQ(hotKeys->registered(), 2);
    hotKeys->uninstall();
    hotKeys->install();
    // Two installs met the taken key, yet its line is logged once, while the line with the number
    // registered comes each time.
    EXPECT_EQ(logCount(leftOut), before + 1);
    EXPECT_GE(logCount("[hotkeys] registered 2 shortcuts"), 2);
    desktop->press("start-stop");
    desktop->press("pause-resume");
    desktop->press("overlay");
    EXPECT_EQ(actions, (std::vector<HotKeyAction>{HotKeyAction::startStop, HotKeyAction::overlay}));
}

TEST_F(HotKeysOfTheDesktop, WhenNoKeyCanBeHadItSaysWhyOnceAndALaterInstallTriesAgain) {
    desktop->failure = "no X11 display";
    const QString off = "[hotkeys] no X11 display: the global shortcuts are off";
    const int before = logCount(off);
    hotKeys->install();
    // A failed install does not count as installed, so this one asks the desktop again and binds
    // reaches 2. After a successful install it would have stayed at 1.
    hotKeys->install();
    EXPECT_FALSE(hotKeys->installed());
    EXPECT_EQ(desktop->binds, 2);
    EXPECT_EQ(logCount(off), before + 1);
    desktop->failure.reset();
    hotKeys->install();
    EXPECT_TRUE(hotKeys->installed());
    EXPECT_EQ(hotKeys->registered(), 3);
}

// A private X server, and xdotool typing into it as a user would.
class UnderXvfb : public ::testing::Test {
protected:
    // One server serves the whole suite. If it cannot be found or does not report within 20
    // seconds, display_ stays empty and SetUp skips each test.
    static void SetUpTestSuite() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
            return;
        }
        server_ = new QProcess;
        server_->start(QStringLiteral("Xvfb"),
                       // No reset when the last client goes: the next test connects at once.
                       {QStringLiteral("-displayfd"), QStringLiteral("1"),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                        QStringLiteral("-noreset")});
        // With -displayfd 1 the server writes its display number to standard output once it is
        // ready for clients, so the line is both signal and address: "99" becomes ":99".
        if (QTest::qWaitFor([] { return server_->canReadLine(); }, 20'000)) {
            display_ = QStringLiteral(":") + QString::fromLatin1(server_->readLine()).trimmed();
        }
    }
    static void TearDownTestSuite() {
        if (server_) {
            server_->kill();
            server_->waitForFinished();
            delete server_;
            server_ = nullptr;
        }
    }
    void SetUp() override {
        if (display_.isEmpty()) {
            GTEST_SKIP() << "Xvfb is not installed";
        }
    }

    // xdotool's exit code for `arguments` on the private server.
    static int xdotool(const QStringList& arguments) {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Replaces the user's own display in the copied environment, so the keys are typed into
        // the private server and not into the desktop the tests run on.
        environment.insert(QStringLiteral("DISPLAY"), display_);
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xdotool"), arguments);
        if (!tool.waitForFinished(30'000)) {
            tool.kill();
            tool.waitForFinished();
            // Also the answer when the tool could not be started or crashed, so a caller's
            // comparison with 0 fails in those cases too.
            return -1;
        }
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }

    static inline QProcess* server_ = nullptr;
    static inline QString display_;
};

TEST_F(UnderXvfb, KeysHeldByAnotherProgramAreLeftOutUntilItLetsGo) {
    HotKeys other(std::make_unique<X11KeyGrabs>(display_));
    other.install();
    EXPECT_EQ(other.registered(), 3);

    HotKeys hotKeys(std::make_unique<X11KeyGrabs>(display_));
    hotKeys.install();
    EXPECT_TRUE(hotKeys.installed()) << "the program runs on without them";
    EXPECT_EQ(hotKeys.registered(), 0);

    other.uninstall();
    // Needed before the second install: hotKeys counts as installed even with no key registered,
    // and an install in that state asks for nothing.
    hotKeys.uninstall();
    hotKeys.install();
    EXPECT_EQ(hotKeys.registered(), 3);
}

TEST_F(UnderXvfb, AKeyTypedWithXdotoolReachesItsActionOnceWhateverTheLocks) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        GTEST_SKIP() << "xdotool is not installed";
    }
    HotKeys hotKeys(std::make_unique<X11KeyGrabs>(display_));
    std::vector<HotKeyAction> actions;
    hotKeys.onAction = [&](HotKeyAction action) { actions.push_back(action); };
    hotKeys.install();
    ASSERT_EQ(hotKeys.registered(), 3);

    ASSERT_EQ(xdotool({"key", "ctrl+alt+super+s"}), 0);
    // The press comes from another process by way of the X server, so it has to be waited for.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return actions.size() == 1; }));
    EXPECT_EQ(actions[0], HotKeyAction::startStop);

    // Without Super it is not ours; with Num Lock on it still is.
    ASSERT_EQ(xdotool({"key", "ctrl+alt+o"}), 0);
    ASSERT_EQ(xdotool({"key", "Num_Lock", "ctrl+alt+super+p", "Num_Lock"}), 0);
    // Had the press without Super been taken, overlay would stand second here instead of
    // pauseResume.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return actions.size() == 2; }));
    EXPECT_EQ(actions[1], HotKeyAction::pauseResume);

    // Uninstalled, a press is not taken.
    hotKeys.uninstall();
    ASSERT_EQ(xdotool({"key", "ctrl+alt+super+s"}), 0);
    hotKeys.install();
    ASSERT_EQ(xdotool({"key", "ctrl+alt+super+o"}), 0);
    // The overlay press is typed last and marks the end. A start-stop press taken while
    // uninstalled would show up before it, and comparing the whole list would catch that.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return actions.size() >= 3; }));
    EXPECT_EQ(actions,
              (std::vector<HotKeyAction>{HotKeyAction::startStop, HotKeyAction::pauseResume,
                                         HotKeyAction::overlay}));
}

TEST(HotKeysWithoutDisplay, X11GrabsWithoutAServerFailAndSaySo) {
    X11KeyGrabs grabs(QStringLiteral(":4093"));
    std::optional<GlobalShortcuts::Bound> answer;
    grabs.bind({{"start-stop", "Start", 's'}}, nullptr,
               [&](const GlobalShortcuts::Bound& bound) { answer = bound; });
    // Checked without waiting: the failure has to be reported before bind returns.
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->failure, "no X11 display");
    EXPECT_TRUE(answer->ids.isEmpty());
}

} // namespace
} // namespace corvela
