/*
 * Drives the caption overlay through its real QML view and a real engine: lines are committed to
 * the engine, the view lays them out, and clicks, keys and wheel turns sent to its windows must
 * come back as changes in the engine, the settings or files. A base fixture builds the engine on a
 * temporary home and loads the view at a chosen size; two derived fixtures prepare the home or the
 * language catalog before that engine exists. Menus and dialogs are windows of their own, so
 * static helpers look through the top-level windows. Layout and recognizer starts finish later,
 * hence the waits before many checks.
 */
#include "captions/screens/CaptionOverlay.h"
#include "captions/screens/OverlayPickers.h"
#include "captions/screens/SpeakerTag.h"
#include "captions/screens/TranscriptClearing.h"

#include "audio/AudioInputDevice.h"
#include "audio/LevelMeter.h"
#include "languages/L10n.h"
#include "languages/LanguageCatalog.h"
#include "notes/NotesEngine.h"
#include "platform/locales/FakeLanguageSources.h"
#include "platform/sound/FakeSoundServer.h"
#include "recognition/ModelStore.h"
#include "session/Engine.h"
#include "session/live/AudioControl.h"
#include "session/live/RecognizerControl.h"
#include "settings/Settings.h"
#include "shell/Appearance.h"

#include "Contrast.h"
#include "GatedRecognizers.h"
#include "Screen.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <QtQuickTest/quicktest.h>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace corvela {
namespace {

using pelnor::test::waitUntil;
using test::contrast;
using test::Screen;

// The one input the fake sound server lists, so that the engine under test does not depend on the
// microphones of the machine that runs it.
const SoundServer::Source kMicrophone{1, "usb", "USB Microphone", 16'000, 1, false};

// The caption overlay's card on the whole controller in a temporary home, with fakes only at
// the platform edge; lines come in as the recognizer's finals do.
class OverlayView : public ::testing::Test {
protected:
    // Everything the engine is to find must be in place before it is constructed: the services are
    // adjusted first, the sound server is given its source and made the one AudioInputDevice uses,
    // and then the services are moved into the engine. Derived fixtures rely on this and do their
    // own preparation before calling it.
    void SetUp() override {
        // No on-device chat model: the wide toolbar has no recognizer switch.
        home.onDeviceModel->setState(OnDeviceModel::State::NotInstalled);
        Services services = home.services();
        services.settings->setValue("defaultLanguage", QStringLiteral("en"));
        services.recognizers = recognizers;
        // The cast is unchecked: it holds only as long as the temporary home puts a
        // FakeSoundServer into its services. The fixture keeps its own share, so the fake outlives
        // the move of the services.
        sound = std::static_pointer_cast<FakeSoundServer>(services.soundServer);
        sound->setSources({kMicrophone});
        AudioInputDevice::useServer(sound);
        // After the move the local services are spent; from here on the tests reach the settings
        // and the rest through engine->services().
        engine = std::make_unique<Engine>(std::move(services));
        engine->applyAiSettings();
    }
    // The view goes first, because it was given a bare pointer to the engine. The engine itself
    // lives on until the fixture is destroyed, which lets derived fixtures still ask it about its
    // last recognizer start after calling this.
    void TearDown() override {
        screen.reset();
        recognizers->releaseAll();
        // The server was set through a static call, so it would stay in force for the next test in
        // the process if it were not taken back here.
        AudioInputDevice::useServer(nullptr);
    }

    // Builds the view at the given size and returns the overlay object its root exposes, or null
    // when the view did not load, which callers turn into a fatal failure. Calling it again
    // replaces the view, so overlay and item pointers taken from the former one must not be used
    // any more.
    CaptionOverlay* load(QSize size) {
        screen = std::make_unique<Screen>(
            QStringLiteral("Pelnor.Captions"), QStringLiteral("OverlayView"),
            QVariantMap{{QStringLiteral("engine"), QVariant::fromValue(engine.get())}}, size);
        // A fatal googletest assertion can stand only in a function that returns void, so the
        // failure is passed on as a null result.
        if (!screen->ready()) {
            return nullptr;
        }
        auto* overlay = screen->root()->property("overlay").value<CaptionOverlay*>();
        EXPECT_TRUE(overlay);
        screen->settle();
        return overlay;
    }
    // Feeds one finished line for a numbered speaker into the engine's captions, with the
    // remaining arguments the same for each line. It goes through the same object that keeps the
    // holds, so a line committed while the user reads back waits there and does not reach the
    // rows.
    void commit(const QString& text, int speaker) {
        engine->captions().commitLine(text, speaker, std::nullopt, 0, true, std::nullopt);
    }
    bool reading() const {
        return engine->captions().captionHolds().contains(CaptionHold::reading);
    }
    QQuickItem* list() const { return screen->find(QStringLiteral("captions-list")); }
    // The rows drawn in the list that its top or bottom edge cuts, by name.
    QStringList cutRows() const {
        // Row positions and contentY are both in the list's content coordinates, so the visible
        // band runs from contentY to contentY plus the height. With contentY 100 and height 180, a
        // row from 90 to 130 is cut at the top and a row from 285 to 310 is out of view and not
        // reported.
        QQuickItem* view = list();
        const double top = view->property("contentY").toDouble();
        const double bottom = top + view->height();
        QStringList cut;
        const int count = view->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            // An index may have no item at the moment, because a list view makes items for the
            // rows near its visible part; the lookup is then empty and the index adds nothing.
            for (QQuickItem* row : screen->findAll(QStringLiteral("caption-row-%1").arg(i))) {
                if (!row->isVisible() || row->opacity() == 0 || row->y() + row->height() <= top ||
                    row->y() >= bottom) {
                    continue;
                }
                // Half a unit of tolerance keeps fractional layout positions from counting as a
                // cut: with the top at 100, a row at 99.7 passes and one at 99.4 is reported.
                if (row->y() < top - 0.5 || row->y() + row->height() > bottom + 0.5) {
                    cut.append(row->objectName());
                }
            }
        }
        return cut;
    }
    bool atEnd() const { return list()->property("atYEnd").toBool(); }
    // Where the list stands, for a failure's message.
    std::string where() const {
        QQuickItem* view = list();
        return QStringLiteral("contentY %1 originY %2 height %3 contentHeight %4")
            .arg(view->property("contentY").toDouble())
            .arg(view->property("originY").toDouble())
            .arg(view->height())
            .arg(view->property("contentHeight").toDouble())
            .toStdString();
    }
    // The mouse wheel turned over the list: `notches` up (positive) or down.
    void wheel(int notches) {
        // The event is aimed at the list's centre, so that it is the list and not the toolbar that
        // gets it.
        QQuickItem* view = list();
        const QPointF at = view->mapToScene(QPointF(view->width() / 2, view->height() / 2));
        // Qt counts wheel turns in eighths of a degree, 120 to a usual notch: three notches up
        // become one event with an angle of 360. The pixel delta stays empty, as for a plain mouse
        // wheel.
        QWheelEvent event(at, screen->window()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Sending, unlike posting, delivers the event before the call returns. A test can
        // therefore look at the list, or change the captions, before the next frame is drawn.
        QGuiApplication::sendEvent(screen->window(), &event);
    }
    // The centre of a row in the window.
    QPoint centreOf(const QString& name) const {
        // An item that is not found gives the point (0, 0), so a wrong name shows up as a click in
        // the window's corner and not as a failure here.
        QQuickItem* item = screen->find(name);
        return item ? item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint()
                    : QPoint();
    }
    // A mouse drag over the window from `from` to `to`, in steps as a hand moves.
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(screen->window(), Qt::LeftButton, Qt::NoModifier, from);
        // Eight equal moves: from (10, 10) to (10, 90) the pointer passes y = 20, 30 and so on.
        // The last move ends exactly at the target, so the button is released where the pointer
        // already is.
        for (int step = 1; step <= 8; ++step) {
            QTest::mouseMove(screen->window(), from + (to - from) * step / 8);
        }
        QTest::mouseRelease(screen->window(), Qt::LeftButton, Qt::NoModifier, to);
        screen->settle();
    }
    // The name of the header's `control` in the toolbar that shows.
    QString shownControl(const char* control) const {
        // The three toolbar forms are looked up in turn and the first visible one gives the name,
        // for instance "overlay-medium-end". The result is empty when none shows, as while the
        // pick bar stands in their place. Each form must have the control, since the lookup is
        // used without a null check.
        for (const char* form : {"wide", "medium", "narrow"}) {
            const QString name =
                QStringLiteral("overlay-%1-%2").arg(QLatin1String(form), QLatin1String(control));
            if (screen->find(name)->isVisible()) {
                return name;
            }
        }
        return {};
    }
    // The items named `name` in any of the program's windows, shown or not: the menus, the
    // rename popover and its questions are windows of their own.
    static QList<QQuickItem*> allAnywhere(const QString& name) {
        QList<QQuickItem*> found;
        // Popups get top-level windows of their own, so a search from the overlay's root would
        // miss them. Windows that are not Qt Quick windows have no item tree and are passed over.
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            auto* quick = qobject_cast<QQuickWindow*>(window);
            if (!quick) {
                continue;
            }
            // The walk follows visual children, not QObject children, because an item made by a
            // view or shown in a popup need not be a QObject descendant of what it is drawn in.
            // The explicit stack takes the last child first, so matches do not come in drawing
            // order.
            std::vector<QQuickItem*> items{quick->contentItem()};
            while (!items.empty()) {
                QQuickItem* item = items.back();
                items.pop_back();
                if (item->objectName() == name) {
                    found << item;
                }
                for (QQuickItem* child : item->childItems()) {
                    items.push_back(child);
                }
            }
        }
        return found;
    }
    // The visible item named `name` in any of the program's shown windows.
    static QQuickItem* shownAnywhere(const QString& name) {
        for (QQuickItem* item : allAnywhere(name)) {
            // An item's own visibility says nothing about its window: the items of a closed menu
            // can still count as visible while the window around them is hidden. Both are checked,
            // and items without a window are left out.
            if (item->isVisible() && item->window() && item->window()->isVisible()) {
                return item;
            }
        }
        return nullptr;
    }
    // A left click at the centre of an item that shows in a window of its own, once the popup
    // it lies in has finished opening and its window has laid it out: a popup that still
    // moves in or grows takes the click elsewhere.
    static bool clickAnywhere(const QString& name) {
        // A missing or disabled item gives false and no click, and so does a popup that does not
        // finish opening. Callers wrap the call in a fatal assertion, which reports the failure at
        // their own line.
        QQuickItem* item = shownAnywhere(name);
        if (!item || !item->isEnabled()) {
            return false;
        }
        // The climb goes through QObject parents, since a popup is an object and not an item and
        // so does not appear among visual parents. The class is matched by its name, and an item
        // outside any popup simply skips this wait.
        for (QObject* up = item; up; up = up->parent()) {
            if (up->inherits("QQuickPopup")) {
                if (!waitUntil([&] { return up->property("opened").toBool(); })) {
                    return false;
                }
                break;
            }
        }
        // The position is computed only after the window has done its pending layout; taken
        // earlier, it could be that of a row which has yet to move.
        if (!QQuickTest::qWaitForPolish(item->window(), 30'000)) {
            return false;
        }
        // Scene coordinates are relative to the item's own window, which is why the click goes to
        // that window and not to the overlay's.
        QTest::mouseClick(
            item->window(), Qt::LeftButton, Qt::NoModifier,
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        return true;
    }
    // Whether the menu that holds the item named `name` is open.
    static bool menuOpen(const QString& name) {
        // Hidden items count here, so a menu that exists but is closed is still found and reported
        // as closed. Exactly one match is required: with none the menu has not been made, and with
        // several the name does not tell which menu is meant.
        const QList<QQuickItem*> items = allAnywhere(name);
        if (items.size() != 1) {
            return false;
        }
        for (QObject* up = items.front(); up; up = up->parent()) {
            if (up->inherits("QQuickMenu")) {
                return up->property("opened").toBool();
            }
        }
        return false;
    }
    // Letters typed into the window of `field`, one key at a time.
    static void typeInto(QQuickItem* field, const char* text) {
        // Keys are sent to the window, which passes them to the item that has the focus. Callers
        // wait until the field has active focus, or the first letters would go elsewhere.
        for (const char* c = text; *c; ++c) {
            QTest::keyClick(static_cast<QWindow*>(field->window()), *c);
        }
    }
    // The window of a popover, a dialog or a menu grabbed in Chinese and English, each in the
    // light and the dark palette, into the screens folder.
    void grabPopover(QQuickItem* inside, const QString& name) {
        // Each call writes four files: the name "clear-dialog" gives clear-dialog-zh-light.png,
        // clear-dialog-zh-dark.png and the same two for en. It leaves the view in English with the
        // light palette, which the texts expected later in the tests depend on. The popup must
        // stay open throughout.
        const QString folder = QStringLiteral(CAPTIONS_SCREENS_DIR);
        QDir().mkpath(folder);
        QQuickWindow* window = inside->window();
        for (const QString& lang : {QStringLiteral("zh"), QStringLiteral("en")}) {
            switchLanguage(lang);
            // The font is chosen from the language now in force, so this must follow the switch.
            Appearance::applyFont(L10n::lang());
            for (const bool dark : {false, true}) {
                Appearance::apply(dark ? Appearance::Look::dark : Appearance::Look::light);
                // The popover's window has a look of its own to set; with the overlay's window
                // alone, the grabbed one could stay in the former palette.
                Appearance::applyTo(screen->window());
                Appearance::applyTo(window);
                screen->settle();
                QCoreApplication::processEvents();
                const QImage image = window->grabWindow();
                const QString file = folder + u'/' + name + u'-' + lang + u'-' +
                                     (dark ? QStringLiteral("dark") : QStringLiteral("light")) +
                                     QStringLiteral(".png");
                EXPECT_TRUE(!image.isNull() && image.save(file)) << file.toStdString();
            }
        }
        // Look and font are set through static calls and would outlast this helper, so the light
        // look and English are put back for the rest of the test and for those after it.
        Appearance::apply(Appearance::Look::light);
        Appearance::applyTo(screen->window());
        Appearance::applyTo(window);
        switchLanguage(QStringLiteral("en"));
        Appearance::applyFont(L10n::lang());
        screen->settle();
    }
    void switchLanguage(const QString& lang) {
        // Writing the setting is half of the step; applying the settings afterwards, as SetUp
        // does, is what lets the engine take up the new language. Rows are laid out again as a
        // result, so a caller that measures the list has to wait for it to come to rest.
        engine->services().settings->setValue("defaultLanguage", lang);
        engine->applyAiSettings();
    }

    // The members' order matters, because they are destroyed in reverse: the view before the
    // engine it points to, and the engine before the home whose folder and fakes it uses.
    test::TempHome home;
    // Shared with the engine's services, so that a test can see each recognizer the engine has
    // asked for and decide when, and with what result, its start ends.
    std::shared_ptr<test::GatedRecognizers> recognizers =
        std::make_shared<test::GatedRecognizers>();
    std::shared_ptr<FakeSoundServer> sound;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Screen> screen;
};

// In every shot, the mark of a toolbar toggle (its symbol and label) reads 3:1 on the toolbar
// at the corner of its capsule, out of use or not.
void expectMarkReads(const QStringList& shots, const QQuickItem* toggle) {
    // The rectangle is in scene units and is used directly on the pixels of the pictures, which
    // therefore have to be taken at one pixel per unit and with the toggle where it stands now.
    // Rounding outward keeps the edge pixels in.
    const QRect area =
        toggle->mapRectToScene(QRectF(0, 0, toggle->width(), toggle->height())).toAlignedRect();
    for (const QString& shot : shots) {
        const QImage image(shot);
        // A fatal assertion in a helper ends the helper and not the test that called it; the
        // calling test goes on after the failure is recorded.
        ASSERT_FALSE(image.isNull()) << shot.toStdString();
        // One pixel in from the corner, the capsule's rounding leaves the toolbar uncovered, so
        // this pixel gives the background to compare with.
        const QRgb toolbar = image.pixel(area.topLeft() + QPoint(1, 1));
        // Two equal colours have a contrast of 1, the lowest there is. The loop keeps the highest
        // contrast found, so one pixel of the mark that reaches 3:1 is enough. The bounds are
        // inclusive because QRect's bottom and right name the last pixel inside.
        double mark = 1;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                mark = std::max(mark, contrast(image.pixel(x, y), toolbar));
            }
        }
        EXPECT_GE(mark, 3.0) << shot.toStdString() << " " << toggle->objectName().toStdString();
    }
}

TEST_F(OverlayView, ScrollingBackHoldsTheCaptionsUntilLatest) {
    CaptionOverlay* overlay = load(QSize(640, 220));
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(screen->find(QStringLiteral("captions-waiting"))->isVisible());
    EXPECT_EQ(screen->find(QStringLiteral("captions-waiting"))->property("text"),
              "Waiting for audio…");
    EXPECT_FALSE(screen->find(QStringLiteral("captions-latest"))->isVisible());
    screen->grab(QStringLiteral("captions"), QStringLiteral("overlay-waiting"),
                 [this](const QString& lang) { switchLanguage(lang); });

    for (int i = 1; i <= 12; ++i) {
        commit(QStringLiteral("Line number %1 of the weekly meeting").arg(i), i <= 6 ? 1 : 2);
    }
    engine->renameSpeaker(2, QStringLiteral("Ana"));
    // A translation belongs to a line's id, not to its row. It is set on the twelfth line, row 11,
    // which then shows the translation as its main text and the spoken words as the original.
    engine->captions().editCaptions([](CaptionModel& captions) {
        const int id = captions.lines.back().id;
        captions.setTranslation(id, QStringLiteral("第十二行"));
    });
    // The text carries both languages around the slash, and the view shows the half for the
    // language in use. It takes a row of its own, the thirteenth, at index 12.
    engine->captions().statusLine(QStringLiteral("状态 / Translation is on"));
    screen->settle();
    EXPECT_FALSE(screen->find(QStringLiteral("captions-waiting"))->isVisible());
    EXPECT_EQ(overlay->rows()->count(), 13);
    // The list moves to the newest line over some frames; a check for cut rows made before it
    // arrives would measure a position on the way.
    ASSERT_TRUE(waitUntil([&] { return atEnd(); })) << "the newest line is in view: " << where();
    EXPECT_EQ(cutRows(), QStringList()) << "no half row under the toolbar: " << where();
    EXPECT_EQ(screen->find(QStringLiteral("caption-text-12"))->property("text"),
              "Translation is on");
    EXPECT_EQ(screen->find(QStringLiteral("caption-text-11"))->property("text"), "第十二行");
    EXPECT_TRUE(screen->find(QStringLiteral("caption-original-11"))->isVisible());
    EXPECT_FALSE(screen->find(QStringLiteral("caption-original-12"))->isVisible());
    EXPECT_EQ(screen->find(QStringLiteral("speaker-tag-6"))->property("text"), "Ana");
    EXPECT_TRUE(screen->findAll(QStringLiteral("speaker-tag-7")).isEmpty())
        << "the turn goes on: no tag";
    screen->grab(QStringLiteral("captions"), QStringLiteral("overlay-captions"),
                 [this](const QString& lang) { switchLanguage(lang); });

    // The grab's language switches lay the rows out again in each language's font, and the
    // list follows the newest line once more: the user's wheel comes after that.
    ASSERT_TRUE(waitUntil([&] { return atEnd() && !list()->property("moving").toBool(); }))
        << where();

    // The wheel turned up: the user reads back, the lines hold still.
    wheel(3);
    ASSERT_TRUE(waitUntil([&] { return !overlay->following(); })) << where();
    // The motion has to end before contentY is noted, or the scroll's own last steps would look
    // like a view that did not hold still.
    ASSERT_TRUE(waitUntil([&] { return !list()->property("moving").toBool(); }));
    EXPECT_TRUE(reading());
    const double contentY = list()->property("contentY").toDouble();
    // These three lines reach the engine but are held back while the user reads: the rows stay at
    // 13. The click on the button releases them at once, 13 + 3 = 16.
    for (int i = 13; i <= 15; ++i) {
        commit(QStringLiteral("Line number %1 while reading").arg(i), 2);
    }
    screen->settle();
    EXPECT_EQ(overlay->rows()->count(), 13) << "held";
    EXPECT_EQ(list()->property("contentY").toDouble(), contentY) << "the view stays";
    QQuickItem* latest = screen->find(QStringLiteral("captions-latest"));
    ASSERT_TRUE(latest->isVisible());
    EXPECT_EQ(Screen::accessibleName(latest), "Back to the newest captions");
    screen->grab(QStringLiteral("captions"), QStringLiteral("overlay-reading"),
                 [this](const QString& lang) { switchLanguage(lang); });

    ASSERT_TRUE(screen->click(latest));
    EXPECT_TRUE(overlay->following());
    EXPECT_FALSE(reading());
    EXPECT_EQ(overlay->rows()->count(), 16);
    ASSERT_TRUE(waitUntil([&] { return atEnd(); }));
    EXPECT_FALSE(latest->isVisible());
}

// A wheel scroll starts its motion on the next frame: captions that change before it (a
// partial, a line) do not take the list back to the newest line and end the user's scroll.
TEST_F(OverlayView, CaptionsArrivingAsTheWheelTurnsDoNotUndoTheScroll) {
    CaptionOverlay* overlay = load(QSize(640, 220));
    ASSERT_TRUE(overlay);
    // Twelve lines are more than a panel 220 high can show, so there is something above to scroll
    // to.
    for (int i = 1; i <= 12; ++i) {
        commit(QStringLiteral("Line number %1 of the weekly meeting").arg(i), 1);
    }
    screen->settle();
    ASSERT_TRUE(waitUntil([&] { return atEnd(); })) << where();

    wheel(3);
    // Nothing between the wheel and the two caption changes may run the event loop. A settle here
    // would let the scroll get under way, and the moment this test is about would have passed.
    ASSERT_TRUE(list()->property("moving").toBool()) << "the wheel set the list moving";
    engine->captions().editCaptions(
        [](CaptionModel& captions) { captions.showPartial(QStringLiteral("And then")); });
    commit(QStringLiteral("Line number 13 as the wheel turns"), 1);
    // Where the list ends up is judged once the motion is over. Having left the end, it must hold
    // the captions and offer the way back.
    ASSERT_TRUE(waitUntil([&] { return !list()->property("moving").toBool(); })) << where();
    EXPECT_FALSE(overlay->following()) << where();
    EXPECT_TRUE(reading());
    EXPECT_FALSE(atEnd());
    EXPECT_TRUE(screen->find(QStringLiteral("captions-latest"))->isVisible());
}

TEST_F(OverlayView, WhilePausedForTheEndFormTheBannerCoversTheCaptionsAndAsksForIt) {
    CaptionOverlay* overlay = load(QSize(640, 220));
    ASSERT_TRUE(overlay);
    commit(QStringLiteral("We agreed on Thursday."), 1);
    engine->session().setEventActive(true);
    engine->pauseForEnding();
    screen->settle();
    QQuickItem* banner = screen->find(QStringLiteral("captions-paused"));
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(Screen::accessibleName(banner), "Paused, waiting for the end-session dialog");
    // The click helper reports false when the item cannot take the click. Here the row is still in
    // the list and the banner lies over it.
    EXPECT_FALSE(screen->click(QStringLiteral("caption-text-0"))) << "covered by the banner";
    EXPECT_EQ(list()->opacity(), 0) << "no caption runs into the banner's line";
    screen->grab(QStringLiteral("captions"), QStringLiteral("overlay-paused"),
                 [this](const QString& lang) { switchLanguage(lang); });

    // The root's signals are declared in QML and have no C++ member to point to, so the spy has to
    // name the signal by its text.
    QSignalSpy ends(screen->root(), SIGNAL(endRequested()));
    ASSERT_TRUE(screen->click(QStringLiteral("captions-show-end-dialog")));
    EXPECT_EQ(ends.count(), 1);
    // The toolbar's own button must ask for the same thing as the banner's, so the one spy counts
    // 1 and then 2. The helper finds whichever form shows at this width.
    ASSERT_TRUE(screen->click(shownControl("end")));
    EXPECT_EQ(ends.count(), 2);

    engine->resumeFromEnding();
    screen->settle();
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(list()->opacity(), 1);
}

TEST_F(OverlayView, ADragAcrossThreeRowsAndCtrlCCopyThemWithSpeakersAndTranslation) {
    CaptionOverlay* overlay = load(QSize(640, 420));
    ASSERT_TRUE(overlay);
    commit(QStringLiteral("Shall we start?"), 1);
    commit(QStringLiteral("Yes, the budget first."), 2);
    commit(QStringLiteral("Es sind zwölf Prozent."), 3);
    commit(QStringLiteral("Thanks."), 1);
    engine->renameSpeaker(1, QStringLiteral("Ana"));
    // The id is read before the edit because translations are filed under ids; row 2 is the third
    // line, the one in German.
    const int translated = engine->captions().displayedLines()[2].id;
    engine->captions().editCaptions([&](CaptionModel& captions) {
        captions.setTranslation(translated, QStringLiteral("It is twelve percent."));
    });
    screen->settle();
    ASSERT_TRUE(waitUntil([&] { return atEnd(); }));
    EXPECT_FALSE(screen->find(QStringLiteral("pick-bar"))->isVisible());

    // Pressing on row 0 and releasing on row 2 picks both ends and the row between. Row 3, by the
    // same speaker as row 0, must stay out, so the count is 3.
    drag(centreOf(QStringLiteral("caption-row-0")), centreOf(QStringLiteral("caption-row-2")));
    ASSERT_TRUE(overlay->picking());
    EXPECT_EQ(overlay->pickedCount(), 3);
    EXPECT_TRUE(engine->captions().captionHolds().contains(CaptionHold::selecting));
    EXPECT_TRUE(screen->find(QStringLiteral("pick-bar"))->isVisible());
    EXPECT_EQ(shownControl("end"), QString()) << "the pick bar in the toolbar's place";
    EXPECT_EQ(screen->find(QStringLiteral("pick-count"))->property("text"),
              "3 selected, Shift-click for a run");
    EXPECT_TRUE(screen->find(QStringLiteral("pick-copy"))->isEnabled());
    screen->grab(QStringLiteral("captions"), QStringLiteral("overlay-picking"),
                 [this](const QString& lang) { switchLanguage(lang); });

    // Emptied first, so that a key press which copies nothing cannot pass on text left from
    // before.
    QGuiApplication::clipboard()->clear();
    screen->key(Qt::Key_C, Qt::ControlModifier);
    // Each line is the speaker's name, or the S-number where none was given, then the text; a
    // translation follows on an indented line after an arrow. The comparison is on UTF-8 bytes,
    // where c3 b6 is the umlaut and e2 86 92 the arrow, and there is no line break at the end.
    EXPECT_EQ(
        QGuiApplication::clipboard()->text().toUtf8(),
        QByteArray("Ana: Shall we start?\nS2: Yes, the budget first.\n"
                   "S3: Es sind zw\xc3\xb6lf Prozent.\n  \xe2\x86\x92 It is twelve percent."));
    // Copying also ends the picking: the bar closes and the hold is released, so captions can flow
    // again. A mode left on here would keep new lines back.
    EXPECT_FALSE(overlay->picking());
    EXPECT_FALSE(engine->captions().captionHolds().contains(CaptionHold::selecting));
    EXPECT_FALSE(screen->find(QStringLiteral("pick-bar"))->isVisible());

    // A Ctrl-click starts picking with one line; Escape ends it; Ctrl+A picks every line, and
    // Copy in the bar copies them.
    QTest::mouseClick(screen->window(), Qt::LeftButton, Qt::ControlModifier,
                      centreOf(QStringLiteral("caption-row-3")));
    screen->settle();
    EXPECT_EQ(overlay->pickedCount(), 1);
    screen->key(Qt::Key_Escape);
    EXPECT_FALSE(overlay->picking());
    screen->key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(overlay->pickedCount(), 4);
    ASSERT_TRUE(screen->click(QStringLiteral("pick-copy")));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith(u"\nAna: Thanks."));
    EXPECT_FALSE(overlay->picking());

    // With nothing picked the bar says how to pick and Copy is disabled.
    screen->key(Qt::Key_A, Qt::ControlModifier);
    // Four clicks take the four picks back one at a time. Picking goes on at a count of zero,
    // which is what makes the hint and the disabled button below reachable.
    for (int row = 0; row < 4; ++row) {
        ASSERT_TRUE(screen->click(QStringLiteral("caption-pick-%1").arg(row)));
    }
    EXPECT_EQ(overlay->pickedCount(), 0);
    EXPECT_FALSE(screen->find(QStringLiteral("pick-copy"))->isEnabled());
    EXPECT_FALSE(screen->click(QStringLiteral("pick-copy")));
    EXPECT_EQ(screen->find(QStringLiteral("pick-count"))->property("text"),
              "Tap the lines to copy");
    ASSERT_TRUE(screen->click(QStringLiteral("pick-cancel")));
    EXPECT_FALSE(overlay->picking());
}

TEST_F(OverlayView, TheHeaderFallsFromWideToMediumToNarrowAndItsSwitchesReachTheController) {
    CaptionOverlay* overlay = load(QSize(900, 160));
    ASSERT_TRUE(overlay);
    commit(QStringLiteral("Good morning, everyone."), 1);
    commit(QStringLiteral("Let us look at the numbers."), 2);
    screen->settle();
    // Asks about one named item and takes a missing one as not shown, so an absent toolbar form
    // counts the same as a hidden one.
    const auto shown = [&](const char* name) {
        QQuickItem* item = screen->find(QString::fromLatin1(name));
        return item && item->isVisible();
    };
    EXPECT_TRUE(shown("overlay-wide-end"));
    EXPECT_FALSE(shown("overlay-medium-end"));
    EXPECT_EQ(screen->find(QStringLiteral("overlay-wide-listen"))->property("text"), "ASR ON");

    // The level meter: 140 by 22, its bars greener as the input is louder.
    QQuickItem* meter = screen->find(QStringLiteral("overlay-wide-meter"));
    ASSERT_TRUE(meter && meter->isVisible());
    EXPECT_EQ(meter->size(), QSizeF(140, 22));
    // Sixty equal, loud levels make the bars tall and green. The colour is then read at half the
    // meter's height, 0.75 from its left edge, which lies in the first bar.
    engine->audio().meter().update(QList<float>(60, 0.9f));
    screen->settle();
    const QImage image = screen->window()->grabWindow();
    const QColor bar = image.pixelColor(meter->mapToScene(QPointF(0.75, 11)).toPoint());
    // Green must lead red by more than 60 of 255, which tells a green bar from a grey one without
    // fixing the exact shade.
    EXPECT_GT(bar.green(), bar.red() + 60) << bar.name().toStdString();
    // One language on both sides: translation is out of use, and its toggle still reads.
    ASSERT_TRUE(overlay->sameLanguage());
    const QStringList wide =
        screen->grab(QStringLiteral("captions"), QStringLiteral("overlay-wide"),
                     [this](const QString& lang) { switchLanguage(lang); });
    expectMarkReads(wide, screen->find(QStringLiteral("overlay-wide-translate")));

    // The notes command asks for the dock's notes tab; the pin flips the stored setting.
    QSignalSpy workspace(screen->root(), SIGNAL(workspaceRequested(int)));
    ASSERT_TRUE(screen->click(QStringLiteral("overlay-wide-notes")));
    ASSERT_EQ(workspace.count(), 1);
    EXPECT_EQ(workspace.front().at(0).toInt(), 0);
    Settings& settings = *engine->services().settings;
    // Each read passes the opposite of the expected value as its fallback, so a setting that is
    // not stored fails the check and does not pass by default.
    ASSERT_TRUE(settings.boolean("overlayPinned", false));
    ASSERT_TRUE(screen->click(QStringLiteral("overlay-wide-pin")));
    EXPECT_FALSE(settings.boolean("overlayPinned", true));
    EXPECT_FALSE(overlay->pinned());
    ASSERT_TRUE(screen->click(QStringLiteral("overlay-wide-pin")));
    EXPECT_TRUE(settings.boolean("overlayPinned", false));

    // The root item and the window are resized together: the header chooses its form by width, and
    // the picture is taken of the window. 900 gives the wide form, 560 the medium and 340 the
    // narrow one.
    screen->root()->setWidth(560);
    screen->window()->resize(560, 160);
    screen->settle();
    EXPECT_TRUE(shown("overlay-medium-end"));
    EXPECT_FALSE(shown("overlay-wide-end"));
    screen->grab(QStringLiteral("captions"), QStringLiteral("overlay-medium"),
                 [this](const QString& lang) { switchLanguage(lang); });

    screen->root()->setWidth(340);
    screen->window()->resize(340, 160);
    screen->settle();
    EXPECT_TRUE(shown("overlay-narrow-end"));
    EXPECT_FALSE(shown("overlay-medium-end"));
    screen->grab(QStringLiteral("captions"), QStringLiteral("overlay-narrow"),
                 [this](const QString& lang) { switchLanguage(lang); });

    // Recognition paused from the narrow toolbar: the controller stops listening and the
    // translation switch is blocked with it.
    ASSERT_TRUE(screen->click(QStringLiteral("overlay-narrow-listen")));
    // One switch has to act in two places: the engine stops recognizing, and translation, which
    // has nothing to work on without it, is disabled and gives the reason in its help text.
    EXPECT_FALSE(engine->asrEnabled());
    EXPECT_TRUE(overlay->translationBlocked());
    EXPECT_FALSE(screen->find(QStringLiteral("overlay-narrow-translate"))->isEnabled());
    EXPECT_EQ(overlay->translateHelp(), "translation unavailable: recognition paused");
    ASSERT_TRUE(screen->click(QStringLiteral("overlay-narrow-listen")));
    EXPECT_TRUE(engine->asrEnabled());

    // Wider again: back up the same way.
    screen->root()->setWidth(900);
    screen->window()->resize(900, 160);
    screen->settle();
    EXPECT_TRUE(shown("overlay-wide-end"));
}

TEST_F(OverlayView, AClickOnATagATypedNameAndReturnRenameTheSpeakerAndALineCanGoToAnother) {
    CaptionOverlay* overlay = load(QSize(640, 240));
    ASSERT_TRUE(overlay);
    commit(QStringLiteral("Shall we start?"), 1);
    commit(QStringLiteral("Yes, the budget first."), 1);
    commit(QStringLiteral("Twelve percent."), 2);
    // A guess from the voice does not rename anyone. It is shown after the default name with a
    // question mark, "S2 · Bo?", until the user accepts it.
    engine->captions().editCaptions(
        [](CaptionModel& captions) { captions.voiceGuess[2] = QStringLiteral("Bo"); });
    screen->settle();
    ASSERT_TRUE(waitUntil([&] { return atEnd(); }));
    QQuickItem* tag = screen->find(QStringLiteral("speaker-tag-0"));
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->property("text"), "S1");
    EXPECT_EQ(Screen::accessibleName(tag), "S1");
    EXPECT_EQ(screen->find(QStringLiteral("speaker-tag-2"))->property("text"), "S2 · Bo?");
    EXPECT_TRUE(screen->findAll(QStringLiteral("speaker-tag-1")).isEmpty());
    // The tag stands above its line, and every line's text starts at the same edge: a line
    // that goes on with the turn lies under the text of the tagged one.
    const auto textAt = [&](int row) {
        QQuickItem* text = screen->find(QStringLiteral("caption-text-%1").arg(row));
        return text ? text->mapToScene(QPointF(0, 0)) : QPointF(-1, -1);
    };
    // The tag's lower edge may touch the text's upper edge but not pass it. The equal x values
    // after it also cover row 1, which has no tag and could otherwise start further left.
    EXPECT_LE(tag->mapToScene(QPointF(0, tag->height())).y(), textAt(0).y());
    EXPECT_EQ(textAt(1).x(), textAt(0).x());
    EXPECT_EQ(textAt(2).x(), textAt(0).x());
    screen->grab(QStringLiteral("captions"), QStringLiteral("overlay-speakers"),
                 [this](const QString& lang) { switchLanguage(lang); });

    // A click on the tag: the popover, the captions held while it shows.
    ASSERT_TRUE(screen->click(tag));
    // The popover is a window of its own and opens over some frames, so its field is waited for
    // and searched in the shown windows.
    ASSERT_TRUE(waitUntil([] { return shownAnywhere(QStringLiteral("speaker-name-field")); }));
    const auto held = [this] {
        return engine->captions().captionHolds().contains(CaptionHold::prompt);
    };
    EXPECT_TRUE(held());
    QQuickItem* field = shownAnywhere(QStringLiteral("speaker-name-field"));
    EXPECT_EQ(field->property("text"), "") << "a default name opens an empty field";
    // The choice for one line may be absent or present and unticked; what must not happen is that
    // it starts ticked, since renaming from the tag is meant for the whole speaker.
    EXPECT_FALSE(
        shownAnywhere(QStringLiteral("speaker-only-this-line")) &&
        shownAnywhere(QStringLiteral("speaker-only-this-line"))->property("checked").toBool());
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    typeInto(field, "Ana");
    QTest::keyClick(field->window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return engine->captions().captions().speakerName(1) == "Ana"; }));
    ASSERT_TRUE(waitUntil([] { return !shownAnywhere(QStringLiteral("speaker-name-field")); }));
    EXPECT_FALSE(held()) << "no voice offer outside a session: nothing holds the captions";
    screen->settle();
    EXPECT_EQ(screen->find(QStringLiteral("speaker-tag-0"))->property("text"), "Ana");

    // The line menu of the second line, opened where the right button was: someone else said
    // it.
    const QPoint rowCentre = centreOf(QStringLiteral("caption-row-1"));
    QTest::mouseClick(screen->window(), Qt::RightButton, Qt::NoModifier, rowCentre);
    ASSERT_TRUE(waitUntil([&] { return menuOpen(QStringLiteral("caption-menu-copy-1")); }));
    EXPECT_FALSE(menuOpen(QStringLiteral("speaker-tag-rename-0"))) << "only the line's menu";
    screen->settle();
    QQuickItem* firstItem = shownAnywhere(QStringLiteral("caption-menu-copy-1"));
    ASSERT_TRUE(firstItem);
    // Positions in the menu's window count only after its layout is done, and the next checks
    // measure where its first item stands.
    ASSERT_TRUE(QQuickTest::qWaitForPolish(firstItem->window(), 30'000));
    EXPECT_NE(firstItem->window(), screen->window()) << "the menu is a window of its own";
    // Both points are turned into global coordinates, because the menu and the overlay are
    // separate windows with separate origins. A distance of up to 3 allows for the menu's border
    // and rounding.
    EXPECT_LE(QLineF(firstItem->mapToGlobal(QPointF(0, 0)),
                     screen->window()->mapToGlobal(QPointF(rowCentre)))
                  .length(),
              3)
        << "the menu opens at the right button, not at the platform's last pointer";
    ASSERT_TRUE(clickAnywhere(QStringLiteral("caption-menu-someone-else-1")));
    ASSERT_TRUE(waitUntil([] { return shownAnywhere(QStringLiteral("speaker-only-this-line")); }));
    EXPECT_TRUE(
        shownAnywhere(QStringLiteral("speaker-only-this-line"))->property("checked").toBool())
        << "a named speaker, from a line";
    // The popover has closed and opened again since the first rename, so the field is looked up
    // anew; the earlier pointer may belong to an item that is gone.
    field = shownAnywhere(QStringLiteral("speaker-name-field"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->property("text"), "")
        << field->property("text").toString().toStdString() << " in "
        << field->parentItem()->parentItem()->parentItem()->objectName().toStdString();
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    typeInto(field, "Bea");
    grabPopover(field, QStringLiteral("rename-prompt"));
    switchLanguage(QStringLiteral("en"));
    ASSERT_TRUE(clickAnywhere(QStringLiteral("speaker-name-ok")));
    // A reference and not a copy, so the waits below see the engine's later changes.
    const CaptionModel& model = engine->captions().captions();
    const int second = engine->captions().displayedLines()[1].id;
    const int first = engine->captions().displayedLines()[0].id;
    // The line is followed from its id to its speaker number and from there to the name.
    // Reassigning it has to change that number for this line alone, so the first line, which had
    // the same speaker, still reads Ana.
    ASSERT_TRUE(waitUntil([&] { return model.speakerName(model.speakers.at(second)) == "Bea"; }));
    EXPECT_EQ(model.speakerName(model.speakers.at(first)), "Ana") << "only that line changed";
    screen->settle();
    EXPECT_EQ(screen->find(QStringLiteral("speaker-tag-1"))->property("text"), "Bea");

    // The tag's menu: the voice's guess, and the other speakers to merge with.
    QTest::mouseClick(
        screen->window(), Qt::RightButton, Qt::NoModifier,
        screen->find(QStringLiteral("speaker-tag-2"))->mapToScene(QPointF(10, 10)).toPoint());
    ASSERT_TRUE(waitUntil([] { return shownAnywhere(QStringLiteral("speaker-tag-voice-2")); }));
    EXPECT_FALSE(menuOpen(QStringLiteral("caption-menu-copy-2"))) << "only the tag's menu";
    EXPECT_EQ(shownAnywhere(QStringLiteral("speaker-tag-voice-2"))->property("text"),
              "Yes, Bo (voice match)");
    ASSERT_TRUE(clickAnywhere(QStringLiteral("speaker-tag-voice-2")));
    ASSERT_TRUE(waitUntil([&] { return model.speakerName(2) == "Bo"; }));
    EXPECT_FALSE(held());

    // The merge submenu's choice asks first; Cancel leaves both speakers as they are.
    auto* tagModel =
        screen->find(QStringLiteral("speaker-tag-2"))->property("tag").value<SpeakerTag*>();
    ASSERT_TRUE(tagModel);
    // The merge is started on the tag's own object, without opening the submenu. What is under
    // test is the question that follows and that cancelling it changes nothing.
    tagModel->mergeWith(1);
    ASSERT_TRUE(waitUntil([] { return shownAnywhere(QStringLiteral("speaker-merge-all")); }));
    EXPECT_TRUE(held());
    EXPECT_EQ(shownAnywhere(QStringLiteral("speaker-merge-all"))->property("text"),
              "Same person: merge the line");
    EXPECT_EQ(shownAnywhere(QStringLiteral("speaker-same-name-title"))->property("text"),
              "Are Bo and Ana the same person?");
    grabPopover(shownAnywhere(QStringLiteral("speaker-merge-all")), QStringLiteral("same-person"));
    switchLanguage(QStringLiteral("en"));
    ASSERT_TRUE(clickAnywhere(QStringLiteral("speaker-merge-cancel")));
    ASSERT_TRUE(waitUntil([] { return !shownAnywhere(QStringLiteral("speaker-merge-all")); }));
    EXPECT_FALSE(held());
    EXPECT_EQ(model.speakerName(2), "Bo");
}

TEST_F(OverlayView, TheClearDialogCancelsClearsOrSavesACopyBeforeTheSessionStartsAfresh) {
    CaptionOverlay* overlay = load(QSize(900, 220));
    ASSERT_TRUE(overlay);
    // Three lines and one note, so that both the captions and the notes have something to lose. It
    // runs again before the saving part, after the first clear has emptied them.
    const auto speak = [&] {
        for (int i = 1; i <= 3; ++i) {
            commit(QStringLiteral("Line %1 of the budget review").arg(i), 1);
        }
        engine->notes().notes()->add_line("We ship on Friday.");
        screen->settle();
    };
    speak();
    // The amount of pending notes stands for their state. The figure noted first is the one each
    // cancelled dialog must leave untouched, and it has to be above zero for that check to mean
    // anything.
    const auto notes = [&] { return engine->notes().notes()->stats().pending; };
    const auto heard = notes();
    ASSERT_GT(heard, 0u);
    const QString records =
        engine->knowledge().kbRoot() + u'/' + engine->knowledge().targetProject();
    const QString copies = home.path("data/Pelnor/transcripts");
    const auto files = [](const QString& folder, const QString& pattern) {
        return QDir(folder).entryList({pattern}, QDir::Files);
    };

    // Cancel, from the button or with Escape, leaves the captions and the notes as they were.
    // The wide toolbar's button opens the dialog, and so does the medium one's menu item.
    const auto resize = [&](int width) {
        screen->root()->setWidth(width);
        screen->window()->resize(width, 220);
        screen->settle();
    };
    // Two passes cover two ways in and two ways out: first the wide toolbar's button and Cancel,
    // then the medium toolbar's menu item and Escape. Both must leave the three lines and the
    // notes as they were.
    for (const bool escape : {false, true}) {
        if (!escape) {
            ASSERT_TRUE(screen->click(QStringLiteral("overlay-wide-clear")));
        } else {
            resize(560);
            ASSERT_TRUE(screen->click(QStringLiteral("overlay-medium-more")));
            ASSERT_TRUE(waitUntil(
                [] { return shownAnywhere(QStringLiteral("overlay-medium-menu-clear")); }));
            ASSERT_TRUE(clickAnywhere(QStringLiteral("overlay-medium-menu-clear")));
        }
        ASSERT_TRUE(waitUntil([] { return shownAnywhere(QStringLiteral("clear-dialog-title")); }));
        EXPECT_EQ(shownAnywhere(QStringLiteral("clear-dialog-title"))->property("text"),
                  "Clear Transcript");
        EXPECT_EQ(shownAnywhere(QStringLiteral("clear-dialog-message"))->property("text"),
                  "Save before clearing?");
        QQuickItem* save = shownAnywhere(QStringLiteral("clear-save"));
        QQuickItem* clear = shownAnywhere(QStringLiteral("clear-direct"));
        QQuickItem* cancel = shownAnywhere(QStringLiteral("clear-cancel"));
        ASSERT_TRUE(save && clear && cancel);
        EXPECT_EQ(save->property("text"), "Save & Clear");
        EXPECT_EQ(clear->property("text"), "Clear");
        EXPECT_EQ(cancel->property("text"), "Cancel");
        // In the Part's order, left to right.
        EXPECT_LT(save->mapToScene({0, 0}).x(), clear->mapToScene({0, 0}).x());
        EXPECT_LT(clear->mapToScene({0, 0}).x(), cancel->mapToScene({0, 0}).x());
        if (!escape) {
            grabPopover(save, QStringLiteral("clear-dialog"));
            ASSERT_TRUE(clickAnywhere(QStringLiteral("clear-cancel")));
        } else {
            // The dialog has its own window, and the key has to go there; sent to the overlay's
            // window it would not reach the dialog.
            QTest::keyClick(static_cast<QWindow*>(save->window()), Qt::Key_Escape);
        }
        ASSERT_TRUE(waitUntil([] { return !shownAnywhere(QStringLiteral("clear-save")); }));
        EXPECT_EQ(engine->captions().captions().archive.size(), 3u);
        EXPECT_EQ(notes(), heard);
    }
    // The rest of the test uses the wide toolbar's button, which does not show at the 560 the
    // second pass left behind.
    resize(900);
    // Opening and cancelling the dialog must not have written a record either.
    EXPECT_TRUE(files(records, QStringLiteral("*.md")).isEmpty());

    // Clear: everything starts afresh and nothing is written.
    ASSERT_TRUE(screen->click(QStringLiteral("overlay-wide-clear")));
    ASSERT_TRUE(waitUntil([] { return shownAnywhere(QStringLiteral("clear-direct")); }));
    ASSERT_TRUE(clickAnywhere(QStringLiteral("clear-direct")));
    ASSERT_TRUE(waitUntil([] { return !shownAnywhere(QStringLiteral("clear-direct")); }));
    screen->settle();
    // Clearing empties the model, the rows and the notes together, brings back the waiting text
    // and writes nothing to either folder. The empty folders also let the counts after the saving
    // part start from zero.
    EXPECT_TRUE(engine->captions().captions().archive.empty());
    EXPECT_EQ(overlay->rows()->count(), 0);
    EXPECT_TRUE(screen->find(QStringLiteral("captions-waiting"))->isVisible());
    EXPECT_EQ(notes(), 0u) << "the notes start afresh";
    EXPECT_TRUE(files(records, QStringLiteral("*.md")).isEmpty());
    EXPECT_TRUE(files(copies, QStringLiteral("*.txt")).isEmpty());

    // Save & Clear: a text copy and a record of the lines, then the captions start afresh.
    speak();
    ASSERT_TRUE(screen->click(QStringLiteral("overlay-wide-clear")));
    ASSERT_TRUE(waitUntil([] { return shownAnywhere(QStringLiteral("clear-save")); }));
    ASSERT_TRUE(clickAnywhere(QStringLiteral("clear-save")));
    ASSERT_TRUE(waitUntil([] { return !shownAnywhere(QStringLiteral("clear-save")); }));
    auto* clearing = screen->root()->property("clearing").value<TranscriptClearing*>();
    ASSERT_TRUE(clearing);
    // The dialog closes before the saving is sure to be over, because the files are written by a
    // task. Looking into the folders without this wait could find them empty or a file half
    // written.
    ASSERT_TRUE(waitUntil([&] { return !clearing->saveTask().running(); }));
    EXPECT_TRUE(engine->captions().captions().archive.empty());
    const QStringList copy = files(copies, QStringLiteral("*.txt"));
    ASSERT_EQ(copy.size(), 1);
    // The folder listing gives bare names, so the folder is put in front again to open the file.
    QFile text(copies + u'/' + copy.front());
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(text.readAll()).contains(u"Line 3 of the budget review"));
    ASSERT_EQ(files(records, QStringLiteral("*.md")).size(), 1) << records.toStdString();
    // The record's transcript, in its own file beside it.
    const QString transcripts = records + QStringLiteral("/transcripts");
    const QStringList saved = files(transcripts, QStringLiteral("*.md"));
    ASSERT_EQ(saved.size(), 1) << transcripts.toStdString();
    QFile record(transcripts + u'/' + saved.front());
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QString document = QString::fromUtf8(record.readAll());
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(document.contains(QStringLiteral("Line %1 of the budget review").arg(i)))
            << document.toStdString();
    }
    EXPECT_EQ(overlay->rows()->count(), 0);

    // The session goes on afresh: its next Save & Clear is a record of its own, and the one
    // just saved keeps the first lines.
    for (int i = 1; i <= 3; ++i) {
        commit(QStringLiteral("Line %1 of the hiring plan").arg(i), 1);
    }
    screen->settle();
    ASSERT_TRUE(screen->click(QStringLiteral("overlay-wide-clear")));
    ASSERT_TRUE(waitUntil([] { return shownAnywhere(QStringLiteral("clear-save")); }));
    ASSERT_TRUE(clickAnywhere(QStringLiteral("clear-save")));
    // Both conditions are needed: right after the click the task may not have started yet and
    // would count as not running. The emptied captions show that this clear has taken place.
    ASSERT_TRUE(waitUntil([&] {
        return engine->captions().captions().archive.empty() && !clearing->saveTask().running();
    }));
    ASSERT_EQ(files(records, QStringLiteral("*.md")).size(), 2) << records.toStdString();
    // Texts are gathered without regard to file names or order. Each meeting's first line must
    // then be in exactly one document, which shows that the second save neither added to the first
    // record nor replaced it.
    QStringList texts;
    for (const QString& name : files(transcripts, QStringLiteral("*.md"))) {
        QFile file(transcripts + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        texts << QString::fromUtf8(file.readAll());
    }
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts.filter(QStringLiteral("Line 1 of the budget review")).size(), 1);
    EXPECT_EQ(texts.filter(QStringLiteral("Line 1 of the hiring plan")).size(), 1);
}

TEST_F(OverlayView, TheNarrowMenuForgetsTheLastMinutes) {
    CaptionOverlay* overlay = load(QSize(340, 160));
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(screen->find(QStringLiteral("overlay-narrow-more"))->isVisible());
    for (int i = 1; i <= 3; ++i) {
        commit(QStringLiteral("Line %1").arg(i), 1);
    }
    screen->settle();
    ASSERT_TRUE(screen->click(QStringLiteral("overlay-narrow-more")));
    ASSERT_TRUE(
        waitUntil([] { return shownAnywhere(QStringLiteral("overlay-narrow-menu-clear")); }));
    // The menu is a window of its own, taller than the panel, each of its items at full height
    // inside it.
    QQuickItem* clearItem = shownAnywhere(QStringLiteral("overlay-narrow-menu-clear"));
    QQuickWindow* menuWindow = clearItem->window();
    ASSERT_NE(menuWindow, screen->window());
    ASSERT_TRUE(QQuickTest::qWaitForPolish(menuWindow, 30'000));
    // The panel is 160 high, too low for the menu. A menu drawn inside the panel could not be
    // taller than it, so this shows that it really has room of its own.
    EXPECT_GT(menuWindow->height(), screen->window()->height());
    // An item does not tell which menu it is in, so the object parents are climbed to the first
    // one that is a menu. The class is matched by name, as it is private to Qt.
    QObject* menu = clearItem;
    while (menu && !menu->inherits("QQuickMenu")) {
        menu = menu->parent();
    }
    ASSERT_TRUE(menu);
    const int count = menu->property("count").toInt();
    EXPECT_GE(count, 9);
    for (int i = 0; i < count; ++i) {
        // The menu's itemAt is reached through the meta-object, with the result written into this
        // variable. It is set to null on each turn, so an answer from the turn before cannot be
        // taken for this one.
        QQuickItem* item = nullptr;
        ASSERT_TRUE(QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item),
                                              Q_ARG(int, i)));
        ASSERT_TRUE(item) << i;
        EXPECT_TRUE(item->isVisible()) << i;
        // An item lower than its implicit height has been squeezed to fit; one whose lower edge
        // passes the window's height is cut off. Checking both means each entry can be read in
        // full.
        EXPECT_GE(item->height(), item->implicitHeight()) << i;
        EXPECT_LE(item->mapToScene(QPointF(0, item->height())).y(), menuWindow->height()) << i;
    }
    // The forget submenu holds its minutes in order.
    auto* forget =
        screen->root()->findChild<QObject*>(QStringLiteral("overlay-narrow-menu-forget"));
    ASSERT_TRUE(forget);
    // Opened by a call and not by hovering, which spares the test the submenu's delay. The parent
    // menu is already open at this point.
    QMetaObject::invokeMethod(forget, "open");
    QStringList titles;
    // Each entry's name holds its number of minutes, so the loop takes the titles in rising order
    // and the comparison also covers the singular in "1 minute".
    for (const int minutes : {1, 2, 5, 10, 15}) {
        const QString name = QStringLiteral("overlay-narrow-forget-%1").arg(minutes);
        ASSERT_TRUE(waitUntil([&] { return shownAnywhere(name); })) << name.toStdString();
        titles << shownAnywhere(name)->property("text").toString();
    }
    EXPECT_EQ(titles,
              QStringList({"1 minute", "2 minutes", "5 minutes", "10 minutes", "15 minutes"}));
    // Beside its parent menu, not over it.
    QQuickWindow* forgetWindow =
        shownAnywhere(QStringLiteral("overlay-narrow-forget-15"))->window();
    ASSERT_NE(forgetWindow, menuWindow);
    // The overlap of the two windows on the screen. Windows side by side give an empty rectangle
    // of width 0, and 2 is allowed for borders that touch.
    const QRect beside = forgetWindow->geometry().intersected(menuWindow->geometry());
    EXPECT_LE(beside.width(), 2) << "the submenu covers its parent";
    grabPopover(shownAnywhere(QStringLiteral("overlay-narrow-forget-15")),
                QStringLiteral("overlay-forget-menu"));
    // Fifteen minutes of a shorter meeting: everything said so far.
    ASSERT_TRUE(clickAnywhere(QStringLiteral("overlay-narrow-forget-15")));
    ASSERT_TRUE(waitUntil([&] { return engine->captions().captions().archive.empty(); }));
    screen->settle();
    // With all lines gone, the first row is the notice itself, which gives both the span chosen
    // and the number of lines removed.
    EXPECT_EQ(screen->find(QStringLiteral("caption-text-0"))->property("text"),
              "Deleted the last 15 minutes (3 lines)");
}

// The menu rows shown named `prefix` + code, in order, as (code, text, marked).
struct MenuRow {
    QString code;
    QString text;
    // Taken from the item's checked state, which is how the menu marks the language in use.
    bool marked = false;
};
// Climbs from any item of the menu to the menu itself and reads its entries in order. The prefix
// leaves out dividers and other commands, and the rest of the name is the code:
// "overlay-wide-source-ja-JP" gives "ja-JP". Entries of a submenu are not included, as that is a
// menu of its own. Without a menu the result is empty.
std::vector<MenuRow> shownRows(QQuickItem* inMenu, const QString& prefix) {
    std::vector<MenuRow> rows;
    QObject* menu = inMenu;
    while (menu && !menu->inherits("QQuickMenu")) {
        menu = menu->parent();
    }
    if (!menu) {
        return rows;
    }
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
        if (item && item->objectName().startsWith(prefix)) {
            rows.push_back({item->objectName().mid(prefix.size()),
                            item->property("text").toString(), item->property("checked").toBool()});
        }
    }
    return rows;
}

// Each row of a picker's menu is the language's flag and short label, never its code; the
// chosen one alone is marked.
void expectShortRows(const std::vector<MenuRow>& rows, const QString& marked) {
    // An empty list would pass the loop without a single check, so it is refused first.
    ASSERT_FALSE(rows.empty());
    int marks = 0;
    for (const MenuRow& row : rows) {
        EXPECT_EQ(row.text, LanguageCatalog::shortLabel(row.code)) << row.code.toStdString();
        // A row may have no code at all, and then there is nothing its text could wrongly repeat.
        EXPECT_TRUE(row.code.isEmpty() || row.text != row.code) << row.code.toStdString();
        EXPECT_EQ(row.marked, row.code == marked) << row.code.toStdString();
        marks += row.marked ? 1 : 0;
    }
    // The row-by-row comparison alone would also pass if the expected language were missing from
    // the menu. Counting exactly one mark closes that gap and rules out the same code listed
    // twice.
    EXPECT_EQ(marks, 1);
}

// A machine that runs the precise recognizer, with its files in place and chosen, and an
// on-device chat model: the wide toolbar has the recognizer switch.
class OverlayPreciseView : public OverlayView {
protected:
    void SetUp() override {
        // The machine's abilities, the model's files and the settings come before the base
        // fixture's set-up, because the engine is constructed there and is to find them in place.
        home.device.preciseAllowed = true;
        const auto model = ModelStore::preciseModel(QStringLiteral("0.6B"));
        for (const QString& name : {model.model, model.mmproj}) {
            const QString file = ModelStore::modelFolder(QStringLiteral("0.6B")) + u'/' + name;
            QDir().mkpath(QFileInfo(file).absolutePath());
            // Opening for writing creates the file and leaves it empty. Its presence is what
            // counts here, as the recognizers are fakes and do not read it.
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        }
        LanguageCatalog::setCurrentRegion(QStringLiteral("US"));
        home.services().settings->setValue("engine", QStringLiteral("qwen"));
        home.services().settings->setValue("language", QStringLiteral("en"));
        OverlayView::SetUp();
        // This comes after the base fixture, which sets the same model to not installed and would
        // undo it.
        home.onDeviceModel->setState(OnDeviceModel::State::Available);
    }
    void TearDown() override {
        // The base goes first because it releases the recognizers. Waiting before that could wait
        // for a start that is still being held back. The engine is still there, as it is destroyed
        // with the fixture.
        OverlayView::TearDown();
        EXPECT_TRUE(waitUntil([this] { return !engine->recognizer().lastStart().running(); }));
    }
};

// The speech analyzer with a long list of languages published: the rest of the list goes to
// the "more languages" submenu. The process's catalog gets its short default lists back at
// the end.
class OverlayLongListView : public OverlayView {
protected:
    void SetUp() override {
        // Fifteen locales, more than the picker's main list takes in, so that some are left for
        // the submenu.
        const QStringList locales =
            QStringLiteral("en-US zh-CN ja-JP de-DE fr-FR es-ES cy-GB eu-ES gl-ES is-IS lv-LV "
                           "lt-LT sl-SI sk-SK ca-ES")
                .split(u' ');
        LanguageCatalog::setCurrentRegion(QStringLiteral("US"));
        FakeLanguageSources sources;
        sources.speech = locales;
        // The catalog is one object for the whole process, and loading it is a coroutine. It is
        // waited for here so that the engine and the view meet the full list from the start.
        QCoro::waitFor(LanguageCatalog::shared().load(sources, {}));
        recognizers->analyzerLanguages = locales;
        // Their models are in place: a start that fails is not the missing model's fallback.
        recognizers->analyzerInstalled = locales;
        OverlayView::SetUp();
    }
    void TearDown() override {
        OverlayView::TearDown();
        EXPECT_TRUE(waitUntil([this] { return !engine->recognizer().lastStart().running(); }));
        // Loading from sources that publish nothing puts the default lists back, so that later
        // tests do not meet this fixture's fifteen languages.
        FakeLanguageSources none;
        QCoro::waitFor(LanguageCatalog::shared().load(none, {}));
    }
    // Lets the newest recognizer start and waits until it runs in `language`.
    bool runs(const QString& language) {
        // A copy of the shared pointer is kept, so the comparison below stays with this recognizer
        // whatever the engine makes later. At least one must have been made before the call.
        auto newest = recognizers->made.back();
        newest->open();
        RecognizerControl& control = engine->recognizer();
        return waitUntil([&] {
            // Both parts are needed: while a new recognizer starts, the former one can still be
            // the current one, and the language alone would not tell which object is running.
            return control.box().current() == newest && control.runningLanguage() == language;
        });
    }
    // Opens a picker of the wide toolbar and waits for its row of `code`.
    QQuickItem* openPicker(const char* picker, const QString& code) {
        // The row's name is built from the picker and the code, for instance
        // "overlay-wide-source-ja-JP". Failures here are not fatal, since the function returns a
        // value; it then returns null, which the callers check.
        const QString row = QStringLiteral("overlay-wide-%1-%2").arg(QLatin1String(picker), code);
        EXPECT_TRUE(screen->click(QStringLiteral("overlay-wide-%1").arg(QLatin1String(picker))));
        EXPECT_TRUE(waitUntil([&] { return shownAnywhere(row); })) << row.toStdString();
        return shownAnywhere(row);
    }
};

TEST_F(OverlayLongListView, ASourceFromEitherListRestartsTheRunningRecognizerInIt) {
    ASSERT_TRUE(load(QSize(1000, 160)));
    auto* pickers = screen->root()->property("pickers").value<OverlayPickers*>();
    ASSERT_TRUE(pickers);
    ASSERT_TRUE(QCoro::waitFor(engine->startSession(QStringLiteral("Weekly"), false)));
    ASSERT_EQ(recognizers->made.back()->kind, "speechAnalyzer");
    ASSERT_TRUE(runs(QStringLiteral("en-US")));
    // Taken as the base for counting: each change of language may add exactly one recognizer, so
    // the later checks expect one more, then two more.
    const std::size_t started = recognizers->made.size();
    ASSERT_GT(pickers->sourceMore()->count(), 0) << "a long list has more languages";

    // The picker's face: the flag and short label of the language recognized.
    QQuickItem* source = screen->find(QStringLiteral("overlay-wide-source"));
    EXPECT_EQ(Screen::accessibleName(source), "EN");
    QQuickItem* japanese = openPicker("source", QStringLiteral("ja-JP"));
    ASSERT_TRUE(japanese);
    expectShortRows(shownRows(japanese, QStringLiteral("overlay-wide-source-")),
                    QStringLiteral("en-US"));
    grabPopover(japanese, QStringLiteral("overlay-source-menu"));

    // From the main list: the controller's language, and a recognizer started in it that
    // takes over from the running one.
    const auto first = recognizers->made.back();
    // The click goes by the row's name, since that helper also waits for the menu to finish
    // opening after the pictures were taken.
    ASSERT_TRUE(clickAnywhere(japanese->objectName()));
    // The choice reaches the engine and the stored settings at once, before the new recognizer
    // runs. The start itself is followed by the waits after it.
    EXPECT_EQ(engine->language(), "ja-JP");
    EXPECT_EQ(engine->services().settings->string("language"), "ja-JP");
    ASSERT_TRUE(waitUntil([&] { return recognizers->made.size() == started + 1; }));
    ASSERT_TRUE(runs(QStringLiteral("ja-JP")));
    // The former recognizer is checked as stopped only now, after the new one has been let through
    // and has taken its place.
    EXPECT_TRUE(first->stopped);
    EXPECT_EQ(recognizers->made.back()->language, "ja-JP");
    screen->settle();
    EXPECT_EQ(Screen::accessibleName(source), "JA");

    // From "more languages": the last of that list.
    const QString rare =
        pickers->sourceMore()
            ->data(pickers->sourceMore()->index(pickers->sourceMore()->count() - 1),
                   LanguageEntries::CodeRole)
            .toString();
    QQuickItem* again = openPicker("source", QStringLiteral("ja-JP"));
    ASSERT_TRUE(again);
    // The mark follows the choice through the controller; under a slow build it can come
    // after the menu opens.
    EXPECT_TRUE(waitUntil([&] {
        const auto rows = shownRows(again, QStringLiteral("overlay-wide-source-"));
        return std::ranges::any_of(
            rows, [](const MenuRow& row) { return row.marked && row.code == u"ja-JP"; });
    }));
    expectShortRows(shownRows(again, QStringLiteral("overlay-wide-source-")),
                    QStringLiteral("ja-JP"));
    auto* menu = screen->root()->findChild<QObject*>(QStringLiteral("overlay-wide-source-menu"));
    ASSERT_TRUE(menu);
    auto* more = menu->findChild<QObject*>(QStringLiteral("more-languages"));
    ASSERT_TRUE(more);
    // The submenu is opened by a call; its rows are named by "language-" and the code, without the
    // toolbar's prefix.
    QMetaObject::invokeMethod(more, "open");
    const QString rareRow = QStringLiteral("language-") + rare;
    ASSERT_TRUE(waitUntil([&] { return shownAnywhere(rareRow); })) << rareRow.toStdString();
    grabPopover(shownAnywhere(rareRow), QStringLiteral("overlay-source-more-languages"));
    ASSERT_TRUE(clickAnywhere(rareRow));
    EXPECT_EQ(engine->language(), rare);
    ASSERT_TRUE(waitUntil([&] { return recognizers->made.size() == started + 2; }));
    ASSERT_TRUE(runs(rare));

    // The same language again starts nothing.
    pickers->pickSource(rare);
    // Had the repeated choice asked for a recognizer, the list would be longer than the two
    // changes account for.
    EXPECT_EQ(recognizers->made.size(), started + 2);
}

// A start that fails in the new language leaves the running recognizer captioning, and the
// choice goes back to its language.
TEST_F(OverlayLongListView, ASourceWhoseRecognizerFailsToStartKeepsTheRunningOne) {
    ASSERT_TRUE(load(QSize(1000, 160)));
    auto* pickers = screen->root()->property("pickers").value<OverlayPickers*>();
    ASSERT_TRUE(QCoro::waitFor(engine->startSession(QStringLiteral("Weekly"), false)));
    ASSERT_TRUE(runs(QStringLiteral("en-US")));
    // The shared pointer keeps the running recognizer at hand, so that it can be told from the one
    // made next and asked at the end whether it was stopped.
    const auto first = recognizers->made.back();

    QQuickItem* german = openPicker("source", QStringLiteral("de-DE"));
    ASSERT_TRUE(german);
    ASSERT_TRUE(clickAnywhere(german->objectName()));
    // The engine asks for the new recognizer some time after the click. Acting on the last one too
    // early would address the recognizer that is already running.
    ASSERT_TRUE(waitUntil([&] { return recognizers->made.back() != first; }));
    // Opening with a text ends the held start as a failure with that message.
    recognizers->made.back()->open(QStringLiteral("the model would not load"));
    // The choice had already moved to German and has to come back once the failure is known. The
    // running recognizer must be the same object as before, not a new one in the old language.
    ASSERT_TRUE(waitUntil([&] { return engine->language() == u"en-US"; }));
    EXPECT_EQ(engine->recognizer().box().current(), first);
    EXPECT_FALSE(first->stopped);
    EXPECT_EQ(pickers->sourceCode(), "en-US");
}

TEST_F(OverlayView, ATargetIsStoredAndABlockedTranslationSaysWhy) {
    Settings& settings = *engine->services().settings;
    // Stored before the view is loaded, so the picker has to show it from the start without a
    // change to prompt it.
    settings.setValue("targetLanguage", QStringLiteral("zh-Hans"));
    CaptionOverlay* overlay = load(QSize(1000, 160));
    ASSERT_TRUE(overlay);
    auto* pickers = screen->root()->property("pickers").value<OverlayPickers*>();
    ASSERT_TRUE(pickers);
    QQuickItem* target = screen->find(QStringLiteral("overlay-wide-target"));
    EXPECT_EQ(Screen::accessibleName(target), LanguageCatalog::shortLabel("zh-Hans"));

    // The second entry is used below, so there must be two.
    ASSERT_GE(pickers->targets()->count(), 2);
    const QString other = pickers->targets()
                              ->data(pickers->targets()->index(1), LanguageEntries::CodeRole)
                              .toString();
    const QString row = QStringLiteral("overlay-wide-target-") + other;
    // The menu holds only its divider until it first opens, then a row for each target.
    auto* menu = screen->root()->findChild<QObject*>(QStringLiteral("overlay-wide-target-menu"));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->property("count").toInt(), 1);
    ASSERT_TRUE(screen->click(target));
    ASSERT_TRUE(waitUntil([&] { return shownAnywhere(row); }));
    // One more than the targets, because the divider counts as an entry.
    EXPECT_EQ(menu->property("count").toInt(), pickers->targets()->count() + 1);
    expectShortRows(shownRows(shownAnywhere(row), QStringLiteral("overlay-wide-target-")),
                    QStringLiteral("zh-Hans"));
    grabPopover(shownAnywhere(row), QStringLiteral("overlay-target-menu"));
    ASSERT_TRUE(clickAnywhere(row));
    EXPECT_EQ(settings.string("targetLanguage"), other);
    screen->settle();
    EXPECT_EQ(pickers->targetCode(), other);
    EXPECT_EQ(Screen::accessibleName(target), LanguageCatalog::shortLabel(other));

    // A target the backend does not list is still shown, and marked.
    settings.setValue("targetLanguage", QStringLiteral("kk"));
    // The code comes from the settings and not from the list, so a language that the list does not
    // hold is not replaced by another.
    EXPECT_EQ(pickers->targetCode(), "kk");

    // The language model chosen and not available: the switch is disabled and says why.
    settings.setValue("translationBackend", QStringLiteral("gpt"));
    // Backend, provider and model state together leave no language model to translate with. The
    // settings take effect when applied, and the check after it makes sure that the engine sees
    // itself as unavailable before the view is judged.
    settings.setValue("apiProvider", QStringLiteral("openai"));
    home.onDeviceModel->setState(OnDeviceModel::State::NotInstalled);
    engine->applyAiSettings();
    screen->settle();
    ASSERT_FALSE(engine->aiAvailable());
    QQuickItem* translate = screen->find(QStringLiteral("overlay-wide-translate"));
    EXPECT_FALSE(translate->isEnabled());
    EXPECT_TRUE(translate->property("dimmed").toBool());
    // The reason is the engine's own, put after a fixed beginning, so a screen reader gets the
    // same explanation as the help text.
    EXPECT_EQ(Screen::accessibleName(translate),
              QStringLiteral("translation unavailable: ") + engine->aiUnavailableReason());
    // The dimmed toggle is checked in each picture the grab returns, since a mark that reads in
    // one palette may fade in another.
    expectMarkReads(screen->grab(QStringLiteral("captions"),
                                 QStringLiteral("overlay-translation-blocked"),
                                 [this](const QString& lang) { switchLanguage(lang); }),
                    translate);
}

// The toggles' capsules: green while on, red while off, whatever the palette's highlight.
TEST_F(OverlayView, TheSwitchesAreTintedGreenWhenOnAndRedWhenOff) {
    ASSERT_TRUE(load(QSize(1000, 160)));
    QQuickItem* listen = screen->find(QStringLiteral("overlay-wide-listen"));
    // The capsule's fill beside its symbol.
    const auto fill = [&] {
        // Each call lets the view settle and takes a new picture, so one call gives the colour
        // before the click and the next the colour after it. The point lies 3 in from the left at
        // half height, on the capsule and beside its symbol.
        screen->settle();
        const QImage image = screen->window()->grabWindow();
        return image.pixelColor(listen->mapToScene(QPointF(3, listen->height() / 2)).toPoint());
    };
    ASSERT_TRUE(engine->asrEnabled());
    QColor on = fill();
    // Only the lead of one colour over the other is checked, not a shade. The margins differ: more
    // than 60 for the green and more than 15 for the red.
    EXPECT_GT(on.green(), on.red() + 60) << on.name().toStdString();
    ASSERT_TRUE(screen->click(listen));
    ASSERT_FALSE(engine->asrEnabled());
    QColor off = fill();
    EXPECT_GT(off.red(), off.green() + 15) << off.name().toStdString();
    EXPECT_EQ(listen->property("text"), "ASR OFF");
    expectMarkReads(screen->grab(QStringLiteral("captions"), QStringLiteral("overlay-switches-off"),
                                 [this](const QString& lang) { switchLanguage(lang); }),
                    listen);
}

TEST_F(OverlayView, TheRecognizerSwitchShowsOnlyWithTheOnDeviceModelOrInTheDemo) {
    ASSERT_TRUE(load(QSize(1100, 160)));
    EXPECT_FALSE(screen->find(QStringLiteral("overlay-wide-engine-switch"))->isVisible());
    EXPECT_TRUE(screen->find(QStringLiteral("overlay-wide-end"))->isVisible());
    // Made once with the view: the model arriving later does not add it.
    home.onDeviceModel->setState(OnDeviceModel::State::Available);
    engine->applyAiSettings();
    screen->settle();
    EXPECT_FALSE(screen->find(QStringLiteral("overlay-wide-engine-switch"))->isVisible());
    // The old view is dropped before the next is built, as assigning a new one in load would
    // construct it while the old one still exists.
    screen.reset();

    ASSERT_TRUE(load(QSize(1100, 160)));
    QQuickItem* engineSwitch = screen->find(QStringLiteral("overlay-wide-engine-switch"));
    ASSERT_TRUE(engineSwitch->isVisible());
    EXPECT_TRUE(screen->find(QStringLiteral("overlay-wide-end"))->isVisible())
        << "the wide toolbar still fits";
    // The item names end in the engine's stored identifiers, "apple" and "qwen", while the labels
    // the user hears are different ones.
    QQuickItem* whisper = screen->find(QStringLiteral("overlay-wide-engine-switch-apple"));
    QQuickItem* precise = screen->find(QStringLiteral("overlay-wide-engine-switch-qwen"));
    EXPECT_EQ(Screen::accessibleName(whisper), "Whisper");
    EXPECT_EQ(Screen::accessibleName(precise), "Precise model");
    EXPECT_TRUE(whisper->property("selected").toBool());
    EXPECT_FALSE(precise->property("selected").toBool());
    screen->grab(QStringLiteral("captions"), QStringLiteral("overlay-engine-switch"),
                 [this](const QString& lang) { switchLanguage(lang); });

    // This machine may not run the precise model: refused, and the switch stays.
    ASSERT_TRUE(screen->click(precise));
    // This fixture does not allow the precise recognizer on the machine. The engine keeps its
    // choice, and the switch must show what the engine uses and not what was clicked.
    EXPECT_EQ(engine->recognizerEngine(), RecognizerEngine::whisper);
    EXPECT_TRUE(whisper->property("selected").toBool());
    EXPECT_FALSE(precise->property("selected").toBool());

    // The demo has it without the model.
    home.onDeviceModel->setState(OnDeviceModel::State::NotInstalled);
    home.demoLanguage = QStringLiteral("en");
    // The demo language is set on the home first, because the services made here are what tells
    // this second engine that it is a demo. The pickers are asked directly, without a view, and
    // are destroyed before the engine they point to.
    Engine demo(home.services());
    OverlayPickers demoPickers;
    demoPickers.setEngine(&demo);
    EXPECT_TRUE(demoPickers.showEngineSwitch());
}

TEST_F(OverlayPreciseView, TheSegmentedSwitchChangesTheRecognizer) {
    // The fixture stores the precise recognizer as the choice. Moving to the other one before the
    // view loads makes the first click below a real change.
    engine->recognizer().selectRecognizer(RecognizerEngine::whisper);
    ASSERT_TRUE(load(QSize(1100, 160)));
    QQuickItem* precise = screen->find(QStringLiteral("overlay-wide-engine-switch-qwen"));
    ASSERT_TRUE(precise && precise->isVisible());
    ASSERT_TRUE(screen->click(precise));
    // The fixture made the home allow the precise recognizer and put its files in place, so here
    // the same click is accepted that is refused without them.
    EXPECT_EQ(engine->recognizerEngine(), RecognizerEngine::precise);
    EXPECT_TRUE(precise->property("selected").toBool());
    ASSERT_TRUE(screen->click(QStringLiteral("overlay-wide-engine-switch-apple")));
    EXPECT_EQ(engine->recognizerEngine(), RecognizerEngine::whisper);
    // The classic recognizer is none of the two.
    engine->services().settings->setValue("engine", QStringLiteral("basic"));
    auto* pickers = screen->root()->property("pickers").value<OverlayPickers*>();
    // The switch has two positions, and a stored engine that is neither of them is shown under the
    // first.
    EXPECT_EQ(pickers->engineName(), "apple");
}

TEST_F(OverlayPreciseView, TheNarrowMenuBeginsWithTheEngineTheSourceAndTheTarget) {
    ASSERT_TRUE(load(QSize(340, 160)));
    ASSERT_TRUE(screen->click(QStringLiteral("overlay-narrow-more")));
    ASSERT_TRUE(
        waitUntil([] { return shownAnywhere(QStringLiteral("overlay-narrow-menu-clear")); }));
    QObject* menu = shownAnywhere(QStringLiteral("overlay-narrow-menu-clear"));
    while (menu && !menu->inherits("QQuickMenu")) {
        menu = menu->parent();
    }
    ASSERT_TRUE(menu);
    QStringList first;
    // The menu's order is part of what is checked, so the first four entries are read by position
    // and not by name.
    for (int i = 0; i < 4; ++i) {
        QQuickItem* item = nullptr;
        ASSERT_TRUE(QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item),
                                              Q_ARG(int, i)));
        first << item->property("text").toString();
    }
    EXPECT_EQ(first, QStringList({"Engine", "Source", "Target", "Keep on top"}));
    grabPopover(shownAnywhere(QStringLiteral("overlay-narrow-menu-clear")),
                QStringLiteral("overlay-narrow-menu"));

    // Opens one of the narrow menu's submenus by name. The menu around it must already be open, so
    // each part below opens that one first. A missing submenu is reported, and the wait that
    // follows then fails as well.
    const auto submenu = [&](const char* name) {
        auto* found = screen->root()->findChild<QObject*>(
            QStringLiteral("overlay-narrow-menu-%1").arg(QLatin1String(name)));
        EXPECT_TRUE(found) << name;
        if (found) {
            QMetaObject::invokeMethod(found, "open");
        }
    };
    // The source: full names, the chosen one marked.
    submenu("source");
    const QString english = QStringLiteral("overlay-narrow-source-en");
    ASSERT_TRUE(waitUntil([&] { return shownAnywhere(english); }));
    const std::vector<MenuRow> rows =
        shownRows(shownAnywhere(english), QStringLiteral("overlay-narrow-source-"));
    ASSERT_GT(rows.size(), 2u);
    // Here the rows carry full names, unlike the wide toolbar's pickers, which show a flag and a
    // short label.
    for (const MenuRow& row : rows) {
        EXPECT_EQ(row.text, LanguageCatalog::displayName(row.code)) << row.code.toStdString();
        EXPECT_EQ(row.marked, row.code == u"en") << row.code.toStdString();
    }
    grabPopover(shownAnywhere(english), QStringLiteral("overlay-narrow-source-menu"));
    const QString last = rows.back().code;
    // If the last row were the language already in use, the click would change nothing and the
    // check after it would prove nothing.
    ASSERT_NE(last, "en");
    ASSERT_TRUE(clickAnywhere(QStringLiteral("overlay-narrow-source-") + last));
    EXPECT_EQ(engine->language(), last);

    // The target: stored.
    ASSERT_TRUE(screen->click(QStringLiteral("overlay-narrow-more")));
    // The pick before has closed the menus, so the outer one is opened again and waited for before
    // its submenu is asked to open.
    ASSERT_TRUE(
        waitUntil([] { return shownAnywhere(QStringLiteral("overlay-narrow-menu-clear")); }));
    submenu("target");
    const QString japanese = QStringLiteral("overlay-narrow-target-ja");
    ASSERT_TRUE(waitUntil([&] { return shownAnywhere(japanese); }));
    EXPECT_EQ(shownAnywhere(japanese)->property("text"), LanguageCatalog::displayName("ja"));
    ASSERT_TRUE(clickAnywhere(japanese));
    EXPECT_EQ(engine->services().settings->string("targetLanguage"), "ja");

    // The engine: both recognizers, the one in use marked; a pick switches.
    ASSERT_TRUE(screen->click(QStringLiteral("overlay-narrow-more")));
    ASSERT_TRUE(
        waitUntil([] { return shownAnywhere(QStringLiteral("overlay-narrow-menu-clear")); }));
    submenu("engine");
    const QString precise = QStringLiteral("overlay-narrow-engine-qwen");
    ASSERT_TRUE(waitUntil([&] { return shownAnywhere(precise); }));
    // The fixture stored the precise recognizer, so its row must hold the mark before the pick
    // moves the engine to the other.
    EXPECT_TRUE(shownAnywhere(precise)->property("checked").toBool());
    EXPECT_FALSE(
        shownAnywhere(QStringLiteral("overlay-narrow-engine-apple"))->property("checked").toBool());
    ASSERT_TRUE(clickAnywhere(QStringLiteral("overlay-narrow-engine-apple")));
    EXPECT_EQ(engine->recognizerEngine(), RecognizerEngine::whisper);
}

// The level meter follows the desktop's reduce-motion setting, also when it changes.
TEST_F(OverlayView, TheMeterShowsOneBarWhileTheDesktopAsksForLessMotion) {
    // Set before the view is loaded, so the meter has to read it as a starting value; the changes
    // further down test that it also follows along.
    home.motionSetting->set(true);
    ASSERT_TRUE(load(QSize(1000, 160)));
    QQuickItem* meter = screen->find(QStringLiteral("overlay-wide-meter"));
    ASSERT_TRUE(meter && meter->isVisible());
    // The same sixty loud levels serve all the checks below, so any difference between the
    // pictures comes from the motion setting and not from the sound.
    engine->audio().meter().update(QList<float>(60, 0.9f));
    // Green at a point of the meter, seen in the window.
    const auto green = [&](QPointF at) {
        // A new picture is taken for each question, after the view has settled, so a change of the
        // setting just before is already drawn.
        screen->settle();
        const QColor c = screen->window()->grabWindow().pixelColor(meter->mapToScene(at).toPoint());
        return c.green() > c.red() + 60;
    };
    // The first moving bar's top, above the single bar; the single bar's middle.
    const QPointF barTop(0.75, 3);
    // The centre of a meter 140 by 22. The single bar reaches it at this level, while the point
    // near the top at the left edge is covered only when the separate bars are drawn.
    const QPointF middle(70, 11);
    EXPECT_TRUE(meter->property("reduceMotion").toBool());
    EXPECT_FALSE(green(barTop));
    EXPECT_TRUE(green(middle));
    screen->grab(QStringLiteral("captions"), QStringLiteral("overlay-reduced-motion"),
                 [this](const QString& lang) { switchLanguage(lang); });

    // The view stays loaded while the setting goes off and on again, so the meter has to change
    // over in place, in both directions.
    home.motionSetting->set(false);
    EXPECT_FALSE(meter->property("reduceMotion").toBool());
    EXPECT_TRUE(green(barTop));
    home.motionSetting->set(true);
    EXPECT_TRUE(green(middle));
    EXPECT_FALSE(green(barTop));
}

} // namespace
} // namespace corvela
