/*
 * Checks the caption panel with its real QML windows: its frame, its window level, its dock and
 * the dragging of both. Each test makes a panel on the fixture's engine, finds windows and items
 * by object name and moves them by calls or simulated mouse events. The settings carry state
 * between panels: the frame is kept under one key as "x y width height", so a test can store it
 * before making a panel to fix its place. Window moves and saves are polled for, as they may
 * arrive after the call that causes them.
 */
#include "captions/screens/CaptionPanel.h"

#include "captions/screens/OverlayPlacement.h"
#include "session/Engine.h"
#include "settings/Settings.h"
#include "workspace/screens/DockGeometry.h"
#include "workspace/screens/WorkspaceDock.h"

#include "TempHome.h"
#include "WaitUntil.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using pelnor::test::waitUntil;

// The caption panel on the whole controller of a temporary home, offscreen.
class CaptionPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine is a member and already built by now, so the language is stored first and
        // then applied to it.
        settings().setValue("defaultLanguage", QStringLiteral("en"));
        engine.applyAiSettings();
    }
    Settings& settings() { return *engine.services().settings; }
    std::unique_ptr<CaptionPanel> make() {
        auto panel = std::make_unique<CaptionPanel>(engine, qml);
        // ASSERT cannot be used in a function that returns a value, so a missing window is only
        // reported here and the tests assert it again before using it.
        EXPECT_TRUE(panel->window()) << "the panel's window is made";
        return panel;
    }
    bool onTopFlag(QWindow* window) const {
        return window->flags().testFlag(Qt::WindowStaysOnTopHint);
    }

    test::TempHome home;
    Engine engine{home.services()};
    // The panels are locals of the tests, so they are destroyed before this QML engine and the
    // controller they were made with.
    QQmlEngine qml;
};

TEST_F(CaptionPanelTest, StartsAsAFramelessToolWindowAtTheTopCentreAndKeepsItsFrame) {
    {
        auto panel = make();
        QQuickWindow* window = panel->window();
        ASSERT_TRUE(window);
        EXPECT_FALSE(window->isVisible()) << "made hidden";
        // Qt::Tool consists of several bits that other window types share, so the flags are masked
        // and compared as a whole.
        EXPECT_EQ(window->flags() & (Qt::Tool | Qt::FramelessWindowHint),
                  Qt::Tool | Qt::FramelessWindowHint);
        EXPECT_TRUE(onTopFlag(window)) << "on top at creation";
        EXPECT_EQ(window->color().alpha(), 0) << "translucent";
        EXPECT_EQ(window->minimumSize(), QSize(320, 90));
        const QRect expected =
            OverlayPlacement::initialFrame(QGuiApplication::primaryScreen()->availableGeometry());
        EXPECT_EQ(window->geometry(), expected);
        // A panel that was never moved thus leaves nothing behind, and the next one computes its
        // place from the screen again.
        EXPECT_FALSE(settings().isStored(QString::fromLatin1(CaptionPanel::kFrameKey)))
            << "the computed frame is not saved";

        panel->show();
        window->setGeometry(40, 60, 500, 120);
        EXPECT_TRUE(waitUntil([&] {
            return settings().string(QString::fromLatin1(CaptionPanel::kFrameKey)) ==
                   u"40 60 500 120";
        })) << settings().string(QString::fromLatin1(CaptionPanel::kFrameKey)).toStdString();
    }
    // The first panel is destroyed at the end of its scope, so this one can know the frame only
    // from the settings.
    auto again = make();
    ASSERT_TRUE(again->window());
    EXPECT_EQ(again->window()->geometry(), QRect(40, 60, 500, 120)) << "the saved frame wins";
}

TEST_F(CaptionPanelTest, ItsWindowIsPreparedWithItsEngineBeforeItsBindingsAreEvaluated) {
    // A colour no palette of the program holds, set where the panel's own palette is.
    const QColor marker(0x12, 0x34, 0x56);
    bool hadEngine = false;
    // Starts on the failing value, as hadEngine does, so a callback that never runs fails both
    // checks. A card that is not found counts as bound for the same reason.
    bool bound = true;
    CaptionPanel panel(engine, qml, [&](QObject& window) {
        hadEngine = window.property("engine").value<Engine*>() == &engine;
        const auto* card = window.findChild<QQuickItem*>(QStringLiteral("caption-overlay"));
        // The card's engine is bound to the window's.
        bound = !card || card->property("engine").value<Engine*>() != nullptr;
        // Set on the window before any binding has run, so the card's first evaluation already
        // finds the marker colour.
        window.property("palette").value<QObject*>()->setProperty("window", marker);
    });
    ASSERT_TRUE(panel.window());
    EXPECT_TRUE(hadEngine) << "the initial properties come first";
    EXPECT_FALSE(bound) << "prepared before the bindings are first evaluated";
    // Looked up again after construction, when the bindings have run: the colour read from the
    // card must be the one set on the window.
    auto* card = panel.window()->findChild<QQuickItem*>(QStringLiteral("caption-overlay"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->property("palette").value<QObject*>()->property("window").value<QColor>(),
              marker)
        << "the card draws in the prepared palette";
}

TEST_F(CaptionPanelTest, StaysOnTopOnlyWhileInactiveAndPinned) {
    auto panel = make();
    QQuickWindow* window = panel->window();
    ASSERT_TRUE(window);
    panel->show();
    panel->toggleDock(0);
    auto* dockWindow = window->findChild<QQuickWindow*>(QStringLiteral("caption-dock"));
    ASSERT_TRUE(dockWindow);
    // The dock was opened after the panel got its level, so it has to take the flag over when it
    // is made.
    EXPECT_TRUE(onTopFlag(dockWindow)) << "a dock made later takes the panel's level";

    struct Case {
        bool appInactive;
        bool pinned;
        bool onTop;
    };
    // Staying on top needs both conditions: of the four combinations only inactive and pinned sets
    // the flag.
    for (const Case c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false},
                         Case{false, false, false}}) {
        settings().setValue("overlayPinned", c.pinned);
        // The application's state is passed in as an argument, so the test needs no real change of
        // focus.
        panel->applyLevel(c.appInactive);
        EXPECT_EQ(onTopFlag(window), c.onTop) << c.appInactive << c.pinned;
        EXPECT_EQ(onTopFlag(dockWindow), c.onTop) << "the dock follows";
    }
    settings().setValue("overlayPinned", true);
    panel->applyLevel(true);
    ASSERT_TRUE(onTopFlag(window));
    settings().setValue("overlayPinned", false);
    // No applyLevel() call comes between: the change of the setting alone has to clear the flag.
    EXPECT_FALSE(onTopFlag(window)) << "unpinning applies the rule at once";
}

TEST_F(CaptionPanelTest, ShowsHidesAndTogglesWithTheDock) {
    auto panel = make();
    QQuickWindow* window = panel->window();
    ASSERT_TRUE(window);
    // Asking for the dock comes before the search for its window, which is found here although no
    // tab has been opened.
    WorkspaceDock* dock = panel->dock();
    ASSERT_TRUE(dock);
    auto* dockWindow = window->findChild<QQuickWindow*>(QStringLiteral("caption-dock"));
    ASSERT_TRUE(dockWindow);

    panel->toggleVisible();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(dockWindow->isVisible()) << "no dock until it is asked for";
    panel->toggleDock(1);
    EXPECT_TRUE(dockWindow->isVisible());
    panel->hide();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(dockWindow->isVisible());
    // shown() records that the dock is wanted, apart from whether its window is visible. That is
    // why the next show brings the dock back without another toggleDock().
    EXPECT_TRUE(dock->shown()) << "hiding keeps the dock open for the next show";
    panel->toggleVisible();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(dockWindow->isVisible());
    panel->toggleDock(1);
    EXPECT_FALSE(dockWindow->isVisible()) << "the same tab again closes it";
}

TEST_F(CaptionPanelTest, PutsAWindowBesideItWhileVisible) {
    settings().setValue(QString::fromLatin1(CaptionPanel::kFrameKey),
                        QStringLiteral("100 40 600 160"));
    auto panel = make();
    ASSERT_TRUE(panel->window());
    QWindow other;
    other.setGeometry(10, 10, 300, 200);

    // With the panel hidden there is nothing to stand beside, yet the window must still be shown,
    // at its own place.
    panel->presentNearOverlay(other);
    EXPECT_EQ(other.position(), QPoint(10, 10)) << "the panel is hidden: the window stays";
    EXPECT_TRUE(other.isVisible());

    panel->show();
    panel->presentNearOverlay(other);
    // The panel's centre is at 100 + 600 / 2 = 400, so a window 300 wide starts at 250; its top is
    // 40 + 160 + 12 = 212.
    EXPECT_EQ(other.position(), QPoint(250, 212)) << "centred 12 under the panel";
}

TEST_F(CaptionPanelTest, ADragOnTheHeaderMovesThePanel) {
    settings().setValue(QString::fromLatin1(CaptionPanel::kFrameKey),
                        QStringLiteral("100 40 600 160"));
    auto panel = make();
    QQuickWindow* window = panel->window();
    ASSERT_TRUE(window);
    panel->show();
    // The mouse events need a window that is really on screen, with its items laid out, so the
    // test waits for exposure before it maps any position.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* area = window->findChild<QQuickItem*>(QStringLiteral("overlay-drag-card"));
    ASSERT_TRUE(area);
    // The card's left margin, beside the toolbar: nothing above the drag area there.
    const QPoint at = area->mapToScene(QPointF(4, 40)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    QTest::mouseMove(window, at + QPoint(30, 20));
    // The window followed the mouse: the mouse stands at the press's place in it again.
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    // The start at 100, 40 plus the mouse's 30, 20 gives 130, 60. The saved frame below must show
    // the same move with the size unchanged.
    EXPECT_TRUE(waitUntil([&] { return window->position() == QPoint(130, 60); }))
        << window->position().x() << "," << window->position().y();
    EXPECT_TRUE(waitUntil([&] {
        return settings().string(QString::fromLatin1(CaptionPanel::kFrameKey)) == u"130 60 600 160";
    })) << settings().string(QString::fromLatin1(CaptionPanel::kFrameKey)).toStdString();
}

TEST_F(CaptionPanelTest, TheDocksTabBarMovesBothAndWithShiftFreesTheDockToMoveAlone) {
    settings().setValue(QString::fromLatin1(CaptionPanel::kFrameKey),
                        QStringLiteral("100 40 600 160"));
    auto panel = make();
    QQuickWindow* window = panel->window();
    ASSERT_TRUE(window);
    panel->show();
    panel->toggleDock(0);
    auto* dockWindow = window->findChild<QQuickWindow*>(QStringLiteral("caption-dock"));
    ASSERT_TRUE(dockWindow);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dockWindow));
    auto* bar = dockWindow->findChild<QQuickItem*>(QStringLiteral("workspace-drag"));
    ASSERT_TRUE(bar);
    // The bar's left margin, beside the tabs: nothing above the drag area there.
    const QPoint at = bar->mapToScene(QPointF(4, 4)).toPoint();
    // `at` is a position inside the dock's window and not on the screen, so it stays valid for the
    // second drag after the first has moved the window.
    const auto drag = [&](Qt::KeyboardModifiers modifiers) {
        QTest::mousePress(dockWindow, Qt::LeftButton, modifiers, at);
        QTest::mouseMove(dockWindow, at + QPoint(30, 20));
        QTest::mouseRelease(dockWindow, Qt::LeftButton, modifiers, at);
    };

    // Taken before either drag; both expected dock positions below are worked out from it.
    const QPoint dockAt = dockWindow->position();
    drag(Qt::NoModifier);
    EXPECT_TRUE(waitUntil([&] { return window->position() == QPoint(130, 60); }))
        << "the overlay moves: " << window->position().x() << "," << window->position().y();
    EXPECT_TRUE(waitUntil([&] { return dockWindow->position() == dockAt + QPoint(30, 20); }))
        << "and takes the attached dock along";
    // The dock must still be attached here, or the Shift drag would have nothing to free.
    ASSERT_EQ(panel->dock()->mode(), u"bottom");

    drag(Qt::ShiftModifier);
    EXPECT_EQ(panel->dock()->mode(), u"free") << "Shift frees the dock";
    // Coming loose drops the dock a little; from there it follows the mouse.
    const QPoint loose = dockAt + QPoint(30, 20 + int(DockGeometry::kDetachDrop));
    // From the first position the dock has moved 30, 20 with the overlay, then down by the detach
    // drop, then 30, 20 alone: 60 across and 40 plus the drop down.
    EXPECT_TRUE(waitUntil([&] { return dockWindow->position() == loose + QPoint(30, 20); }))
        << dockWindow->position().x() << "," << dockWindow->position().y();
    EXPECT_EQ(window->position(), QPoint(130, 60)) << "the overlay stays";
}

} // namespace
} // namespace corvela
