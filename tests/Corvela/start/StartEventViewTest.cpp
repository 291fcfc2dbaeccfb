/*
 * Runs the whole start screen on a real Engine, with the sound server, the recognizers and the
 * calendar as fakes. SetUp puts the fake calendar behind a real CalendarContext; load() builds the
 * screen and waits for the first readiness check, since that check decides whether a session can
 * start. The tests then click, type or change settings and compare the screen with what the engine
 * and the settings hold. Changes pass through the event loop, so screen->settle() or waitUntil
 * comes before a look at the result. Some tests also measure the layout at chosen widths.
 */
#include "start/screens/StartEvent.h"

#include "languages/L10n.h"
#include "platform/calendar/FakeCalendarStore.h"
#include "recognition/CalendarContext.h"
#include "session/Engine.h"

#include "Screen.h"
#include "StartScreenHome.h"
#include "WaitUntil.h"

#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QtMath>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using pelnor::test::waitUntil;
using test::Screen;

// The event began five minutes before `now` and lasts an hour, so it is under way at the time the
// caller passes in.
CalendarEvent event(const QString& id, const QString& title, int attendees,
                    std::chrono::system_clock::time_point now) {
    CalendarEvent made{.identifier = id, .title = title, .start = now - 5min, .end = now + 55min};
    for (int i = 0; i < attendees; ++i) {
        made.attendees.push_back({.name = QStringLiteral("Person %1").arg(i)});
    }
    return made;
}

// The start screen of a project on the whole controller in a temporary home, with fakes only
// at the platform edge: the sound server, the recognizers and the calendar.
class StartEventView : public test::StartScreenHome {
protected:
    void SetUp() override {
        Services services = StartScreenHome::services();
        // The lambda holds its own copy of the settings handle, because services is moved away
        // below. It reads calendarNaming whenever it is called, so a test can turn naming on or
        // off after the engine is made.
        services.calendar = std::make_shared<CalendarContext>(
            calendarStore,
            [settings = services.settings] {
                return settings->boolean(QStringLiteral("calendarNaming"));
            },
            home.clock);
        makeEngine(std::move(services));
    }
    // Loads the screen for `project` at `width` and waits for the checklist's first check.
    StartEvent* load(const QString& project = QStringLiteral("Apollo"), int width = 760) {
        // A test may load twice. The new screen is built before the assignment destroys the old
        // one, so for a moment both exist on the same engine.
        screen = std::make_unique<Screen>(
            QStringLiteral("Pelnor.Start"), QStringLiteral("StartEventView"),
            QVariantMap{{QStringLiteral("engine"), QVariant::fromValue(engine.get())},
                        {QStringLiteral("fixedProject"), project}},
            QSize(width, 0));
        if (!screen->ready()) {
            return nullptr;
        }
        auto* start = screen->root()->property("screen").value<StartEvent*>();
        EXPECT_TRUE(start);
        const Readiness& checklist = engine->readiness().readiness();
        // Not checking is no proof by itself, as it may also hold before the first check begins;
        // the items show that one has delivered.
        EXPECT_TRUE(waitUntil([&] { return !checklist.items().empty() && !checklist.checking(); }));
        screen->settle();
        return start;
    }
    // True only for exactly one visible item of that name. EXPECT_FALSE(shown(...)) therefore
    // accepts an item that is hidden as well as one that was never made.
    bool shown(const QString& name) const {
        const QList<QQuickItem*> items = screen->findAll(name);
        return items.size() == 1 && items.front()->isVisible();
    }
    // The item has to exist, because the result of find is used directly. For parts that come and
    // go, ask shown() first.
    QString text(const QString& name) const {
        return screen->find(name)->property("text").toString();
    }
    void switchLanguage(const QString& lang) {
        // Writing the setting is not the whole switch: applyAiSettings makes the engine take the
        // new language up.
        settings->setValue("defaultLanguage", lang);
        engine->applyAiSettings();
    }
    void grab(const QString& name) {
        screen->grab(QStringLiteral("start"), name,
                     [this](const QString& lang) { switchLanguage(lang); });
    }

    // Shared with the CalendarContext, so a test can replace `stored` while the engine runs. The
    // initializer has run by the time SetUp hands it over.
    std::shared_ptr<FakeCalendarStore> calendarStore = std::make_shared<FakeCalendarStore>();
};

TEST_F(StartEventView, StartingGoesIntoTheProjectAndRemembersIt) {
    // A different earlier project makes the write visible: only a start that succeeds may turn
    // this into Apollo.
    settings->setValue("lastProject", QStringLiteral("Earlier"));
    StartEvent* start = load();
    ASSERT_TRUE(start);
    // The signal is looked up by name on the loaded root item. The spy must exist before the
    // click, or an early signal would be missed.
    QSignalSpy started(screen->root(), SIGNAL(started()));
    EXPECT_TRUE(shown("pill-source"));
    EXPECT_TRUE(shown("pad-readiness"));
    EXPECT_TRUE(shown("ask-project"));
    EXPECT_FALSE(shown("last-event-summary")) << "no session yet";
    EXPECT_FALSE(shown("calendar-line")) << "calendar naming is off";
    EXPECT_EQ(Screen::accessibleName(screen->find("start-session")), "Start session");
    // The button keeps a width of 240 as long as it shares a line with the pills; stacked below
    // them it takes the full inner width instead.
    EXPECT_DOUBLE_EQ(screen->find("start-session")->width(), 240) << "one line at this width";
    grab(QStringLiteral("start-optional"));

    ASSERT_TRUE(screen->click("start-session"));
    // The running session and the screen's signal are awaited separately, so the test does not
    // rely on which comes first.
    ASSERT_TRUE(waitUntil([&] { return engine->eventActive(); }));
    ASSERT_TRUE(waitUntil([&] { return started.size() == 1; }));
    EXPECT_EQ(settings->string("lastProject"), "Apollo");
    EXPECT_EQ(engine->knowledge().targetProject(), "Apollo");
    screen->settle();
    EXPECT_FALSE(screen->find("start-session")->isEnabled()) << "a session runs";
}

// What the launch said before the window was made (a recovery's report) shows with the
// window, as do the stored options.
TEST_F(StartEventView, ASummaryAndOptionsFromBeforeTheWindowShowWithIt) {
    L10n::setLang("en");
    // Set before the screen exists, so no change signal reaches it later: the text can appear only
    // if the screen reads the current state while loading.
    engine->session().setLastEventSummary(Wording::pair(
        QStringLiteral("上次会议的恢复副本已损坏，已另存"),
        QStringLiteral("The last session's recovery copy is damaged and was kept aside")));
    settings->setValue("keepRecording", true);
    StartEvent* start = load();
    ASSERT_TRUE(start);
    screen->settle();
    ASSERT_TRUE(shown("last-event-summary"));
    EXPECT_EQ(text("last-event-summary-text"),
              "The last session's recovery copy is damaged and was kept aside");
    EXPECT_TRUE(screen->find("keep-recording")->property("checked").toBool());
}

TEST_F(StartEventView, ARefusedStartKeepsTheLastProjectAndShowsWhy) {
    settings->setValue("lastProject", QStringLiteral("Earlier"));
    // This project name, with its leading dot, is refused by the start, not by the button, which
    // can still be clicked.
    StartEvent* start = load(QStringLiteral(".hidden"));
    ASSERT_TRUE(start);
    QSignalSpy started(screen->root(), SIGNAL(started()));
    ASSERT_TRUE(screen->click("start-session"));
    // A refusal sends no started signal, so the end of the attempt is recognized by starting()
    // turning false.
    ASSERT_TRUE(waitUntil([&] { return !start->starting(); }));
    screen->settle();
    EXPECT_FALSE(engine->eventActive());
    EXPECT_EQ(started.size(), 0);
    EXPECT_EQ(settings->string("lastProject"), "Earlier");
    ASSERT_TRUE(shown("last-event-summary"));
    // The reason's exact wording is left open; it must not be empty and must be the same text
    // StartEvent reports.
    EXPECT_FALSE(text("last-event-summary-text").isEmpty());
    EXPECT_EQ(text("last-event-summary-text"), start->lastSummary());
    EXPECT_TRUE(screen->find("start-session")->isEnabled()) << "the user may try again";

    // A summary made in one language is worded again at each switch.
    engine->session().setLastEventSummary(Wording::pair(
        QStringLiteral("上次会议已存入「%@」：%@"), QStringLiteral("Last session saved to %@: %@"),
        {QStringLiteral("Apollo"), QStringLiteral("2025-03-07 0905 Weekly.md")}));
    // The switches go both ways and back, so a summary turned into plain text at the first switch
    // would fail at the next. Project and file name must come through unchanged. The loop's
    // `shown` hides the fixture's shown() inside the body.
    for (const auto& [lang, shown] :
         {std::pair{"zh", "上次会议已存入「Apollo」：2025-03-07 0905 Weekly.md"},
          std::pair{"en", "Last session saved to Apollo: 2025-03-07 0905 Weekly.md"},
          std::pair{"zh", "上次会议已存入「Apollo」：2025-03-07 0905 Weekly.md"}}) {
        switchLanguage(QString::fromLatin1(lang));
        screen->settle();
        EXPECT_EQ(text("last-event-summary-text"), QString::fromUtf8(shown)) << lang;
    }
    switchLanguage(QStringLiteral("en"));

    // The summary goes as soon as the controller has none.
    engine->session().setLastEventSummary(std::nullopt);
    screen->settle();
    EXPECT_FALSE(shown("last-event-summary"));
}

TEST_F(StartEventView, WhatStopsTheStartOrAMissingProjectDisablesTheButton) {
    sound->setSources({});
    ASSERT_TRUE(load());
    EXPECT_FALSE(screen->find("start-session")->isEnabled()) << "no microphone";
    // The click helper reports false for a disabled button, which proves that the button cannot be
    // used and not just that it looks disabled.
    EXPECT_FALSE(screen->click("start-session"));
    grab(QStringLiteral("start-blocked"));

    // The microphone comes back before the second load, so the empty project is the only reason
    // left for a disabled button.
    sound->setSources({kMicrophone});
    ASSERT_TRUE(load(QString()));
    EXPECT_FALSE(screen->find("start-session")->isEnabled()) << "no project";
}

TEST_F(StartEventView, TheOptionsAreTheSettingsThemselves) {
    StartEvent* start = load();
    ASSERT_TRUE(start);
    EXPECT_TRUE(screen->find("location-option")->property("checked").toBool());
    EXPECT_FALSE(screen->find("keep-recording")->property("checked").toBool());

    ASSERT_TRUE(screen->click("keep-recording"));
    EXPECT_TRUE(settings->boolean("keepRecording"));
    ASSERT_TRUE(screen->click("location-option"));
    // The fallback is true, so a false result proves that the click stored a value; an unset
    // option would read as true.
    EXPECT_FALSE(settings->boolean("recordLocation", true));

    // The audio input through its menu, by keyboard.
    ASSERT_TRUE(screen->click("audio-input-picker"));
    // The menu starts at the stored choice, the microphone, so one step down lands on system audio
    // and Return takes it.
    screen->key(Qt::Key_Down);
    screen->key(Qt::Key_Return);
    screen->settle();
    EXPECT_EQ(settings->string("audioSource"), "system");
    EXPECT_EQ(sound->opens("usb"), 0) << "no capture ran, none was started";

    // A change made elsewhere (the settings window) shows at once.
    settings->setValue("keepRecording", false);
    // Written straight to the settings without applyAiSettings, so the controls have to follow the
    // settings' own changes. The value "both" is the third entry, index 2.
    settings->setValue("audioSource", QStringLiteral("both"));
    screen->settle();
    EXPECT_FALSE(screen->find("keep-recording")->property("checked").toBool());
    EXPECT_EQ(screen->find("audio-input-picker")->property("currentIndex").toInt(), 2);
    EXPECT_EQ(screen->find("audio-input-picker")->property("displayText").toString(),
              "Microphone + system audio");
}

// The tool tips are attached as they are first wanted: each still shows after its pause while
// its option is hovered, and goes with the pointer.
TEST_F(StartEventView, AHoveredOptionShowsItsTipAfterAPause) {
    // As on a desktop with a pointer: the controls follow the hover.
    QGuiApplication::styleHints()->setUseHoverEffects(true);
    // Hover effects belong to the whole application. The guard turns them off again even when a
    // failed ASSERT leaves the test early.
    const auto restore =
        qScopeGuard([] { QGuiApplication::styleHints()->setUseHoverEffects(false); });
    ASSERT_TRUE(load());
    const QString tip = QStringLiteral(
        "The session's audio is kept beside the record and plays along with the transcript. Ask "
        "the participants first");
    const auto tipShown = [&] { return screen->showsText(tip); };
    EXPECT_FALSE(tipShown());
    QQuickItem* keep = screen->find("keep-recording");
    // The mouse helper takes window coordinates, so the centre of the option is mapped from its
    // own coordinates to the scene.
    QTest::mouseMove(screen->window(), keep->mapToScene(keep->boundingRect().center()).toPoint());
    EXPECT_TRUE(keep->property("hovered").toBool());
    // Read right after the move, without waiting, so a tip that opened without its pause would be
    // caught here.
    EXPECT_FALSE(tipShown()) << "not before its pause";
    EXPECT_TRUE(waitUntil(tipShown));
    // A point in the window's corner, away from the option, ends the hover.
    QTest::mouseMove(screen->window(), QPoint(2, 2));
    EXPECT_TRUE(waitUntil([&] { return !tipShown(); }));
}

TEST_F(StartEventView, AFileFromTheImportMenuGoesToThePipelineAndItsRowShowsTheOutcome) {
    StartEvent* start = load();
    ASSERT_TRUE(start);
    screen->window()->resize(760, 520);
    screen->settle();
    EXPECT_FALSE(shown("import-status")) << "no import yet";
    // The chooser and the dialog it makes carry the same object name. This search from the root
    // finds the chooser; the later one starts at the chooser and finds the dialog, because
    // findChild does not return the object it is called on.
    QObject* chooser = screen->root()->findChild<QObject*>(QStringLiteral("import-panel"));
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(screen->click("import-menu"));
    screen->settle();
    ASSERT_TRUE(screen->click("import-from-files"));
    // The file dialog is made as it first opens, under its chooser and by its name.
    QObject* panel = chooser->findChild<QObject*>(QStringLiteral("import-panel"));
    ASSERT_TRUE(panel);
    ASSERT_TRUE(panel->property("visible").toBool());
    // The dialog is held as a plain QObject, so its reject method is called by name. This stands
    // for the user cancelling.
    QMetaObject::invokeMethod(panel, "reject");
    screen->settle();
    EXPECT_EQ(engine->importer().stage().kind, ImportPipeline::Stage::Kind::idle)
        << "cancelled: nothing changes";

    // The chosen file goes to the pipeline as the user's own, for a new record.
    const QString media = home.path("talk.m4a");
    QFile file(media);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a recording");
    // Closed before the import begins, so the written bytes are on disk when the pipeline opens
    // the file.
    file.close();
    // Hands the file over directly, as the dialog's result would be, so the test need not operate
    // the file dialog.
    start->importFile(QUrl::fromLocalFile(media));
    EXPECT_EQ(engine->importer().file(), media);
    EXPECT_FALSE(engine->importer().target());
    screen->settle();
    // While the file is read, a second one cannot be taken.
    if (engine->importer().stage().busy()) {
        // Reached only while the import is still busy. So small a file may be done before settle()
        // returns, and the test then goes on without these two checks.
        EXPECT_FALSE(screen->find("import-menu")->isEnabled());
        EXPECT_TRUE(shown("import-status"));
    }
    ASSERT_TRUE(waitUntil([&] { return !engine->importer().stage().busy(); }));
    screen->settle();
    EXPECT_TRUE(screen->find("import-menu")->isEnabled());

    // The import sheet takes the file over, and lets it go when it is closed.
    QQuickItem* presenter = screen->find("import-presenter");
    ASSERT_TRUE(presenter);
    // Asks the presenter anew at each call. The sheet's window comes and goes during the test, so
    // a stored pointer would outlive it.
    const auto sheetWindow = [&] { return presenter->property("item").value<QQuickWindow*>(); };
    ASSERT_TRUE(waitUntil([&] { return sheetWindow() != nullptr; }));
    EXPECT_TRUE(sheetWindow()->isVisible());
    sheetWindow()->close();
    // Closing must do more than hide the window: the presenter has to drop it, and the importer
    // has to forget both the presentation and the file.
    ASSERT_TRUE(waitUntil([&] { return sheetWindow() == nullptr; }));
    EXPECT_FALSE(engine->importer().presented());
    EXPECT_FALSE(engine->importer().file());
    // The status row brings the sheet back.
    start->showImport();
    EXPECT_TRUE(engine->importer().presented());
    ASSERT_TRUE(waitUntil([&] { return sheetWindow() != nullptr; }));
}

TEST_F(StartEventView, ANarrowCardStacksThePillsAboveAFullWidthButtonAndTheOptionsOnTwoRows) {
    ASSERT_TRUE(load(QStringLiteral("Apollo"), 380));
    QQuickItem* button = screen->find("start-session");
    QQuickItem* pill = screen->find("pill-source");
    // Button and pill may have different parents, so both positions are mapped to the scene before
    // they are compared.
    const QPointF buttonAt = button->mapToScene({0, 0});
    // The button's top must lie at or under the pill's bottom edge; the 1 allows for rounding in
    // the layout.
    EXPECT_GT(buttonAt.y(), pill->mapToScene({0, 0}).y() + pill->height() - 1) << "below";
    // The card's 16 points each side, and its own 16 inside.
    EXPECT_DOUBLE_EQ(button->width(), 380 - 64);
    const QQuickItem* keep = screen->find("keep-recording");
    const QQuickItem* audio = screen->find("audio-input-picker");
    EXPECT_LT(keep->mapToScene({0, 0}).y(), audio->mapToScene({0, 0}).y())
        << "the toggles' row first";
    // Each row on its own: the buttons whole at their natural width, all inside the card, in
    // either language.
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("zh")}) {
        switchLanguage(lang);
        screen->settle();
        for (const char* name :
             {"keep-recording", "location-option", "import-menu", "audio-input-picker"}) {
            const QQuickItem* option = screen->find(QString::fromLatin1(name));
            const std::string what = std::string(name) + ' ' + lang.toStdString();
            // An option narrower than its implicit width would have its label cut. Half a point is
            // allowed for rounding.
            EXPECT_GE(option->width(), option->implicitWidth() - 0.5) << what;
            // The right edge may reach 348 at most: 380 less the 16 outside the card and the 16
            // inside it.
            EXPECT_LE(option->mapToScene({option->width(), 0}).x(), 380 - 32) << what;
        }
    }
    switchLanguage(QStringLiteral("en"));
    grab(QStringLiteral("start-narrow"));
}

TEST_F(StartEventView, TheFirstRowTakesTheFirstArrangementThatFits) {
    ASSERT_TRUE(load());
    QQuickItem* source = screen->find("pill-source");
    QQuickItem* pills = source->parentItem();
    QQuickItem* button = screen->find("start-session");
    const auto captionedWidth = [&] { return pills->property("captionedWidth").toDouble(); };
    // At the default width the captions are shown, so the measured width must equal the real one.
    // The widths worked out below rest on this.
    EXPECT_DOUBLE_EQ(pills->implicitWidth(), captionedWidth()) << "measured as it is shown";
    // The card's 16 points each side, and its own 16 inside.
    const int inner = 64;
    // The narrowest width for one line: the captioned pills, 12 between, the button's 240 and the
    // margins. With pills of 400.3 that is 653 + 64 = 717.
    const int oneLine = qCeil(captionedWidth() + 12 + 240) + inner;
    struct Case {
        const char* what;
        int width;
        bool oneLine;
        bool captioned;
    };
    // Each width lies right at a limit. With pills of 400.3 they are 717, 716, 465 and 463: one
    // line, one point too few for it, captions that just fit, and captions that no longer fit.
    const std::vector<Case> cases{
        {"one line", oneLine, true, true},
        {"stacked", oneLine - 1, false, true},
        {"stacked, the captions just fit", qCeil(captionedWidth()) + inner, false, true},
        {"without captions", qFloor(captionedWidth()) + inner - 1, false, false},
    };
    for (const Case& c : cases) {
        // The same screen is resized from wide to narrow, so the arrangement has to change live
        // and not only when loading.
        screen->root()->setWidth(c.width);
        screen->settle();
        EXPECT_EQ(pills->property("captioned").toBool(), c.captioned) << c.what;
        EXPECT_EQ(Screen::accessibleName(source).startsWith(u"Recognize "), c.captioned) << c.what;
        // The tops need not be equal, as the two may differ in height; less than one pill's height
        // apart counts as the same line.
        const bool sameLine = qAbs(button->mapToScene({0, 0}).y() -
                                   source->mapToScene({0, 0}).y()) < source->height();
        EXPECT_EQ(sameLine, c.oneLine) << c.what;
        // Stacked, the button must fill the inner width; on one line it must not. Both sides are
        // compared as true or false, so each case checks one of the two.
        EXPECT_EQ(button->width() == c.width - inner, !c.oneLine) << c.what << ": full width";
    }

    // Too narrow for the English captions: the shorter Chinese ones come back.
    switchLanguage(QStringLiteral("zh"));
    screen->settle();
    // The width is still that of the last case. This makes sure the Chinese captions do fit there;
    // otherwise the checks below would prove nothing about the captions returning.
    ASSERT_LE(captionedWidth() + inner, screen->root()->width());
    EXPECT_TRUE(pills->property("captioned").toBool());
    EXPECT_TRUE(Screen::accessibleName(source).startsWith(u"识别 "));
    switchLanguage(QStringLiteral("en"));
}

TEST_F(StartEventView, TheCalendarLineNamesTheEventOrOffersThePick) {
    settings->setValue("calendarNaming", true);
    // The event has no title but three attendees, so the label must fall back to "untitled".
    calendarStore->stored = {event("e1", QString(), 3, home.clock->wall())};
    StartEvent* start = load();
    ASSERT_TRUE(start);
    ASSERT_TRUE(waitUntil([&] { return engine->services().calendar->meetings().size() == 1; }));
    screen->settle();
    ASSERT_TRUE(shown("calendar-label"));
    EXPECT_EQ(text("calendar-label"), "The event \"untitled\" will name the session");
    EXPECT_FALSE(shown("start-calendar-picker"));
    grab(QStringLiteral("start-calendar-one"));

    calendarStore->stored = {event("e1", QStringLiteral("Design review"), 3, home.clock->wall()),
                             event("e2", QStringLiteral("Budget"), 0, home.clock->wall())};
    // Replacing the stored events changes nothing on the screen by itself; appeared() makes it
    // read the calendar again, and the answer is awaited.
    start->appeared();
    ASSERT_TRUE(waitUntil([&] { return engine->services().calendar->meetings().size() == 2; }));
    screen->settle();
    EXPECT_FALSE(shown("calendar-label"));
    ASSERT_TRUE(shown("start-calendar-picker"));
    // With nothing picked, the picker shows its automatic entry and the hint explains how the
    // event will be chosen.
    EXPECT_EQ(text("start-calendar-picker"), "Work it out");
    EXPECT_EQ(text("calendar-hint"), "2 events; the people heard decide");
    screen->window()->resize(760, 520);
    screen->settle();
    ASSERT_TRUE(screen->click("start-calendar-picker"));
    screen->settle();
    // The order of the two meetings is not assumed. The picker's entries are numbered one higher
    // than the meetings, so Budget is entry 1 when it is listed first and entry 2 otherwise.
    const int budget = engine->services().calendar->meetings()[0].id.startsWith(u"e2") ? 1 : 2;
    QQuickItem* entry = screen->find(QStringLiteral("calendar-pick-%1").arg(budget));
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->property("text").toString().startsWith(u"Budget · "));
    EXPECT_TRUE(entry->property("text").toString().endsWith(u" · 0 people"));
    grab(QStringLiteral("start-calendar-menu"));
    ASSERT_TRUE(screen->click(entry));
    ASSERT_TRUE(engine->services().calendar->pickedID());
    // A meeting's id is the event's identifier followed by @ and a further part, so only the
    // beginning is compared.
    EXPECT_TRUE(engine->services().calendar->pickedID()->startsWith(u"e2@"));
    screen->settle();
    EXPECT_TRUE(text("start-calendar-picker").startsWith(u"Budget · "));
    EXPECT_FALSE(shown("calendar-hint")) << "picked";
    grab(QStringLiteral("start-calendar-several"));

    // Calendar naming off: the line goes at once.
    settings->setValue("calendarNaming", false);
    screen->settle();
    EXPECT_FALSE(shown("calendar-line"));
}

} // namespace
} // namespace corvela
