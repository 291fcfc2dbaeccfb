#include "workspace/screens/WorkspaceDock.h"

#include "session/Engine.h"
#include "settings/Settings.h"

#include "TempHome.h"
#include "WaitUntil.h"

#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using pelnor::test::waitUntil;

const QRectF kPanel(270, 20, 900, 160);
const QRectF kScreen(0, 0, 1440, 900);

// The dock on the whole controller of a temporary home, beside an overlay near the top of a
// 1440 by 900 screen.
class WorkspaceDockTest : public ::testing::Test {
protected:
    WorkspaceDockTest() {
        dock.setEngine(&engine);
        dock.setPanelFrame(kPanel);
        dock.setScreenFrame(kScreen);
    }
    Settings& settings() { return *engine.services().settings; }

    test::TempHome home;
    Engine engine{home.services()};
    WorkspaceDock dock;
};

TEST_F(WorkspaceDockTest, AnAttachedDockFollowsTheOverlayAndKeepsItsSizes) {
    settings().setValue("dockMode", QStringLiteral("middle"));
    EXPECT_EQ(dock.mode(), u"bottom");
    EXPECT_FALSE(dock.made());
    dock.setPanelFrame(kPanel.translated(10, 0));
    EXPECT_FALSE(dock.made()) << "made on its first show, not before";

    QSignalSpy frames(&dock, &WorkspaceDock::frameChanged);
    dock.show();
    EXPECT_TRUE(dock.made());
    EXPECT_TRUE(dock.shown());
    EXPECT_TRUE(dock.attached());
    EXPECT_EQ(dock.frame(), QRectF(280, 186, 900, 360));
    EXPECT_GE(frames.count(), 1);

    dock.setPanelFrame({100, 300, 800, 160});
    EXPECT_EQ(dock.frame(), QRectF(100, 466, 800, 360)) << "the dock moves with the overlay";

    // The user makes the dock lower and narrower by 1 point: only the height is kept.
    QSignalSpy panelAsked(&dock, &WorkspaceDock::panelFrameRequested);
    dock.resized({100, 466, 799, 300});
    EXPECT_EQ(settings().number("dockHeight"), 300);
    EXPECT_EQ(panelAsked.count(), 0);
    EXPECT_EQ(dock.frame(), QRectF(100, 466, 800, 300)) << "placed again as wide as the overlay";
    // Wider by 40 to the left: the overlay takes the dock's x and width.
    dock.resized({60, 466, 840, 300});
    ASSERT_EQ(panelAsked.count(), 1);
    EXPECT_EQ(panelAsked.at(0).at(0).toRectF(), QRectF(60, 300, 840, 160));
    EXPECT_EQ(dock.panelFrame(), QRectF(60, 300, 840, 160));
    EXPECT_EQ(dock.frame(), QRectF(60, 466, 840, 300));

    dock.setMode(QStringLiteral("right"));
    EXPECT_EQ(settings().string("dockMode"), u"right");
    EXPECT_EQ(dock.frame(), QRectF(906, 300, 380, 160));
    dock.resized({906, 300, 420, 160});
    EXPECT_EQ(settings().number("dockWidth"), 420);
    dock.setMode(QStringLiteral("left"));
    EXPECT_EQ(dock.frame(), QRectF(-366, 300, 420, 160)) << "the stored width, off the screen";

    // A size the user never set, or one not greater than 0, counts as the default.
    settings().setValue("dockWidth", 0.0);
    dock.setPanelFrame(kPanel);
    EXPECT_EQ(dock.frame(), QRectF(-116, 20, 380, 160));
}

TEST_F(WorkspaceDockTest, ADetachedDockStaysWhereItIsUntilDroppedNearAnEdge) {
    dock.show();
    QSignalSpy modes(&dock, &WorkspaceDock::modeChanged);
    dock.setMode(QStringLiteral("free"));
    EXPECT_EQ(modes.count(), 1);
    EXPECT_EQ(settings().string("dockMode"), u"free");
    EXPECT_FALSE(dock.attached());
    EXPECT_EQ(dock.frame(), QRectF(270, 210, 900, 360)) << "24 points further down";
    dock.setPanelFrame(kPanel.translated(0, 100));
    EXPECT_EQ(dock.frame(), QRectF(270, 210, 900, 360)) << "the overlay moves alone";

    // Detached from the menu, with no button held, it stays detached.
    QTest::qWait(2 * WorkspaceDock::kSnapDelayMs);
    EXPECT_EQ(dock.mode(), u"free");

    // Carried off and resized: both sizes are kept.
    dock.moved({500, 700, 900, 360});
    dock.resized({500, 700, 600, 250});
    EXPECT_EQ(settings().number("dockWidth"), 600);
    EXPECT_EQ(settings().number("dockHeight"), 250);

    // Dropped with its right edge 31 points left of the overlay and overlapping it by 41.
    dock.moved({-361, 239, 600, 250});
    ASSERT_TRUE(waitUntil([&] { return dock.mode() == u"left"; }));
    EXPECT_TRUE(dock.attached());
    EXPECT_EQ(dock.frame(), QRectF(-336, 120, 600, 160));
}

TEST_F(WorkspaceDockTest, TheSnapWaitsUntilTheMouseButtonIsLetGo) {
    QWindow window;
    window.resize(100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settings().setValue("dockMode", QStringLiteral("free"));
    dock.show();
    EXPECT_EQ(dock.frame(), QRectF(270, 210, 900, 360)) << "first shown 30 points under";

    QTest::mousePress(&window, Qt::LeftButton, {}, {50, 50});
    dock.moved({290, 200, 900, 360});
    QTest::qWait(3 * WorkspaceDock::kSnapDelayMs);
    EXPECT_EQ(dock.mode(), u"free") << "still held";
    QTest::mouseRelease(&window, Qt::LeftButton, {}, {50, 50});
    ASSERT_TRUE(waitUntil([&] { return dock.mode() == u"bottom"; }));
    EXPECT_EQ(dock.frame(), QRectF(270, 186, 900, 360));
}

TEST_F(WorkspaceDockTest, TogglingCollapsingAndPoppingOut) {
    QSignalSpy shown(&dock, &WorkspaceDock::shownChanged);
    dock.collapse();
    EXPECT_EQ(shown.count(), 0) << "no dock yet";

    dock.toggle(1);
    EXPECT_TRUE(dock.shown());
    EXPECT_EQ(engine.session().workspaceTab(), 1);
    dock.toggle(0);
    EXPECT_TRUE(dock.shown()) << "another tab: switched, still open";
    EXPECT_EQ(engine.session().workspaceTab(), 0);
    dock.toggle(0);
    EXPECT_FALSE(dock.shown()) << "the tab it shows: collapsed";
    EXPECT_TRUE(dock.made());

    dock.show();
    QSignalSpy popped(&dock, &WorkspaceDock::popOutRequested);
    dock.popOut();
    EXPECT_FALSE(dock.shown());
    EXPECT_EQ(popped.count(), 1);

    // A collapsed dock is not placed; shown again, it is placed beside the overlay as it is.
    dock.setPanelFrame({0, 0, 500, 100});
    dock.show();
    EXPECT_EQ(dock.frame(), QRectF(0, 106, 500, 360));
}

TEST_F(WorkspaceDockTest, TheBackgroundFollowsItsSetting) {
    EXPECT_DOUBLE_EQ(dock.backgroundOpacity(), 0.85);
    QSignalSpy changed(&dock, &WorkspaceDock::backgroundOpacityChanged);
    settings().setValue("dockOpacity", 0.6);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_DOUBLE_EQ(dock.backgroundOpacity(), 0.6);
}

} // namespace
} // namespace corvela
