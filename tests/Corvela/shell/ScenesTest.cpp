/*
 * Drives the shell's windows, menu, tray, hot keys, update gate and render run, with the overlay,
 * the sound server and the recognizers replaced by fakes. The fixture builds a delegate on a
 * temporary home, gives it a counting overlay and puts the app on top. Tests then act through the
 * app, the delegate or synthetic clicks, and read back window visibility, overlay counts,
 * settings, log lines and files. What a call does before `shown()` differs from what it does
 * after, since that is when the scenes store their actions in the delegate. Some tests only flip
 * the session flag; those that start a real session must bring its tasks to rest before teardown.
 */
#include "shell/AppDelegate.h"
#include "shell/DemoRender.h"
#include "shell/DirectUpdater.h"
#include "shell/LocalizedWindowTitle.h"
#include "shell/PelnorApp.h"
#include "shell/ShellMenu.h"
#include "shell/TrayIcon.h"
#include "shell/UpdateGate.h"
#include "shell/update/UpdateChecker.h"

#include "audio/AudioInputDevice.h"
#include "captions/screens/CaptionOverlay.h"
#include "import/ImportPipeline.h"
#include "languages/L10n.h"
#include "platform/sound/FakeSoundServer.h"
#include "session/Engine.h"
#include "settings/Settings.h"
#include "workspace/screens/WorkspaceDock.h"

#include "FakeHttpServer.h"
#include "GatedRecognizers.h"
#include "SceneItems.h"
#include "SmallDisk.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QAction>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimeZone>
#include <QWindow>

#include <gtest/gtest.h>

using pelnor::test::waitUntil;

namespace corvela {
namespace {

using test::GatedRecognizers;
using test::itemNamed;
using test::scrollTo;
using test::TempHome;

// Counts what the shell asks of the overlay.
class CountingOverlay final : public OverlayPanel {
public:
    void show() override { ++shown; }
    void hide() override { ++hidden; }
    void toggleVisible() override { ++toggled; }
    void toggleDock(int tab) override { docks.push_back(tab); }
    void applyLevel(bool appInactive) override { levels.push_back(appInactive); }
    // Shows the window as well as recording it, so that a test can check both that the overlay was
    // asked to place it and that it is up.
    void presentNearOverlay(QWindow& window) override {
        presented.push_back(&window);
        window.show();
    }

    int shown = 0;
    int hidden = 0;
    int toggled = 0;
    // Tab numbers in the order they were asked for: the notes entry gives 0, the questions entry
    // 1.
    std::vector<int> docks;
    std::vector<bool> levels;
    // Not owned, and compared by address only.
    std::vector<QWindow*> presented;
};

// The text that `item` shows on screen: its first text child's as the text item draws it. A
// mnemonic label keeps the text as given in a property of its own; the text item's own
// property holds what is drawn, mnemonic marks taken out.
QString shownText(const QQuickItem* item) {
    // Climbs the class chain because a control's label is usually a type derived from the text
    // item. The private Qt class is found by name, and the property is read through that class's
    // own meta object: a lookup on the item itself would find a derived type's `text` of the same
    // name first.
    for (const QMetaObject* type = item->metaObject(); type; type = type->superClass()) {
        if (qstrcmp(type->className(), "QQuickText") == 0) {
            return type->property(type->indexOfProperty("text")).read(item).toString();
        }
    }
    // Not a text item itself, so its children are searched depth first. A child with an empty text
    // is passed over, so a blank label in front does not hide the one that is drawn.
    for (const QQuickItem* child : item->childItems()) {
        if (QString text = shownText(child); !text.isEmpty()) {
            return text;
        }
    }
    // Empty both when there is no text item below and when those that exist draw nothing.
    return {};
}

// Owns one delegate and one app without a tray for each test. The fakes are shared pointers held
// here as well as in the services, so a test can steer them while the delegate uses them.
class Scenes : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::setLang(QStringLiteral("en"));
        // Set before the delegate is made, so that whatever it asks of the audio devices while
        // being built already goes to the fake.
        AudioInputDevice::useServer(sound);
        Services services = home.services();
        services.recognizers = recognizers;
        services.soundServer = sound;
        delegate = std::make_unique<AppDelegate>(std::move(services));
        auto made = std::make_unique<CountingOverlay>();
        // The raw pointer is taken before the move. The delegate owns the overlay from then on, so
        // the pointer is good only as long as the delegate lives.
        overlay = made.get();
        delegate->setOverlay(std::move(made));
        // False means no tray item; the tray test builds a second app with true.
        app = std::make_unique<PelnorApp>(*delegate, false);
    }
    void TearDown() override {
        // The app holds a reference to the delegate, so it has to go first. The audio server is
        // taken back only when nobody is left to use it.
        app.reset();
        delegate.reset();
        AudioInputDevice::useServer(nullptr);
        // The language is process-wide, so a test that changed it must not pass it on to tests
        // that run without this fixture.
        L10n::setLang(QStringLiteral("en"));
    }

    // Reads the menu afresh at each call, so it follows the session. Separators are listed too,
    // with the id "-".
    std::vector<QString> menuIds() const {
        std::vector<QString> ids;
        for (const auto& item : app->menu()->items()) {
            ids.push_back(item.id);
        }
        return ids;
    }
    // False both for a window that was never made and for one that is hidden. Where the difference
    // matters, tests compare `window()` with null instead.
    bool visible(const char* id) const {
        const QQuickWindow* window = app->window(QString::fromLatin1(id));
        return window && window->isVisible();
    }
    // Ends the session, every recognizer it starts coming up, and waits until the session,
    // its recognizers and the import are all at rest.
    void endSession() {
        // Remembers how far the list has been worked through, so that each recognizer is opened
        // once although the lambda runs at each poll. The size is read again each round, because
        // the list can grow meanwhile.
        std::size_t opened = 0;
        const auto openMade = [&] {
            while (opened < recognizers->made.size()) {
                recognizers->made[opened++]->open();
            }
        };
        // Recognizers already made come up before the end is asked for, so a start that waits for
        // one of them can finish.
        openMade();
        delegate->engine().endSession(std::nullopt);
        SessionControl& session = delegate->engine().session();
        RecognizerControl& recognizer = delegate->engine().recognizer();
        const ImportPipeline& importer = delegate->engine().importer();
        // Opening goes on inside the wait: a recognizer made after the first pass would otherwise
        // stay closed, and a start that waits for it would keep running until the time is up. A
        // failed assertion here leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(waitUntil([&] {
            openMade();
            return !session.savingTask().running() && !session.pauseFlush().running() &&
                   !recognizer.lastStart().running() && recognizer.box().current() == nullptr &&
                   !importer.stage().busy();
        }));
    }
    // Declared before the delegate and the app, so it is destroyed after them, and the folder
    // stays there while they can still write to it.
    TempHome home;
    std::shared_ptr<FakeSoundServer> sound = std::make_shared<FakeSoundServer>();
    std::shared_ptr<GatedRecognizers> recognizers = std::make_shared<GatedRecognizers>();
    std::unique_ptr<AppDelegate> delegate;
    CountingOverlay* overlay = nullptr;
    std::unique_ptr<PelnorApp> app;
};

TEST(WindowTitles, FollowTheInterfaceLanguage) {
    // "zh" gives the simplified name, "zh-Hant" and "zh-HK" the traditional one, and the other
    // languages tried here the Latin one.
    const std::pair<const char*, const char*> products[] = {
        {"zh", "柯维"},    {"zh-Hant", "柯維"}, {"zh-HK", "柯維"},
        {"en", "Corvela"}, {"ja", "Corvela"},   {"de", "Corvela"},
    };
    for (const auto& [lang, name] : products) {
        EXPECT_EQ(LocalizedWindowTitle::productName(QString::fromLatin1(lang)),
                  QString::fromUtf8(name))
            << lang;
    }
    L10n::setLang(QStringLiteral("en"));
    // A literal carries both languages, Chinese before the slash and English after it, and
    // `title()` picks the half for the current language. The same literal gives "End session" here
    // and its Chinese half once the language is "zh".
    EXPECT_EQ(LocalizedWindowTitle::literal(QStringLiteral("结束会议 / End session")).title(),
              "End session");
    EXPECT_EQ(LocalizedWindowTitle::fromKey(QStringLiteral("workspace_title")).title(),
              "Corvela Notes & Q&A");
    EXPECT_EQ(LocalizedWindowTitle{}.title(), L10n::key(QString()));
    L10n::setLang(QStringLiteral("zh"));
    EXPECT_EQ(LocalizedWindowTitle::literal(QStringLiteral("结束会议 / End session")).title(),
              QStringLiteral("结束会议"));
    // There is no fixture here to put the process-wide language back.
    L10n::setLang(QStringLiteral("en"));
}

TEST_F(Scenes, TheWindowsHaveTheirSizesAndTitlesAndAreMadeOnce) {
    app->shown();
    // The log lines go into the failure message because a window that could not be made leaves its
    // reason there.
    ASSERT_TRUE(visible("start")) << home.logLines("[app] the window").join("\n").toStdString();
    QQuickWindow* start = app->window(QStringLiteral("start"));
    EXPECT_EQ(start->size(), QSize(1120, 740));
    EXPECT_EQ(start->title(), "Corvela");

    app->openWindow(QStringLiteral("workspace"), false);
    QQuickWindow* workspace = app->window(QStringLiteral("workspace"));
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->size(), QSize(560, 680));
    EXPECT_EQ(workspace->title(), "Corvela Notes & Q&A");

    app->openWindow(QStringLiteral("end"), true);
    QQuickWindow* end = app->window(QStringLiteral("end"));
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->title(), "End session");
    EXPECT_EQ(end->minimumSize(), end->maximumSize()) << "the end window keeps its form's size";
    // With minimum and maximum equal, this pins the actual size to the same value.
    EXPECT_EQ(end->size(), end->minimumSize());

    // One window per identifier: opening again shows the same one.
    app->dismissWindow(QStringLiteral("start"));
    EXPECT_FALSE(visible("start"));
    app->openWindow(QStringLiteral("start"), true);
    // Compares addresses: an equal second window would pass a check of title and size, but whoever
    // kept the first pointer would be left with the wrong window.
    EXPECT_EQ(app->window(QStringLiteral("start")), start);
    EXPECT_TRUE(start->isVisible());

    // Without a tray the start window carries the menu.
    const QQuickItem* menuRow = itemNamed(start->contentItem(), QStringLiteral("startMenu"));
    ASSERT_NE(menuRow, nullptr);
    EXPECT_TRUE(menuRow->isVisible());
    const QQuickItem* records = itemNamed(start->contentItem(), QStringLiteral("menu-records"));
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(shownText(records), "Projects & records") << "the ampersand is no mnemonic";
}

// The tray's icons and the desktop entry's icon: a missing image plugin gives a null icon, an
// empty tray item and no error anywhere.
TEST(ShippedIcons, EveryOneLoadsAndDrawsSomething) {
    // The desktop entry's icon is a file named by a build macro, not a resource, so the walk below
    // would not find it.
    QStringList paths{QStringLiteral(PELNOR_DESKTOP_ICON)};
    QDirIterator resources(QStringLiteral(":/qt/qml/Pelnor"), {"*.svg", "*.png"}, QDir::Files,
                           QDirIterator::Subdirectories);
    while (resources.hasNext()) {
        paths.push_back(resources.next());
    }
    // Guards the walk itself: if the resource folder moved, the list would hold the desktop icon
    // alone and the loop would pass without having looked at a tray icon.
    EXPECT_TRUE(paths.contains(TrayIcon::iconPath(false)));
    EXPECT_TRUE(paths.contains(TrayIcon::iconPath(true)));
    for (const QString& path : paths) {
        const QIcon icon(path);
        ASSERT_FALSE(icon.isNull()) << path.toStdString();
        // An icon can be non-null and still draw nothing. In that case the image is empty or fully
        // transparent, and the count below stays at 0.
        const QImage image = icon.pixmap(QSize(32, 32)).toImage();
        qsizetype drawn = 0;
        // Runs over the image's own size, because a high-density screen can make it larger than
        // the 32 by 32 asked for.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
            }
        }
        // More than 32 visible pixels, about 3 percent of the 1024 in a 32 by 32 image: enough to
        // tell a thin drawing from a stray dot.
        EXPECT_GT(drawn, 32) << path.toStdString();
    }
}

TEST_F(Scenes, TheTrayItemHasItsIconItsMenuAndAClickShowsWhatTheSessionNeeds) {
    // Replaces the fixture's trayless app. The new one is built on the same delegate first, and
    // the old one goes with the assignment.
    app = std::make_unique<PelnorApp>(*delegate, true);
    TrayIcon* tray = app->tray();
    ASSERT_NE(tray, nullptr);
    EXPECT_FALSE(tray->icon().icon().isNull());
    // Emitted by hand because no menu is popped up here, so that whatever prepares the entries on
    // opening has run before they are read.
    emit tray->menu().aboutToShow();
    QStringList shown;
    for (const QAction* action : tray->menu().actions()) {
        if (!action->isSeparator()) {
            // The icon text is the action's text with mnemonic marks taken out, so a doubled
            // ampersand reads as the single one a user sees.
            shown.push_back(action->iconText());
        }
    }
    EXPECT_TRUE(shown.contains("Projects & records")) << shown.join(" | ").toStdString();

    // The menu's button (a right click) opens only the menu.
    emit tray->icon().activated(QSystemTrayIcon::Context);
    EXPECT_FALSE(visible("start"));
    // Trigger is the plain click. Without a session it opens the start window and leaves the
    // overlay alone.
    emit tray->icon().activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(visible("start"));
    EXPECT_EQ(overlay->shown, 0);
    // Flips only the session flag. No recognizer or saving task starts, so lowering the flag again
    // is enough to clean up.
    delegate->engine().session().setEventActive(true);
    emit tray->icon().activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(overlay->shown, 1) << "during a session a click shows the captions";
    delegate->engine().session().setEventActive(false);
}

TEST_F(Scenes, TheSettingsWindowHoldsTheFormAtItsFixedSize) {
    app->openWindow(QStringLiteral("settings"), true);
    QQuickWindow* settings = app->window(QStringLiteral("settings"));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->size(), QSize(540, 720));
    EXPECT_EQ(settings->minimumSize(), settings->maximumSize());
    // The size alone would also fit an empty window; finding a field by its object name shows that
    // the form was loaded.
    EXPECT_NE(itemNamed(settings->contentItem(), QStringLiteral("settings-user-name")), nullptr);
}

TEST_F(Scenes, TheHotKeysAreGrabbedAndLetGoAsTheirSettingChanges) {
    int installs = 0;
    int removals = 0;
    // Handing over the callbacks calls neither of them, so both counts start from 0 at the first
    // change of the setting.
    delegate->setHotKeyInstaller([&] { ++installs; });
    delegate->setHotKeyRemover([&] { ++removals; });
    Settings& settings = *delegate->engine().services().settings;
    settings.setValue("hotkeys", false);
    // Read straight after `setValue`, with no event loop in between: the keys follow the setting
    // within the call.
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(installs, 0);
    settings.setValue("hotkeys", true);
    EXPECT_EQ(installs, 1);
    settings.setValue("calendarNaming", true);
    EXPECT_EQ(installs + removals, 2) << "another setting leaves the keys alone";
}

// A click at the middle of the item named `name` in the settings window, once the form has
// scrolled it into view; false when there is no such item.
bool clickInSettings(QQuickWindow& window, const QString& name) {
    QQuickItem* item = itemNamed(window.contentItem(), name);
    if (!item) {
        return false;
    }
    scrollTo(item);
    // Gives the scene time to take over the new scroll position, since the centre is worked out
    // from where the item then stands.
    QTest::qWait(50);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    // An item that exists but still lies outside the window also gives false. A click there would
    // reach nothing, and the test would fail later with a less telling message.
    if (!QRectF(QPointF(0, 0), window.size()).contains(centre)) {
        return false;
    }
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

TEST_F(Scenes, TheSettingsWindowsControlsReachTheHotKeysTheOverlayAndTheDockAtOnce) {
    int installs = 0;
    int removals = 0;
    delegate->setHotKeyInstaller([&] { ++installs; });
    delegate->setHotKeyRemover([&] { ++removals; });
    Engine& engine = delegate->engine();
    Settings& settings = *engine.services().settings;
    // The view models of the caption overlay's and the dock's windows.
    CaptionOverlay captions;
    captions.setEngine(&engine);
    WorkspaceDock dock;
    dock.setEngine(&engine);
    // Starts from a known value other than the slider's middle, so that the click below makes a
    // real change.
    settings.setValue("overlayOpacity", 1.0);
    ASSERT_EQ(captions.cardOpacity(), 1.0);
    app->openWindow(QStringLiteral("settings"), true);
    QQuickWindow* window = app->window(QStringLiteral("settings"));
    ASSERT_NE(window, nullptr);
    // Clicks need a window that is on screen and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    ASSERT_TRUE(clickInSettings(*window, QStringLiteral("settings-hotkeys")));
    EXPECT_FALSE(settings.boolean("hotkeys", true));
    EXPECT_EQ(removals, 1) << "the keys are let go";
    EXPECT_EQ(installs, 0);
    // The same switch again: the first click turned the setting off and this one turns it on, so
    // each callback has run once.
    ASSERT_TRUE(clickInSettings(*window, QStringLiteral("settings-hotkeys")));
    EXPECT_EQ(installs, 1) << "and grabbed again";

    // The middle of each slider's range.
    ASSERT_TRUE(clickInSettings(*window, QStringLiteral("settings-overlayOpacity")));
    EXPECT_EQ(settings.number("overlayOpacity"), 0.55);
    EXPECT_EQ(captions.cardOpacity(), 0.55) << "the open overlay follows";
    // Made after the overlay's slider was used, so it counts only what the dock's slider causes.
    QSignalSpy dockChanged(&dock, &WorkspaceDock::backgroundOpacityChanged);
    ASSERT_TRUE(clickInSettings(*window, QStringLiteral("settings-dockOpacity")));
    // Allows for the rounding in the slider's own arithmetic. The view model is then compared
    // exactly, as it has to hold the very number that was stored.
    EXPECT_DOUBLE_EQ(settings.number("dockOpacity"), 0.65);
    EXPECT_EQ(dock.backgroundOpacity(), settings.number("dockOpacity"));
    // Press and release together make one change, not two.
    EXPECT_EQ(dockChanged.size(), 1);
}

TEST_F(Scenes, TheMenuFollowsTheSessionAndItsEntriesReachTheDelegate) {
    // The full list in order, separators included, so a moved or doubled entry fails as well as a
    // missing one.
    const std::vector<QString> idle{"start", "records", "-", "settings", "-", "quit"};
    EXPECT_EQ(menuIds(), idle);
    // Before the scenes stored their actions the delegate's calls do nothing.
    app->menu()->trigger(QStringLiteral("start"));
    EXPECT_TRUE(visible("start")) << "the menu's own action opens the start window";
    app->dismissWindow(QStringLiteral("start"));
    app->menu()->trigger(QStringLiteral("records"));
    EXPECT_TRUE(visible("start"));
    // An id that is not in the current menu is ignored, even though the same id works once a
    // session runs.
    app->menu()->trigger(QStringLiteral("end"));
    EXPECT_FALSE(visible("end")) << "no session: the end item does not exist";

    Engine& engine = delegate->engine();
    engine.session().setEventActive(true);
    const std::vector<QString> session{"show_overlay", "end", "notes", "questions", "records", "-",
                                       "settings",     "-",   "quit"};
    EXPECT_EQ(menuIds(), session);
    // With a session on, this brings up the overlay at once and stores the scenes' actions, so the
    // entries below take effect through the delegate.
    app->shown();
    app->menu()->trigger(QStringLiteral("show_overlay"));
    app->menu()->trigger(QStringLiteral("notes"));
    app->menu()->trigger(QStringLiteral("questions"));
    EXPECT_EQ(overlay->shown, 2) << "once by shown(), once by the menu";
    EXPECT_EQ(overlay->docks, (std::vector<int>{0, 1}));
    app->menu()->trigger(QStringLiteral("end"));
    EXPECT_TRUE(visible("end"));
    // The end entry does two things in one step: it opens the form and pauses listening until the
    // form is answered.
    EXPECT_TRUE(engine.session().pausedForEnding());
    EXPECT_TRUE(home.hasLogLine("[event] stop pressed, openEnd=true"));
    app->menu()->trigger(QStringLiteral("settings"));
    EXPECT_TRUE(visible("settings"));
    engine.session().setEventActive(false);
}

// The stall watch starts on this signal: the QML and the plugins loaded on the way to the first
// frame hold the main thread by design.
TEST_F(Scenes, TheFirstWindowShownIsToldOnceWhenItHasDrawn) {
    // Attached before `shown()`, so that a signal sent too early would be counted too.
    QSignalSpy first(app.get(), &PelnorApp::firstWindowShown);
    app->shown();
    ASSERT_TRUE(visible("start"));
    // The event loop has not run since the window was shown, so no frame can have been delivered.
    EXPECT_EQ(first.count(), 0) << "made and shown, not drawn yet";
    ASSERT_TRUE(waitUntil([&] { return first.count() == 1; }));
    EXPECT_TRUE(app->windowShown());

    app->openWindow(QStringLiteral("settings"), true);
    // Waits for a real frame of the second window. Without it, the count below would be read
    // before that window had a chance to send the signal again.
    QSignalSpy drawn(app->window(QStringLiteral("settings")), &QQuickWindow::frameSwapped);
    ASSERT_TRUE(waitUntil([&] { return drawn.count() > 0; }));
    EXPECT_EQ(first.count(), 1);
}

TEST_F(Scenes, ShownOpensTheStartWindowOnlyWithoutASession) {
    QSignalSpy first(app.get(), &PelnorApp::firstWindowShown);
    delegate->engine().session().setEventActive(true);
    app->shown();
    // Null rather than hidden: the start window is not even made.
    EXPECT_EQ(app->window(QStringLiteral("start")), nullptr);
    EXPECT_EQ(overlay->shown, 1) << "the running session's captions show at once";
    EXPECT_EQ(first.count(), 1) << "no window to wait for";
    // The actions are stored all the same.
    delegate->requestEnd();
    EXPECT_TRUE(visible("end"));
    delegate->engine().session().setEventActive(false);
}

// A session started from a terminal or a hot key leaves no start window behind that offers a
// start; "Projects & records" brings a minimized start window back into sight.
TEST_F(Scenes, ASessionStartedElsewhereTakesTheStartWindowAwayAndTheMenuBringsItBack) {
    app->shown();
    ASSERT_TRUE(visible("start"));
    delegate->engine().session().setEventActive(true);
    // The window goes as soon as the flag is raised, without an event loop turn.
    EXPECT_FALSE(visible("start"));
    delegate->engine().session().setEventActive(false);

    app->menu()->trigger(QStringLiteral("records"));
    QQuickWindow* start = app->window(QStringLiteral("start"));
    ASSERT_TRUE(visible("start"));
    start->setWindowStates(Qt::WindowMinimized);
    app->menu()->trigger(QStringLiteral("records"));
    // A minimized window still counts as visible, so the window state has to be checked besides
    // `visible`.
    EXPECT_FALSE(start->windowStates() & Qt::WindowMinimized);
    EXPECT_TRUE(visible("start"));
}

TEST_F(Scenes, FinishingTheEndFormReturnsToTheStartWindowOnlyOnceTheSessionEnded) {
    Engine& engine = delegate->engine();
    engine.session().setEventActive(true);
    app->shown();
    delegate->requestEnd();
    ASSERT_TRUE(visible("end"));
    // The session still runs here, so finishing the form only closes it: no start window is made
    // and the overlay is not hidden.
    app->endFormDone();
    EXPECT_FALSE(visible("end"));
    EXPECT_EQ(app->window(QStringLiteral("start")), nullptr) << "the session goes on";
    EXPECT_EQ(overlay->hidden, 0);

    delegate->requestEnd();
    // Lowered before the form reports that it is done, because `endFormDone` goes by the session's
    // state at the time of the call.
    engine.session().setEventActive(false);
    app->endFormDone();
    EXPECT_FALSE(visible("end"));
    EXPECT_TRUE(visible("start"));
    EXPECT_EQ(overlay->hidden, 1);

    // A session started from the start window brings the overlay up and closes the window.
    app->startedFromStartWindow();
    EXPECT_FALSE(visible("start"));
    EXPECT_EQ(overlay->shown, 2) << "once at launch into the session, once now";
}

TEST_F(Scenes, TheHotKeysActOnTheSession) {
    app->shown();
    // Dismissed so that the overlay key below has something to bring back.
    app->dismissWindow(QStringLiteral("start"));
    // Without a session pause changes nothing and the overlay key opens the start window.
    const bool listening = delegate->engine().asrEnabled();
    delegate->handleHotKey(HotKeyAction::pauseResume);
    EXPECT_EQ(delegate->engine().asrEnabled(), listening);
    delegate->handleHotKey(HotKeyAction::overlay);
    EXPECT_TRUE(visible("start"));
    EXPECT_EQ(overlay->toggled, 0);

    // Start/stop starts a session and brings the captions up.
    delegate->handleHotKey(HotKeyAction::startStop);
    // The start runs on after the key was handled, so both the flag and the overlay are waited
    // for. The count of 1 comes from this start alone, as `shown()` without a session leaves the
    // overlay be.
    ASSERT_TRUE(waitUntil([&] { return delegate->engine().eventActive() && overlay->shown == 1; }));
    delegate->handleHotKey(HotKeyAction::overlay);
    delegate->handleHotKey(HotKeyAction::overlay);
    EXPECT_EQ(overlay->toggled, 2);
    delegate->handleHotKey(HotKeyAction::startStop);
    EXPECT_TRUE(visible("end")) << "in a session it asks to end it";
    EXPECT_TRUE(delegate->engine().session().pausedForEnding());
    // The key started a real session and the end form was not answered, so the session is ended
    // here, before teardown destroys the engine under its tasks.
    endSession();
}

TEST_F(Scenes, TheEndWindowStandsBesideTheCaptionsAndItsFormEndsOrResumesTheSession) {
    Engine& engine = delegate->engine();
    app->shown();
    delegate->handleHotKey(HotKeyAction::startStop);
    // Waits for listening too, because the close button is later checked to bring it back.
    ASSERT_TRUE(waitUntil([&] { return engine.eventActive() && engine.asrEnabled(); }));

    delegate->requestEnd();
    ASSERT_TRUE(visible("end"));
    QQuickWindow* end = app->window(QStringLiteral("end"));
    ASSERT_EQ(overlay->presented, std::vector<QWindow*>{end}) << "placed by the overlay";
    EXPECT_TRUE(engine.session().pausedForEnding());
    const QQuickItem* heading = itemNamed(end->contentItem(), QStringLiteral("end-heading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(shownText(heading), "End session");

    // Its own close button: listening comes back and the meeting goes on.
    end->close();
    EXPECT_FALSE(visible("end"));
    EXPECT_FALSE(engine.session().pausedForEnding());
    EXPECT_TRUE(engine.asrEnabled());
    EXPECT_TRUE(engine.eventActive());

    // Discard: the session ends and the start window comes back instead of the captions.
    delegate->requestEnd();
    ASSERT_TRUE(visible("end"));
    // Searched in the same `end` window as before: closing only hid it, and the second request
    // shows it again.
    const QQuickItem* discard = itemNamed(end->contentItem(), QStringLiteral("end-discard"));
    ASSERT_NE(discard, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(end));
    QTest::mouseClick(
        end, Qt::LeftButton, {},
        discard->mapToScene(QPointF(discard->width() / 2, discard->height() / 2)).toPoint());
    // The flag is down as soon as the click is handled. Saving and stopping can take longer, which
    // is what the `endSession()` at the end of this test waits for.
    EXPECT_FALSE(engine.eventActive());
    EXPECT_FALSE(visible("end"));
    EXPECT_TRUE(visible("start"));
    EXPECT_EQ(overlay->hidden, 1);
    endSession();
}

TEST_F(Scenes, OnlyTheFirstOpenedMediaFileIsPreparedAndOnlyOutsideASessionTheStartWindowOpens) {
    QStringList files;
    for (const char* name : {"Interview.m4a", "Standup.wav"}) {
        files << home.path(QString::fromLatin1(name));
        // The file object goes at the end of each round and closes the file, so both are complete
        // on disk before they are opened.
        QFile media(files.back());
        ASSERT_TRUE(media.open(QIODevice::WriteOnly));
        // The content does not matter, as the test looks only at which file is taken and which
        // windows show.
        media.write("not really audio");
    }
    ImportPipeline& importer = delegate->engine().importer();
    app->shown();
    app->dismissWindow(QStringLiteral("start"));
    delegate->openFiles(files);
    EXPECT_EQ(importer.file(), files[0]);
    EXPECT_TRUE(visible("start"));
    // Lets the first preparation come to rest, so that the second file does not arrive in the
    // middle of it.
    ASSERT_TRUE(waitUntil([&] { return !importer.stage().busy(); }));

    // During a session the file is prepared all the same, and the captions stay in front.
    delegate->handleHotKey(HotKeyAction::startStop);
    ASSERT_TRUE(waitUntil([&] { return delegate->engine().eventActive(); }));
    // Hidden first, so that a visible start window afterwards could only come from `openFiles`.
    app->dismissWindow(QStringLiteral("start"));
    delegate->openFiles({files[1]});
    EXPECT_EQ(importer.file(), files[1]);
    EXPECT_FALSE(visible("start"));

    endSession();
}

TEST_F(Scenes, QuitDuringASessionStopsTheRecognizer) {
    ASSERT_TRUE(QCoro::waitFor(delegate->engine().startSession(QStringLiteral("Weekly"), false)));
    // The session's start can be over before its recognizer has been made, so that is waited for
    // on its own.
    ASSERT_TRUE(waitUntil([&] { return !recognizers->made.empty(); }));
    auto transcriber = recognizers->made.back();
    transcriber->open();
    // Opening is not enough: the exit is to stop the recognizer that the session currently holds,
    // so this one has to have become current first.
    ASSERT_TRUE(
        waitUntil([&] { return delegate->engine().recognizer().box().current() == transcriber; }));

    delegate->prepareForExit();
    EXPECT_TRUE(transcriber->stopped);
    EXPECT_TRUE(home.hasLogLine("[app] recognizer stopped"));
}

// The exit runs no destructors: a setting that a full disk refused, and that is still
// pending when there is room again, is written by the quit.
TEST(Quit, WritesTheSettingsThatAFullDiskRefused) {
    TempHome home;
    // Mounted over the settings folder before the delegate is made, so the settings live on this
    // disk from the start. It holds 256 KiB, which is quick to fill.
    test::SmallDisk disk(home.path(QStringLiteral("config/Pelnor")), 256 * 1024);
    // Mounting needs rights that not every machine grants, and without a small disk there is
    // nothing to test.
    if (!disk.mounted()) {
        GTEST_SKIP() << "no file system of our own can be mounted here: "
                     << disk.error().toStdString();
    }
    AppDelegate delegate(home.services());
    Settings& settings = *delegate.engine().services().settings;
    // If nothing could be written, the disk was not really filled by this call and the refusal
    // below would prove little.
    ASSERT_GT(disk.fill(), 0u);
    settings.setValue(QStringLiteral("userName"), QStringLiteral("Fully"));
    EXPECT_FALSE(settings.sync());
    // Runs queued work while the disk is still full, so a write put off until now is refused as
    // well and the value is left for the quit.
    QCoreApplication::processEvents();
    disk.free();

    delegate.prepareForExit();
    QFile file(home.settingsFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Reads the file itself. The settings object would give the new name from memory whether or
    // not it was written.
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().value("userName").toString(),
              "Fully");
}

TEST_F(Scenes, ARequiredUpdateCoversTheGatedWindowsOnlyWhileNoSessionRuns) {
    pelnor::test::FakeHttpServer server;
    std::string descriptor = R"({"version":"9.0","build":"1","file":"pelnor.deb","sha256":")" +
                             std::string(64, 'a') + R"("})";
    // The handlers capture both strings by reference, so assigning a new text changes the next
    // answer without setting up the server again.
    std::string versions = "{}";
    server.on("GET", "/corvela/versions.json", [&](const pelnor::test::FakeHttpServer::Request&) {
        return pelnor::test::FakeHttpServer::Reply{.body = versions};
    });
    server.on("GET", "/corvela/downloads/latest.json",
              [&](const pelnor::test::FakeHttpServer::Request&) {
                  return pelnor::test::FakeHttpServer::Reply{.body = descriptor};
              });
    auto network = std::make_shared<QNetworkAccessManager>();
    // The running program counts as version 1.0, build 5, so the 9.0 on offer is newer.
    UpdateChecker checker(QUrl(QString::fromStdString(server.url())), "1.0", "5", network,
                          home.clock);
    DirectUpdater updater(network, home.path("downloads"), {});
    UpdateGate gate(delegate->engine(), checker, updater);
    // The old app goes before the new one is built, so the delegate is left with the actions of
    // the app that knows the gate.
    app.reset();
    app = std::make_unique<PelnorApp>(*delegate, false, &gate);
    QCoro::waitFor(checker.check());
    // With an empty answer for the versions the update counts as required; only the later
    // "enforce": false makes it optional.
    ASSERT_TRUE(gate.blocked());
    EXPECT_EQ(gate.body(), "Version 9.0 (1) is out; you have " +
                               QCoreApplication::applicationVersion() +
                               " (5). Update to keep "
                               "using the app.");

    app->shown();
    QQuickWindow* start = app->window(QStringLiteral("start"));
    ASSERT_NE(start, nullptr);
    const QQuickItem* cover = itemNamed(start->contentItem(), QStringLiteral("updateRequired"));
    ASSERT_NE(cover, nullptr);
    EXPECT_TRUE(cover->isVisible());
    // Covering is not enough by itself: the content is disabled too, so it takes neither clicks
    // nor keys.
    EXPECT_FALSE(itemNamed(start->contentItem(), QStringLiteral("mainWindowContent"))->isEnabled());
    // The cover's button started the download once, by itself; it failed here (no file).
    ASSERT_TRUE(waitUntil([&] { return updater.phase() == DirectUpdater::Phase::failed; }));
    // The release is stored as text, version and build together, which is how a second unasked
    // start for it is recognized.
    EXPECT_EQ(home.services().settings->string("updateStartedUnasked"), "9.0 (1)");
    const auto downloads = [&] {
        int count = 0;
        for (const auto& request : server.requests()) {
            // Adds 1 for a request of the package and 0 for the others, so the two JSON files do
            // not count.
            count += request.path == "/corvela/downloads/pelnor.deb";
        }
        return count;
    };
    EXPECT_EQ(downloads(), 1);
    gate.installButtonShown();
    EXPECT_EQ(downloads(), 1) << "not again for the same release";

    // The end window is never covered; during a session nothing is.
    app->openWindow(QStringLiteral("end"), true);
    EXPECT_EQ(itemNamed(app->window(QStringLiteral("end"))->contentItem(),
                        QStringLiteral("updateRequired")),
              nullptr);
    delegate->engine().session().setEventActive(true);
    // The gate follows the session flag at once in both directions, with no new check in between.
    EXPECT_FALSE(gate.blocked());
    EXPECT_FALSE(cover->isVisible());
    delegate->engine().session().setEventActive(false);
    EXPECT_TRUE(cover->isVisible());

    // An optional update shows the notice bar instead.
    versions = R"({"enforce":false})";
    QCoro::waitFor(checker.check());
    EXPECT_FALSE(cover->isVisible());
    const QQuickItem* notice = itemNamed(start->contentItem(), QStringLiteral("updateNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(gate.noticeText(), "Version 9.0 (1) is out");
    // The gate, the updater and the checker are locals that go at the end of this test, before
    // teardown runs. The app holds the gate's address, so it has to go first.
    app.reset();
}

TEST_F(Scenes, TheRenderRunsMainWindowIsTheLibraryOnItsProjectWithOrWithoutItsQuestions) {
    Engine& engine = delegate->engine();
    // False means success here: what comes back is true only when the project could not be made.
    ASSERT_FALSE(engine.knowledge().createProject(QStringLiteral("Apollo")));
    // Done before the window is made, so that the library already knows the project it is to open.
    engine.knowledge().refreshKnowledgeBase();
    for (const bool ask : {false, true}) {
        // `makeWindow` hands the window to the caller, unlike `openWindow`, whose windows stay
        // with the app. Each round therefore gets a fresh one with its own starting values.
        const std::unique_ptr<QQuickWindow> window(
            app->makeWindow(QStringLiteral("mainSnapshot"),
                            {{QStringLiteral("initialProject"), QStringLiteral("Apollo")},
                             {QStringLiteral("initialAsk"), ask}}));
        ASSERT_NE(window, nullptr) << home.logLines("[app] the window").join("\n").toStdString();
        window->show();
        const QQuickItem* title = itemNamed(window->contentItem(), QStringLiteral("project-title"));
        ASSERT_NE(title, nullptr) << "the library, not the start card alone";
        EXPECT_EQ(title->property("text").toString(), "Apollo");
        EXPECT_EQ(itemNamed(window->contentItem(), QStringLiteral("startMenu")), nullptr);
        if (ask) {
            // Waited for, because the page with the questions may appear only after the window is
            // up.
            EXPECT_TRUE(waitUntil([&] {
                return itemNamed(window->contentItem(), QStringLiteral("project-ask-page")) !=
                       nullptr;
            }));
        }
    }
}

TEST_F(Scenes, TheRenderRunWritesTheMainWindowInBothLooksAtItsSize) {
    using namespace std::chrono_literals;
    const QString folder = home.path("data/Pelnor/demo-render");
    bool done = false;
    QStringList written;
    // Takes its values as parameters instead of capturing them: the lambda object is gone at the
    // end of this statement while the coroutine goes on, and only parameters are kept in the
    // coroutine's frame.
    auto rendering = [](PelnorApp* app, QString folder, std::shared_ptr<pelnor::Clock> clock,
                        bool* done, QStringList* written) -> QCoro::Task<> {
        *written = co_await DemoRender::render(*app, "main", "en", folder, clock);
        *done = true;
    }(app.get(), folder, home.clock, &done, &written);
    // Two pages, main and ask, in two looks, dark and light, make four pictures with one pause
    // each.
    for (int shot = 0; shot < 4; ++shot) {
        // Time that passes before the pause begins does not count towards it, so the clock is
        // moved only once the render is waiting on it.
        ASSERT_TRUE(waitUntil([&] { return home.clock->pending_sleeps() == 1; }));
        // The window just shown takes its size and is drawn before the time is up.
        QCoreApplication::processEvents();
        home.clock->advance(2500ms);
    }
    ASSERT_TRUE(waitUntil([&] { return done; }));
    const QStringList expected{"mac-main-dark.png", "mac-ask-dark.png", "mac-main-light.png",
                               "mac-ask-light.png"};
    EXPECT_EQ(written, expected);
    for (const QString& name : expected) {
        const QImage image(folder + "/" + name);
        // The width and height constants are in points, so a picture has to be twice as wide and
        // twice as high in pixels.
        EXPECT_EQ(image.size(), QSize(DemoRender::kMainWidth, DemoRender::kMainHeight) * 2)
            << name.toStdString() << ": two pixels per point";
    }
    const QImage dark(folder + "/mac-main-dark.png");
    const QImage light(folder + "/mac-main-light.png");
    // Pixel (1200, 800) is point (600, 400) at two pixels per point. The dark look must be less
    // bright there than the light one.
    EXPECT_LT(qGray(dark.pixel(1200, 800)), qGray(light.pixel(1200, 800))) << "the looks differ";

    // A run in Chinese writes beside the English files, not over them.
    const auto modified = [&](const QString& name) {
        return QFileInfo(folder + "/" + name).lastModified(QTimeZone::UTC);
    };
    const QDateTime englishWritten = modified("mac-main-dark.png");
    // Runs at once up to its first pause. The clock has to be advanced four times before the
    // result is waited for, or that wait would not end.
    QCoro::Task<QStringList> chinese = DemoRender::render(*app, "main", "zh", folder, home.clock);
    for (int shot = 0; shot < 4; ++shot) {
        ASSERT_TRUE(waitUntil([&] { return home.clock->pending_sleeps() == 1; }));
        QCoreApplication::processEvents();
        home.clock->advance(2500ms);
    }
    EXPECT_EQ(QCoro::waitFor(std::move(chinese)),
              (QStringList{"mac-main-dark-zh.png", "mac-ask-dark-zh.png", "mac-main-light-zh.png",
                           "mac-ask-light-zh.png"}));
    // Four English and four Chinese pictures, with nothing else left in the folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 8);
    // The count alone would not show an English file written a second time; its unchanged time
    // does.
    EXPECT_EQ(modified("mac-main-dark.png"), englishWritten);

    // The session screen draws the program's own caption overlay, which is not there:
    // nothing is written.
    const QString empty = home.path("data/session-render");
    // The clock is not moved here, so this also shows that the render gives up before its first
    // pause.
    EXPECT_TRUE(
        QCoro::waitFor(DemoRender::render(*app, "session", "en", empty, home.clock)).isEmpty());
    // The list is empty for a folder that was never made as well as for one without files.
    EXPECT_TRUE(QDir(empty).entryList(QDir::Files).isEmpty());
}

} // namespace
} // namespace corvela
