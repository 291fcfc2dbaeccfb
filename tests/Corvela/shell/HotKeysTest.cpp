#include "shell/HotKeys.h"

#include "settings/AppLog.h"

#include "TestHome.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

namespace corvela {
namespace {

// A private X server for the grabs, and two clients of it: this program and "another
// program". The test programs have no tool that types into it, so presses are handed to
// the event filter as the X server delivers them.
class UnderXvfb : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
            return;
        }
        server_ = new QProcess;
        server_->start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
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
        ours = xcb_connect(display_.toLatin1().constData(), nullptr);
        theirs = xcb_connect(display_.toLatin1().constData(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(ours));
        ASSERT_FALSE(xcb_connection_has_error(theirs));
    }
    void TearDown() override {
        if (ours) {
            xcb_disconnect(ours);
        }
        if (theirs) {
            xcb_disconnect(theirs);
        }
    }

    static xcb_key_press_event_t press(std::uint8_t keycode, std::uint16_t state) {
        xcb_key_press_event_t event{};
        event.response_type = XCB_KEY_PRESS;
        event.detail = keycode;
        event.state = state;
        return event;
    }

    static inline QProcess* server_ = nullptr;
    static inline QString display_;
    xcb_connection_t* ours = nullptr;
    xcb_connection_t* theirs = nullptr;
};

constexpr std::uint16_t kAll = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

TEST_F(UnderXvfb, KeysHeldByAnotherProgramAreLeftOutAndReportedOnce) {
    HotKeys other(theirs);
    other.install();
    EXPECT_EQ(other.registered(), 3);
    other.install();
    EXPECT_EQ(other.registered(), 3) << "a second install grabs nothing more";

    HotKeys hotKeys(ours);
    hotKeys.install();
    EXPECT_TRUE(hotKeys.installed()) << "the program runs on without them";
    EXPECT_EQ(hotKeys.registered(), 0);
    hotKeys.uninstall();
    hotKeys.install();
    flushLogFile();
    const QString log = test::loggedText();
    EXPECT_EQ(log.count("[hotkeys] taken by another program, left out: Ctrl+Alt+Super+S, "
                        "Ctrl+Alt+Super+P, Ctrl+Alt+Super+O"),
              1);
    EXPECT_TRUE(log.contains("[hotkeys] registered 0 shortcuts"));

    // Once the other program lets go they can be had.
    other.uninstall();
    hotKeys.uninstall();
    hotKeys.install();
    EXPECT_EQ(hotKeys.registered(), 3);
}

TEST_F(UnderXvfb, APressOfAGrabbedKeyReachesTheActionAfterTheEvent) {
    HotKeys hotKeys(ours);
    std::vector<HotKeyAction> actions;
    hotKeys.onAction = [&](HotKeyAction action) { actions.push_back(action); };
    hotKeys.install();
    ASSERT_EQ(hotKeys.registered(), 3);
    const std::uint8_t s = HotKeys::keycodeOf(ours, 's');
    const std::uint8_t o = HotKeys::keycodeOf(ours, 'o');
    ASSERT_NE(s, 0);

    auto event = press(s, kAll | XCB_MOD_MASK_2); // Num Lock on
    EXPECT_TRUE(hotKeys.nativeEventFilter("xcb_generic_event_t", &event, nullptr));
    EXPECT_TRUE(actions.empty()) << "the action runs after the event, not inside it";
    auto withoutSuper = press(o, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    EXPECT_FALSE(hotKeys.nativeEventFilter("xcb_generic_event_t", &withoutSuper, nullptr));
    auto overlay = press(o, kAll);
    EXPECT_TRUE(hotKeys.nativeEventFilter("xcb_generic_event_t", &overlay, nullptr));
    ASSERT_TRUE(QTest::qWaitFor([&] { return actions.size() == 2; }, 10'000));
    EXPECT_EQ(actions, (std::vector<HotKeyAction>{HotKeyAction::startStop, HotKeyAction::overlay}));

    // Uninstalled, presses are not taken.
    hotKeys.uninstall();
    EXPECT_FALSE(hotKeys.nativeEventFilter("xcb_generic_event_t", &event, nullptr));
}

TEST(HotKeysWithoutDisplay, AreOffAndSaySoOnce) {
    HotKeys hotKeys(nullptr);
    hotKeys.install();
    hotKeys.install();
    EXPECT_FALSE(hotKeys.installed());
    flushLogFile();
    EXPECT_EQ(test::loggedText().count("[hotkeys] no X11 display: the global shortcuts are off"),
              1);
}

} // namespace
} // namespace corvela
