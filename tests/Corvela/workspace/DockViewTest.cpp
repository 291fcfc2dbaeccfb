/*
 * Drives the dock's real QML window with clicks and checks where it stands, what it stores and
 * when it is visible. The fixture builds an engine on a temporary home and a plain tool window in
 * the overlay's place; load() hands both to the QML scene and opens the dock. Tests then click
 * items by object name or move the overlay, let the scene settle and read the window's geometry or
 * the settings. Settling comes before the checks that follow a change made directly on the overlay
 * or the engine, since the window catches up with those through the event loop.
 */
#include "workspace/screens/WorkspaceDock.h"

#include "session/Engine.h"
#include "settings/Settings.h"

#include "Screen.h"
#include "TempHome.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using test::Screen;

// The offscreen screen is 800 by 600; the overlay stands near its top.
const QRect kOverlay(20, 20, 560, 160);

// The dock's window on the whole controller of a temporary home, beside a window standing in
// for the caption overlay.
class DockView : public ::testing::Test {
protected:
    // The language is fixed to English before the scene exists, because the tests compare visible
    // texts and accessible names literally.
    void SetUp() override {
        engine.services().settings->setValue("defaultLanguage", QStringLiteral("en"));
        engine.applyAiSettings();
        // A window made by QML, as the overlay's own is.
        QQmlComponent component(&overlayQml);
        component.setData("import QtQuick\nWindow { flags: Qt.Tool | Qt.FramelessWindowHint }",
                          QUrl());
        overlayWindow.reset(qobject_cast<QQuickWindow*>(component.create()));
        // create() gives null when the QML does not compile, and so does the cast for another root
        // type. A fatal failure here keeps the test body from running, so overlay() is not
        // dereferenced without a window.
        ASSERT_TRUE(overlayWindow) << component.errorString().toStdString();
        overlay().setGeometry(kOverlay);
        overlay().show();
    }
    // The scene holds raw pointers to the engine and the overlay window, so it is taken down
    // before either of them.
    void TearDown() override { screen.reset(); }
    QQuickWindow& overlay() { return *overlayWindow; }

    // Loads the dock and opens it.
    WorkspaceDock* load() {
        // The scene gets plain pointers and owns neither object. Returns null when the scene did
        // not load, so each caller asserts the result before using screen or the dock.
        screen = std::make_unique<Screen>(
            QStringLiteral("Pelnor.Workspace"), QStringLiteral("DockView"),
            QVariantMap{{QStringLiteral("engine"), QVariant::fromValue(&engine)},
                        {QStringLiteral("overlay"), QVariant::fromValue(overlayWindow.get())}});
        if (!screen->ready()) {
            return nullptr;
        }
        // The check is not fatal because ASSERT macros cannot be used in a function that returns a
        // value; the null is passed on to the caller instead.
        auto* dock = screen->window()->property("dock").value<WorkspaceDock*>();
        EXPECT_TRUE(dock);
        if (dock) {
            dock->show();
            screen->settle();
        }
        return dock;
    }
    QRect dockGeometry() const { return screen->window()->geometry(); }
    Settings& settings() { return *engine.services().settings; }
    // The setting has to be written before applyAiSettings(), which is the step that makes the
    // engine take it up.
    void switchLanguage(const QString& lang) {
        settings().setValue("defaultLanguage", lang);
        engine.applyAiSettings();
    }
    // Picks a position from the dock-position menu.
    ::testing::AssertionResult pick(const char* mode) {
        if (auto opened = screen->click(QStringLiteral("dock-mode")); !opened) {
            return opened;
        }
        return screen->click(QStringLiteral("dock-mode-") + QString::fromLatin1(mode));
    }

    // Members are destroyed from the bottom up, so the order matters: the engine is built from
    // home, and the overlay window has to go before the QML engine that created it.
    test::TempHome home;
    Engine engine{home.services()};
    QQmlEngine overlayQml;
    std::unique_ptr<QQuickWindow> overlayWindow;
    std::unique_ptr<Screen> screen;
};

TEST_F(DockView, ThePositionMenuAttachesAndDetachesTheDockAndStoresTheMode) {
    WorkspaceDock* dock = load();
    ASSERT_TRUE(dock);
    EXPECT_TRUE(screen->window()->isVisible());
    // The overlay ends at 20 + 160 = 180. The full height of 360 fits, as 186 + 360 = 546 stays
    // within the 600 of the screen.
    EXPECT_EQ(dockGeometry(), QRect(20, 186, 560, 360)) << "below the overlay, 6 points apart";
    EXPECT_EQ(screen->window()->transientParent(), &overlay());
    EXPECT_EQ(Screen::accessibleName(screen->find(QStringLiteral("dock-popout"))), "Pop out");
    EXPECT_EQ(Screen::accessibleName(screen->find(QStringLiteral("dock-collapse"))), "Collapse");
    EXPECT_EQ(Screen::accessibleName(screen->find(QStringLiteral("dock-mode"))), "Docking");

    ASSERT_TRUE(screen->click(QStringLiteral("dock-mode")));
    screen->grab(QStringLiteral("workspace"), QStringLiteral("dock-menu"),
                 [this](const QString& lang) { switchLanguage(lang); });
    ASSERT_TRUE(screen->click(QStringLiteral("dock-mode-right")));
    EXPECT_EQ(settings().string("dockMode"), u"right");
    // 20 + 560 + 6 = 586. The dock then reaches to 966 on a screen 800 wide and is not pushed
    // back; its height is the overlay's 160.
    EXPECT_EQ(dockGeometry(), QRect(586, 20, 380, 160)) << "beside it, off the screen";

    // The overlay moves: the attached dock goes with it.
    overlay().setPosition(40, 60);
    screen->settle();
    EXPECT_EQ(dockGeometry(), QRect(606, 60, 380, 160));

    ASSERT_TRUE(pick("free"));
    EXPECT_EQ(settings().string("dockMode"), u"free");
    // Without a transient parent the window system no longer ties the dock to the overlay, which
    // is what being free means here.
    EXPECT_EQ(screen->window()->transientParent(), nullptr);
    EXPECT_EQ(dockGeometry(), QRect(606, 84, 380, 160)) << "24 points down";
    overlay().setPosition(20, 20);
    screen->settle();
    EXPECT_EQ(dockGeometry(), QRect(606, 84, 380, 160)) << "a free dock stays";

    ASSERT_TRUE(pick("bottom"));
    EXPECT_EQ(settings().string("dockMode"), u"bottom");
    EXPECT_EQ(screen->window()->transientParent(), &overlay());
    // The height is 360 again, so the 160 it had beside the overlay was not kept as the height for
    // the place below.
    EXPECT_EQ(dockGeometry(), QRect(20, 186, 560, 360));
}

TEST_F(DockView, TheTabsCollapseAndPopOut) {
    WorkspaceDock* dock = load();
    ASSERT_TRUE(dock);
    // The panel read the notes engine when it appeared; it follows the controller since.
    engine.notes().setNotesMarkdown(QStringLiteral(
        "## Decisions\n\n- Ship the beta on **Friday** ([00:12](pelnor://t/1700000012))\n"
        "- [ ] Send the agenda\n\n| Owner | Item |\n|---|---|\n| Mia | Budget |\n"));
    screen->settle();
    EXPECT_TRUE(screen->find(QStringLiteral("workspace-notes"))->isVisible());
    EXPECT_FALSE(screen->find(QStringLiteral("notes-waiting"))->isVisible());
    screen->grab(QStringLiteral("workspace"), QStringLiteral("dock-notes"),
                 [this](const QString& lang) { switchLanguage(lang); });

    ASSERT_TRUE(screen->click(QStringLiteral("workspace-tab-questions")));
    EXPECT_EQ(engine.session().workspaceTab(), 1);
    EXPECT_FALSE(screen->find(QStringLiteral("workspace-notes"))->isVisible());
    // The controller's tab shows in the dock too.
    engine.session().setWorkspaceTab(0);
    screen->settle();
    EXPECT_TRUE(screen->find(QStringLiteral("workspace-notes"))->isVisible());

    ASSERT_TRUE(screen->click(QStringLiteral("dock-collapse")));
    // shown() is the dock's own open state and collapsing clears it. Hiding the overlay further
    // down changes the window's visibility alone.
    EXPECT_FALSE(dock->shown());
    EXPECT_FALSE(screen->window()->isVisible());

    dock->toggle(0);
    screen->settle();
    EXPECT_TRUE(screen->window()->isVisible());
    // Hidden with the overlay, the dock stays open and comes back with it.
    overlay().hide();
    screen->settle();
    EXPECT_FALSE(screen->window()->isVisible());
    EXPECT_TRUE(dock->shown());
    overlay().show();
    screen->settle();
    EXPECT_TRUE(screen->window()->isVisible());

    // The dock only asks to be popped out and hides its own window; nothing in this test opens
    // another one, so the signal is what can be checked.
    QSignalSpy popped(dock, &WorkspaceDock::popOutRequested);
    ASSERT_TRUE(screen->click(QStringLiteral("dock-popout")));
    EXPECT_EQ(popped.count(), 1);
    EXPECT_FALSE(screen->window()->isVisible());
}

TEST_F(DockView, WithoutNotesTheWaitingTextShows) {
    ASSERT_TRUE(load());
    EXPECT_TRUE(screen->find(QStringLiteral("notes-waiting"))->isVisible());
    // The text is compared before the grab, while the English set in SetUp still applies.
    EXPECT_EQ(screen->find(QStringLiteral("notes-waiting"))->property("text").toString(),
              "Waiting for the meeting…");
    screen->grab(QStringLiteral("workspace"), QStringLiteral("dock-waiting"),
                 [this](const QString& lang) { switchLanguage(lang); });
}

} // namespace
} // namespace corvela
