/*
 * The program's real scenes run over a seeded demo session, with a test clock that moves only when
 * a test advances it. The fixture builds an AppDelegate from a temporary home's services, seeds
 * its engine and then makes the PelnorApp, whose caption panel and dock window the tests borrow.
 * One test renders the overlay and the dock to picture files in two languages and examines them.
 * The other clicks through popping the dock out into the workspace window, where the selected tab,
 * held by the session, has to stay the same.
 */
#include "shell/AppDelegate.h"
#include "shell/DemoRender.h"
#include "shell/PelnorApp.h"

#include "captions/screens/CaptionPanel.h"
#include "languages/L10n.h"
#include "session/Engine.h"
#include "settings/Settings.h"
#include "workspace/screens/WorkspaceDock.h"

#include "SceneItems.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

using pelnor::test::waitUntil;

namespace corvela {
namespace {

using namespace std::chrono_literals;
using test::itemNamed;
using test::TempHome;

// How many colours a picture has: a blank or single-coloured one has one or two.
qsizetype colourCount(const QImage& image) {
    // Every second pixel in both directions is read, a quarter of the picture, so the result is a
    // lower bound: 200 by 100 pixels take 100 × 50 = 5000 reads.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            colours.insert(image.pixel(x, y));
        }
    }
    return colours.size();
}

// The program's scenes with the caption overlay and its dock it makes itself, over the demo
// meeting's live session.
class OverlayScenes : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::setLang(QStringLiteral("en"));
        home.demoLanguage = QStringLiteral("en");
        delegate = std::make_unique<AppDelegate>(home.services());
        // The arguments are those of a render launch, spelled out because the test process was not
        // started with them. The seeding comes before the app is made, so its scenes find the
        // meeting already there.
        engine().demo().seed(QStringLiteral("en"),
                             {QStringLiteral("pelnor"), QStringLiteral("-demo"),
                              QStringLiteral("en"), QStringLiteral("-demoRender"),
                              QStringLiteral("1")});
        app = std::make_unique<PelnorApp>(*delegate, false);
        panel = app->captionPanel();
        // A failed ASSERT in SetUp keeps the test body from running, so the tests use these
        // pointers without checking them again.
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(panel->window(), nullptr);
        dockWindow = panel->window()->findChild<QQuickWindow*>(QStringLiteral("caption-dock"));
        ASSERT_NE(dockWindow, nullptr);
    }
    void TearDown() override {
        // The app was built on the delegate and goes first. Sleeps still pending on the test clock
        // are run out only after both are gone.
        app.reset();
        delegate.reset();
        home.runOutSleeps();
        // The language is global to the process, so it is put back for the tests that follow.
        L10n::setLang(QStringLiteral("en"));
    }
    Engine& engine() { return delegate->engine(); }

    TempHome home;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<PelnorApp> app;
    // Borrowed, like the dock window below: both come from the app and must not be used after
    // app.reset().
    CaptionPanel* panel = nullptr;
    QQuickWindow* dockWindow = nullptr;
};

TEST_F(OverlayScenes, TheSessionRenderDrawsTheOverlayAndBothTabsOfItsDockInBothLooks) {
    const QString folder = home.path("data/Pelnor/demo-render");
    // Both passes write into one folder. The Chinese names carry "-zh", so the second pass adds to
    // the first instead of overwriting it.
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("zh")}) {
        const QString ending = language == u"en" ? QString() : QStringLiteral("-zh");
        bool done = false;
        QStringList written;
        // The lambda captures nothing and takes all it needs as parameters. Parameters are copied
        // into the coroutine's frame, whereas captures would vanish with the temporary lambda at
        // the end of this statement, while the render is still suspended.
        auto rendering = [](PelnorApp* app, QString language, QString folder,
                            std::shared_ptr<pelnor::Clock> clock, bool* done,
                            QStringList* written) -> QCoro::Task<> {
            *written = co_await DemoRender::render(*app, "session", language, folder, clock);
            *done = true;
        }(app.get(), language, folder, home.clock, &done, &written);
        // One wait after the dock's settings, then one per shot; each shot is drawn before
        // the next wait.
        ASSERT_TRUE(waitUntil([&] {
            // Time moves only when something is sleeping, because an advance made before a sleep
            // begins would not shorten it. Each pass of the wait releases at most one second.
            if (home.clock->pending_sleeps() > 0) {
                home.clock->advance(1s);
            }
            return done;
        }));
        // The order counts too: the dark look before the light one, and in each look the overlay,
        // then tab 0, then tab 1. A name of the second pass is "mac-dock-0-dark-zh.png".
        QStringList expected;
        for (const char* name : {"mac-overlay-dark", "mac-dock-0-dark", "mac-dock-1-dark",
                                 "mac-overlay-light", "mac-dock-0-light", "mac-dock-1-light"}) {
            expected.push_back(QString::fromLatin1(name) + ending + QStringLiteral(".png"));
        }
        EXPECT_EQ(written, expected);

        // A file that is missing or unreadable gives a null image of size 0 × 0, which the size
        // checks below catch.
        const auto picture = [&](const char* name) {
            return QImage(folder + QLatin1Char('/') + QString::fromLatin1(name) + ending +
                          QStringLiteral(".png"));
        };
        for (const char* look : {"dark", "light"}) {
            const QImage overlay = picture(qPrintable(QStringLiteral("mac-overlay-") + look));
            EXPECT_EQ(overlay.size(),
                      QSize(DemoRender::kOverlayWidth, DemoRender::kOverlayHeight) * 2)
                << "two pixels per point";
            EXPECT_GT(colourCount(overlay), 20) << "the captions are drawn";
            const QImage notes = picture(qPrintable(QStringLiteral("mac-dock-0-") + look));
            const QImage questions = picture(qPrintable(QStringLiteral("mac-dock-1-") + look));
            // 380 points at two pixels each make the picture 760 pixels high.
            EXPECT_EQ(notes.size(), QSize(DemoRender::kOverlayWidth, 380) * 2)
                << "below the overlay, as wide as it, at full height on any screen";
            EXPECT_GT(colourCount(notes), 20);
            EXPECT_GT(colourCount(questions), 20);
            EXPECT_NE(notes, questions) << "each tab shows its own panel";
        }
        EXPECT_NE(picture("mac-dock-0-dark"), picture("mac-dock-0-light"));
    }
    // Two languages, two looks and three pictures each: 2 × 2 × 3 = 12, with no stray file beside
    // them.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 12);
    // From here on the state the render leaves behind is checked: the dock set to the bottom and
    // the last drawn tab still selected.
    EXPECT_EQ(engine().services().settings->string("dockMode"), "bottom");
    EXPECT_EQ(engine().session().workspaceTab(), 1);
    const QRect overlay = panel->window()->geometry();
    EXPECT_EQ(overlay.size(), QSize(DemoRender::kOverlayWidth, DemoRender::kOverlayHeight));
    // The dock starts 6 points below the overlay: with the overlay's top at 100 and a height of
    // 200 it would lie at 306.
    EXPECT_EQ(dockWindow->geometry(),
              QRect(overlay.x(), overlay.y() + overlay.height() + 6, overlay.width(), 380));
    EXPECT_EQ(dockWindow->transientParent(), panel->window());
}

TEST_F(OverlayScenes, PoppingOutTheDockOpensTheWorkspaceWindowOnTheSameTab) {
    panel->show();
    panel->toggleDock(1);
    WorkspaceDock* dock = panel->dock();
    // The click below needs a window that is really on the screen, and exposure comes through the
    // event loop after the request to show it.
    ASSERT_TRUE(waitUntil([&] { return dockWindow->isExposed(); }));
    EXPECT_EQ(engine().session().workspaceTab(), 1);

    QQuickItem* popOut = itemNamed(dockWindow->contentItem(), QStringLiteral("dock-popout"));
    ASSERT_NE(popOut, nullptr);
    ASSERT_TRUE(popOut->isVisible());
    // mouseClick() expects window coordinates, so the middle of the item is mapped from its own
    // coordinates to the scene first.
    QTest::mouseClick(
        dockWindow, Qt::LeftButton, {},
        popOut->mapToScene(QPointF(popOut->width() / 2, popOut->height() / 2)).toPoint());
    EXPECT_FALSE(dock->shown()) << "the dock collapses";
    // The dock's own state has changed by the time the click returns, but its window may take
    // longer to go, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return !dockWindow->isVisible(); }));
    QQuickWindow* workspace = app->window(QStringLiteral("workspace"));
    ASSERT_NE(workspace, nullptr);
    EXPECT_TRUE(workspace->isVisible());
    EXPECT_EQ(workspace->minimumSize(), QSize(520, 480));

    // The window's workspace is not docked: tabs and panels only, on the controller's tab.
    QQuickItem* content = itemNamed(workspace->contentItem(), QStringLiteral("workspaceContent"));
    ASSERT_NE(content, nullptr);
    EXPECT_FALSE(content->property("docked").toBool());
    for (const char* docked : {"dock-popout", "dock-collapse", "dock-mode"}) {
        QQuickItem* control = itemNamed(content, QString::fromLatin1(docked));
        // Both count as not docked: a control that was never made and one that is hidden.
        EXPECT_TRUE(!control || !control->isVisible()) << docked;
    }
    QQuickItem* questions = itemNamed(content, QStringLiteral("workspace-questions"));
    ASSERT_NE(questions, nullptr);
    EXPECT_TRUE(questions->isVisible());

    // The tab belongs to the controller: the dock opened again shows what the window chose.
    QQuickItem* notesTab = itemNamed(content, QStringLiteral("workspace-tab-notes"));
    ASSERT_NE(notesTab, nullptr);
    ASSERT_TRUE(waitUntil([&] { return workspace->isExposed(); }));
    QTest::mouseClick(
        workspace, Qt::LeftButton, {},
        notesTab->mapToScene(QPointF(notesTab->width() / 2, notesTab->height() / 2)).toPoint());
    EXPECT_EQ(engine().session().workspaceTab(), 0);
    // The dock was collapsed by popping it out, so this toggle opens it again.
    panel->toggleDock(0);
    EXPECT_TRUE(dock->shown());
    QQuickItem* dockNotes = itemNamed(dockWindow->contentItem(), QStringLiteral("workspace-notes"));
    ASSERT_NE(dockNotes, nullptr);
    EXPECT_TRUE(waitUntil([&] { return dockNotes->isVisible(); }));
}

} // namespace
} // namespace corvela
