/*
 * Tests the settings sections and the whole form on a running engine, with fakes for the sound
 * server and the link opener. A test loads a section's view, clicks or types in it, then reads the
 * result in up to three places: the item's text, the shared Settings object and the engine's own
 * behaviour. Views come and go through load() while the engine and the settings stay, so values
 * stored in one view are there for the next. The sound server and the interface language are set
 * through static calls and so reach beyond one fixture object.
 */
#include "settings/screens/AboutSection.h"
#include "settings/screens/AutomationSection.h"

#include "languages/L10n.h"
#include "session/Engine.h"
#include "settings/Settings.h"

#include "audio/AudioInputDevice.h"
#include "platform/desktop/FakeUrlOpener.h"
#include "platform/sound/FakeSoundServer.h"

#include "QtTestFiles.h"
#include "Screen.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QAccessible>
#include <QFile>
#include <QQuickItem>
#include <QSignalSpy>

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using pelnor::test::waitUntil;
using test::Screen;

// The short string, such as "desk-mic", is what the audioDevice setting stores; the long one,
// "Desk Microphone", is what the picker shows.
const SoundServer::Source kHeadset{1, "usb-headset", "USB Headset", 16'000, 1, false};
const SoundServer::Source kDesk{2, "desk-mic", "Desk Microphone", 48'000, 2, false};

// The settings form on the whole controller in a temporary home, with fakes only at the
// platform edge, at the window's fixed size.
// What assistive technology reads of the item beyond its name.
QString descriptionOf(QQuickItem* item) {
    // An item without an accessible interface gives an empty string, so the comparison in the test
    // fails and nothing is dereferenced.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
    return face ? face->text(QAccessible::Description) : QString();
}

// One engine serves a whole test while load() can put several views on it in turn. The shared
// pointers to the settings and the sound server are kept here so that a test can change them from
// outside the view, as another part of the program would.
class SettingsFormView : public ::testing::Test {
protected:
    void SetUp() override {
        Services services = home.services();
        services.settings->setValue("defaultLanguage", QStringLiteral("en"));
        settings = services.settings;
        // The cast is unchecked: it relies on TempHome's services carrying a FakeSoundServer.
        sound = std::static_pointer_cast<FakeSoundServer>(services.soundServer);
        // Sources, default and server are all in place before the engine is made, so it never sees
        // a different set of microphones. The pointers are copied out above because the services
        // are moved into the engine.
        sound->setSources({kHeadset, kDesk});
        sound->setDefaultSource(kHeadset.name);
        AudioInputDevice::useServer(sound);
        engine = std::make_unique<Engine>(std::move(services));
        engine->applyAiSettings();
    }
    // Loads a view of the settings window: the whole form at the window's size, or one
    // section at the form's width and its own height.
    bool load(const char* type, QSize size = QSize(540, 0)) {
        // The old view is dropped before the new one is built; a plain assignment would have both
        // on the engine for a moment.
        screen.reset();
        screen = std::make_unique<Screen>(
            QStringLiteral("Pelnor.Settings"), QString::fromLatin1(type),
            QVariantMap{{QStringLiteral("engine"), QVariant::fromValue(engine.get())}}, size);
        return screen->ready();
    }
    // The callback lets grab change the interface language between pictures. Tests go on comparing
    // English texts afterwards, so they count on grab ending in English.
    void grab(const char* name) {
        screen->grab(QStringLiteral("settings"), QString::fromLatin1(name),
                     [this](const QString& lang) { switchLanguage(lang); });
    }
    void TearDown() override {
        // Taken down from the outside in: the view that points at the engine, the capture, the
        // engine, and last the sound server that the capture was using.
        screen.reset();
        engine->audio().stopCapture();
        engine.reset();
        AudioInputDevice::useServer(nullptr);
    }

    // The interface language switched the way the language section switches it.
    void switchLanguage(const QString& lang) {
        // Storing alone is not enough here: applyAiSettings makes the running engine act on the
        // new language.
        settings->setValue("defaultLanguage", lang);
        engine->applyAiSettings();
    }
    // The item has to exist in the loaded view, since the result of find is used directly.
    QString textOf(const char* name) const {
        return screen->find(QString::fromLatin1(name))->property("text").toString();
    }
    // Gives a section only while AboutSectionView is loaded; with another view the property holds
    // a different type and the conversion yields null.
    AboutSection* about() const {
        return screen->root()->property("section").value<AboutSection*>();
    }

    // Declared first and so destroyed last, after the engine and the view that work in this
    // folder.
    test::TempHome home;
    std::shared_ptr<FakeSoundServer> sound;
    std::shared_ptr<Settings> settings;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Screen> screen;
};

TEST_F(SettingsFormView, TheFormShowsItsSectionsInTheirOrder) {
    ASSERT_TRUE(load("SettingsFormView", QSize(540, 720)));
    const char* order[] = {
        "settings-section-me",       "settings-section-audio",       "settings-section-speakers",
        "settings-section-teams",    "settings-section-automation",  "settings-section-ai",
        "settings-section-language", "settings-section-translation", "settings-section-speech",
        "settings-section-captions", "settings-section-notes",       "settings-section-appearance",
        "settings-section-about"};
    // Starts below zero so that a first section at y = 0 still passes the strict comparison.
    double below = -1;
    for (const char* name : order) {
        QQuickItem* section = screen->find(QString::fromLatin1(name));
        ASSERT_TRUE(section) << name;
        // Scene coordinates make the sections comparable whatever their parents are. Two sections
        // at the same height would fail, since each has to lie strictly below the one before.
        const double y = section->mapToScene({0, 0}).y();
        EXPECT_GT(y, below) << name;
        below = y;
    }
    grab("form");
}

TEST_F(SettingsFormView, TheNameAndTheSlidersStoreWhatTheyAreSetTo) {
    // Stored before the view is loaded, so this covers the first reading of the setting; the
    // retyping below covers the way back.
    settings->setValue("userName", QStringLiteral("Grace"));
    ASSERT_TRUE(load("MeSectionView"));
    EXPECT_EQ(Screen::accessibleName(screen->find(QStringLiteral("settings-user-name"))),
              "settings-user-name");
    EXPECT_EQ(descriptionOf(screen->find(QStringLiteral("settings-user-name"))), "My name");
    EXPECT_EQ(textOf("settings-user-name"), "Grace") << "the stored name shows";
    grab("me");
    ASSERT_TRUE(screen->click(QStringLiteral("settings-user-name")));
    screen->retype(QStringLiteral("Ada"));
    EXPECT_EQ(textOf("settings-user-name"), "Ada");
    EXPECT_EQ(settings->string("userName"), "Ada");
    // The new name must also reach the context for questions in the running engine, without a
    // restart.
    EXPECT_TRUE(
        QString::fromStdString(engine->notes().questions()->agent_context()).contains(u"Ada"));

    ASSERT_TRUE(load("CaptionsSectionView"));
    // The test has set none of these three keys, so the texts are what a fresh home gives.
    EXPECT_EQ(textOf("settings-overlayOpacity-value"), "60%");
    EXPECT_EQ(textOf("settings-dockOpacity-value"), "85%");
    EXPECT_EQ(textOf("settings-captionFontSize-value"), "22 pt");
    EXPECT_EQ(Screen::accessibleName(screen->find(QStringLiteral("settings-dockHeight"))),
              "Docked panel height");
    grab("captions");

    // The middle of the opacity slider is the middle of its range; a key steps it once. The
    // handle is at the end first, so the click lands on the groove.
    settings->setValue("overlayOpacity", 1.0);
    EXPECT_EQ(textOf("settings-overlayOpacity-value"), "100%");
    ASSERT_TRUE(screen->click(QStringLiteral("settings-overlayOpacity")));
    // With 1.0 at the upper end and 0.55 in the middle, the range starts at 0.1, as (0.1 + 1.0) /
    // 2 = 0.55. The Right key then adds one step of 0.05 and gives 0.6. Both values are compared
    // exactly, with no tolerance for rounding.
    EXPECT_EQ(settings->number("overlayOpacity"), 0.55);
    EXPECT_EQ(textOf("settings-overlayOpacity-value"), "55%");
    screen->key(Qt::Key_Right);
    EXPECT_EQ(settings->number("overlayOpacity"), 0.6);
    EXPECT_EQ(textOf("settings-overlayOpacity-value"), "60%");
    ASSERT_TRUE(screen->click(QStringLiteral("settings-dockHeight")));
    // Again a click in the middle of the slider, so 400 is the middle of the height range.
    EXPECT_EQ(settings->number("dockHeight"), 400);
    EXPECT_EQ(textOf("settings-dockHeight-value"), "400 px");

    // Stored at once: a new settings object over the same file reads them.
    settings->sync();
    Settings again(home.settingsFilePath());
    EXPECT_EQ(again.string("userName"), "Ada");
    EXPECT_EQ(again.number("overlayOpacity"), 0.6);
    EXPECT_EQ(again.number("dockHeight"), 400);
}

TEST_F(SettingsFormView, TheAudioPickersChooseWhatIsCaptured) {
    settings->setValue("audioSource", QStringLiteral("both"));
    ASSERT_TRUE(load("AudioInputSectionView"));
    EXPECT_EQ(screen->find(QStringLiteral("settings-audio-source"))->property("currentText"),
              "Microphone + system audio")
        << "the stored source shows";
    settings->setValue("audioSource", QStringLiteral("mic"));
    EXPECT_EQ(screen->find(QStringLiteral("settings-audio-source"))->property("currentText"),
              "Microphone")
        << "and follows a change made elsewhere";
    QQuickItem* devices = screen->find(QStringLiteral("settings-audio-device"));
    ASSERT_TRUE(devices);
    // Three entries: "System default" and the two microphones of the fake server. The list may
    // fill after the view is ready, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return devices->property("count").toInt() == 3; }));
    screen->settle();
    grab("audio");
    EXPECT_EQ(devices->property("currentText").toString(), "System default");
    // No device has been chosen yet, so capture has to open the server's default source, which
    // SetUp made the headset.
    engine->audio().startAudio();
    ASSERT_TRUE(waitUntil([&] { return sound->isOpen(kHeadset.name); }));

    // The desk microphone picked while capturing: capture moves to it.
    ASSERT_TRUE(screen->click(devices));
    // Entries are numbered from 0 with "System default" first, then the headset, so 2 is the desk
    // microphone.
    ASSERT_TRUE(screen->click(QStringLiteral("settings-audio-device-2")));
    EXPECT_EQ(settings->string("audioDevice"), "desk-mic");
    EXPECT_EQ(devices->property("currentText").toString(), "Desk Microphone");
    ASSERT_TRUE(waitUntil([&] { return sound->isOpen(kDesk.name); }));
    // Checked without a wait: by the time the desk microphone is open the headset must be closed,
    // so that capture has moved and not merely gained a second source.
    EXPECT_FALSE(sound->isOpen(kHeadset.name));

    // System audio alone: the microphone picker cannot be used, and keeps its choice.
    ASSERT_TRUE(screen->click(QStringLiteral("settings-audio-source")));
    ASSERT_TRUE(screen->click(QStringLiteral("settings-audio-source-system")));
    EXPECT_EQ(settings->string("audioSource"), "system");
    // The click helper reports false when the item does not take the click, which is how a
    // disabled picker shows itself here.
    EXPECT_FALSE(screen->click(devices)) << "disabled";
    EXPECT_EQ(devices->property("currentText").toString(), "Desk Microphone");
    // A choice takes two clicks, one to open the list and one on the entry.
    ASSERT_TRUE(screen->click(QStringLiteral("settings-audio-source")));
    ASSERT_TRUE(screen->click(QStringLiteral("settings-audio-source-mic")));
    EXPECT_EQ(settings->string("audioSource"), "mic");
    EXPECT_TRUE(devices->isEnabled());
}

TEST_F(SettingsFormView, TheAutomationSwitchesAndTheCalendarList) {
    const QString calendar = home.path(QStringLiteral("calendars/team.ics"));
    // Two entries, so that removing the first can be told apart from clearing the list.
    settings->setValue("calendarFiles", QStringList{calendar, home.path(QStringLiteral("work"))});
    ASSERT_TRUE(load("AutomationSectionView"));
    EXPECT_EQ(screen->findAll(QStringLiteral("settings-calendar-file-1")).size(), 1);
    // The full path is the row's accessible name, so files of the same name in different folders
    // stay distinguishable.
    EXPECT_EQ(Screen::accessibleName(screen->find(QStringLiteral("settings-calendar-file-0"))),
              calendar);
    grab("automation");

    ASSERT_TRUE(screen->click(QStringLiteral("settings-hotkeys")));
    // The second argument is the answer for a missing key, and it is the opposite of what is
    // expected. The check passes only if the click really stored false; the next one does the same
    // for true.
    EXPECT_FALSE(settings->boolean("hotkeys", true));
    ASSERT_TRUE(screen->click(QStringLiteral("settings-hotkeys")));
    EXPECT_TRUE(settings->boolean("hotkeys", false));
    ASSERT_TRUE(screen->click(QStringLiteral("settings-calendar-naming")));
    EXPECT_TRUE(settings->boolean("calendarNaming"));

    ASSERT_TRUE(screen->click(QStringLiteral("settings-calendar-file-remove-0")));
    // After entry 0 is removed, "work" moves up from 1 to 0. So the setting keeps that one path
    // and the row numbered 1 disappears.
    EXPECT_EQ(settings->strings("calendarFiles"), QStringList{home.path(QStringLiteral("work"))});
    EXPECT_EQ(screen->findAll(QStringLiteral("settings-calendar-file-1")).size(), 0);
}

TEST_F(SettingsFormView, TheDefaultLanguagePickedSwitchesTheInterface) {
    // Tall enough for the menu of the ten languages.
    ASSERT_TRUE(load("LanguageSectionView", QSize(540, 420)));
    EXPECT_EQ(textOf("default-language"), "English");
    grab("language");
    ASSERT_TRUE(screen->click(QStringLiteral("default-language")));
    QQuickItem* chinese = nullptr;
    // The menu's entries may not be there right after the click. The pointer is set anew at each
    // poll and stays null unless exactly one entry is found, so no stale item is clicked.
    ASSERT_TRUE(waitUntil([&] {
        const QList<QQuickItem*> found = screen->findAll(QStringLiteral("default-language-zh"));
        chinese = found.size() == 1 ? found.front() : nullptr;
        return chinese && chinese->isVisible();
    }));
    // The menu is given time to come to rest, so that the picture and the click below meet it in
    // its final place.
    screen->settle();
    grab("language-menu");
    ASSERT_TRUE(screen->click(chinese));
    EXPECT_EQ(settings->string("defaultLanguage"), "zh");
    // The pick has to arrive twice: in the setting, and in the language the interface really uses.
    EXPECT_EQ(L10n::lang(), "zh");
    EXPECT_EQ(textOf("default-language"), QString::fromUtf8("简体中文"));
    // The accessible name stays the fixed object name in any language; the translated label is in
    // the description. Tests can thus find a control by name while its description follows the
    // interface.
    EXPECT_EQ(Screen::accessibleName(screen->find(QStringLiteral("notes-in-default-language"))),
              "notes-in-default-language");
    EXPECT_EQ(descriptionOf(screen->find(QStringLiteral("notes-in-default-language"))),
              QString::fromUtf8("笔记和回答用默认语言"));
    EXPECT_EQ(Screen::accessibleName(screen->find(QStringLiteral("default-language"))),
              "default-language");

    ASSERT_TRUE(screen->click(QStringLiteral("notes-in-default-language")));
    // True is the fallback for a missing key, so false can only come from the click.
    EXPECT_FALSE(settings->boolean("notesInDefaultLanguage", true));
    // L10n keeps the language outside the fixture, so it is put back to English here.
    switchLanguage(QStringLiteral("en"));
}

TEST_F(SettingsFormView, TheLicencesSheetShowsTheDocumentAsWrittenAndClosesAgain) {
    ASSERT_TRUE(load("AboutSectionView", QSize(540, 560)));
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    {
        // The file lives in its own block so that it is closed, and its text written out, before
        // the section gets the folder.
        QFile file(program.filePath(QStringLiteral("THIRD_PARTY.md")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray document = "# Third-party software\n\n";
        for (const char* name : {"llama.cpp", "ONNX Runtime", "whisper.cpp", "FFmpeg", "Qt 6"}) {
            document += QByteArray("## ") + name + "\n\n- License: see below\n\n";
        }
        file.write(document);
    }
    // Points the section at the temporary folder before the sheet is first opened, so the text
    // comes from the document written above.
    about()->setProgramFolder(program.path());

    // The sheet's content joins the window when the sheet opens.
    EXPECT_TRUE(screen->findAll(QStringLiteral("licenses-text")).isEmpty());
    ASSERT_TRUE(screen->click(QStringLiteral("settings-licenses")));
    QQuickItem* text = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        const QList<QQuickItem*> found = screen->findAll(QStringLiteral("licenses-text"));
        text = found.size() == 1 ? found.front() : nullptr;
        return text && text->isVisible();
    }));
    screen->settle();
    // The leading "#" marks are expected in the text: the document is shown as plain source, not
    // rendered.
    EXPECT_TRUE(textOf("licenses-text").startsWith(u"# Third-party software\n\n## llama.cpp"));
    EXPECT_EQ(textOf("licenses-title"), "Third-party licenses");
    // A document that fits shows no scroll bar's thumb (once the sheet has come in); a long
    // one below shows it.
    const auto thumbShown = [&] {
        // Visibility is judged by the opacity of the bar's content item. A missing bar or thumb
        // counts as not shown.
        const auto* bar = screen->find(QStringLiteral("licenses-scroll-bar"));
        const auto* thumb = bar ? bar->property("contentItem").value<QQuickItem*>() : nullptr;
        return thumb && thumb->opacity() > 0;
    };
    // A wait, not a single look, because the thumb may still be visible while the sheet comes in.
    EXPECT_TRUE(waitUntil([&] { return !thumbShown(); }));
    grab("licenses");
    EXPECT_EQ(textOf("licenses-title"), "Third-party licenses") << "back in English";

    // The settings form underneath takes no click while the sheet is up.
    EXPECT_FALSE(screen->click(QStringLiteral("settings-licenses")));
    ASSERT_TRUE(screen->click(QStringLiteral("licenses-done")));
    // The same text item is followed through the later openings, so from here on visibility tells
    // whether the sheet is up; the item itself stays.
    ASSERT_TRUE(waitUntil([&] { return !text->isVisible(); }));
    // The section's own flag has to fall together with the sheet, both for the button here and for
    // Escape below; otherwise the next click could not open it again.
    EXPECT_FALSE(about()->showLicenses());

    // Opened again, and closed by Escape; the document missing now reads so.
    QFile::remove(program.filePath(QStringLiteral("THIRD_PARTY.md")));
    ASSERT_TRUE(screen->click(QStringLiteral("settings-licenses")));
    ASSERT_TRUE(waitUntil([&] { return text->isVisible(); }));
    // The document is read at each opening. That is why its removal shows up now, and why the long
    // version written below appears without a new view.
    EXPECT_EQ(textOf("licenses-text"), "THIRD_PARTY.md missing");
    screen->key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !text->isVisible(); }));
    EXPECT_FALSE(about()->showLicenses());

    {
        QFile file(program.filePath(QStringLiteral("THIRD_PARTY.md")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 200 lines in a window 560 high would leave under 3 pixels for a line, so this text
        // cannot fit and the bar must show its thumb.
        file.write(QByteArray("- License: see below\n").repeated(200));
    }
    ASSERT_TRUE(screen->click(QStringLiteral("settings-licenses")));
    ASSERT_TRUE(waitUntil([&] { return text->isVisible(); }));
    screen->settle();
    EXPECT_TRUE(thumbShown());
    screen->key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !text->isVisible(); }));
}

// Each control of the form, switched through the kit as a user would: the setting it stores,
// and what the running controller does about it. The AI key test, the consent, the
// microphone and the downloads have tests of their own.
TEST_F(SettingsFormView, EachControlStoresItsSettingAndTheControllerFollows) {
    // One spy serves all rows and is cleared before each click. The two helpers below turn "the
    // engine announced a change" and "this line is in the log" into functions that a row can
    // carry.
    QSignalSpy ai(engine.get(), &Engine::aiChanged);
    const auto applied = [&ai] { return ai.count() > 0; };
    // The returned function keeps only the pointer, which is enough because the rows pass string
    // literals.
    const auto logged = [this](const char* line) {
        return [this, line] { return home.hasLogLine(QString::fromLatin1(line)); };
    };
    // Rows without a reaction are settings the controller reads where it uses them.
    const std::function<bool()> storedOnly;
    // Each row is one click: the view to load, the control, the key it writes, the value expected
    // after it and, if there is one, the engine's reaction. For a switch the expected value is the
    // opposite of its state before the click, so the rows with false start from a setting that is
    // on. The rows share one engine and one settings object, so their order counts.
    const struct Row {
        const char* view;
        const char* control;
        const char* key;
        QVariant stored;
        std::function<bool()> reaction;
    } rows[] = {
        {"LanguageSectionView", "notes-in-default-language", "notesInDefaultLanguage", false,
         applied},
        {"NotesSectionView", "notes-low-power", "lowPower", true, logged("[pace] low power on")},
        // Read at every final line.
        {"NotesSectionView", "notes-enabled", "notesEnabled", false, storedOnly},
        {"NotesSectionView", "qa-enabled", "qaEnabled", false, storedOnly},
        {"NotesSectionView", "qa-auto-answer", "qaAutoAnswer", false, storedOnly},
        {"NotesSectionView", "qa-general-fallback", "qaGeneralFallback", false, storedOnly},
        // Read at the next start.
        {"NotesSectionView", "sync-enabled", "icloudSync", false, storedOnly},
        {"AppearanceSectionView", "settings-theme-dark", "appearance", QStringLiteral("dark"),
         storedOnly},
        // The program's delegate, which holds the keys, follows it (the shell's scene tests).
        {"AutomationSectionView", "settings-hotkeys", "hotkeys", false, storedOnly},
        // Last: without the fallback the untested service leaves no language model.
        {"AiSectionView", "ai-fallback", "fmFallback", false, applied},
    };
    // The AI section offers the fallback with an on-device model installed; the notes
    // switches need a language model that answers.
    settings->setValue("apiProvider", QStringLiteral("openai"));
    // waitFor runs the event loop until the health check has finished. Without its result the
    // assertion below could look too early.
    QCoro::waitFor(engine->ai().checkHealth());
    ASSERT_TRUE(engine->aiAvailable());
    for (const Row& row : rows) {
        // Puts the control's name into a failure message, as all rows fail on the same source
        // lines.
        SCOPED_TRACE(row.control);
        ASSERT_TRUE(load(row.view));
        // Cleared after loading, so that signals sent while the view was set up do not count as a
        // reaction to the click.
        ai.clear();
        ASSERT_TRUE(screen->click(QString::fromLatin1(row.control)));
        EXPECT_EQ(settings->value(QString::fromLatin1(row.key)), row.stored);
        // An empty function marks a setting that is only stored; calling it would throw, hence the
        // test. A reaction is checked once without waiting, so it must have happened by the time
        // the click returns.
        if (row.reaction) {
            EXPECT_TRUE(row.reaction());
        }
    }

    // Calendar naming turned on reads the calendars at once.
    ASSERT_TRUE(load("AutomationSectionView"));
    ASSERT_TRUE(screen->click(QStringLiteral("settings-calendar-naming")));
    EXPECT_TRUE(settings->boolean("calendarNaming"));
    const auto* automation = screen->root()->property("section").value<AutomationSection*>();
    ASSERT_TRUE(automation);
    // A refresh must have been started exactly when the engine has a calendar service, so the
    // check holds with and without one.
    EXPECT_EQ(bool(automation->calendarRefresh()), engine->services().calendar != nullptr);

    // Stored at once: a new settings object over the same file reads every value.
    settings->sync();
    Settings again(home.settingsFilePath());
    // Reads the values back after all the clicks, so it also shows that no later row changed what
    // an earlier one had stored.
    for (const Row& row : rows) {
        EXPECT_EQ(again.value(QString::fromLatin1(row.key)), row.stored) << row.key;
    }
}

TEST_F(SettingsFormView, TheAboutSectionShowsTheVersionOpensItsLinksAndSavesTheDiagnostics) {
    // Version and build number are set on the application before the view is loaded, and they
    // appear together as "2.1 (57)".
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1"));
    qApp->setProperty(AboutSection::kBuildProperty, QStringLiteral("57"));
    ASSERT_TRUE(load("AboutSectionView", QSize(540, 0)));
    EXPECT_EQ(textOf("settings-product-name"), "Corvela");
    EXPECT_EQ(textOf("settings-version"), "2.1 (57)");
    grab("about");
    // The product name must change in the view already loaded, without a new load().
    switchLanguage(QStringLiteral("zh"));
    EXPECT_EQ(textOf("settings-product-name"), QString::fromUtf8("柯维拉"));
    switchLanguage(QStringLiteral("en"));

    // The fake records the links, so the test can read them back. The cast is unchecked and relies
    // on TempHome supplying this type.
    const auto opener = std::static_pointer_cast<FakeUrlOpener>(engine->services().urlOpener);
    ASSERT_TRUE(screen->click(QStringLiteral("settings-privacy")));
    ASSERT_TRUE(screen->click(QStringLiteral("settings-support")));
    // The lists are compared whole: exactly two links, in the order of the clicks.
    EXPECT_EQ(opener->opened(),
              (QList<QUrl>{AboutSection::kPrivacyPolicy, AboutSection::kSupport}));

    // The program builds the package when asked; the section then saves a copy where the
    // user chooses, over what is there.
    QSignalSpy wanted(screen->root(), SIGNAL(diagnosticsWanted()));
    // The click only makes the view send its signal. The test then plays the program's part: it
    // writes a package and hands its path over with offerArchive.
    ASSERT_TRUE(screen->click(QStringLiteral("settings-export-diagnostics")));
    EXPECT_EQ(wanted.size(), 1);
    const QString archive =
        home.path(QStringLiteral("tmp/Corvela diagnostics 2025-03-07 0905.zip"));
    pelnor::test::writeBytes(archive, "PK\x05\x06 package");
    const QString chosen = home.path(QStringLiteral("chosen/diagnostics.zip"));
    // The target already exists on purpose. QFile::copy refuses to overwrite, so saving over
    // "older" needs more than a plain copy.
    pelnor::test::writeBytes(chosen, "older");
    about()->offerArchive(archive);
    // The file proposed to the user takes the package's own name, here with its date and time.
    EXPECT_EQ(about()->proposedFile().fileName(), "Corvela diagnostics 2025-03-07 0905.zip");
    about()->saveArchive(QUrl::fromLocalFile(chosen));
    EXPECT_EQ(pelnor::test::readBytes(chosen), "PK\x05\x06 package");
    EXPECT_TRUE(QFile::exists(archive)) << "the package stays where it was made";
    // An offer is good for one save: once the copy is made, the section forgets the path.
    EXPECT_TRUE(about()->archive().isEmpty());

    // A failed export offers nothing; a cancelled panel saves nothing.
    about()->offerArchive(QString());
    // An empty path stands for a failed export and must leave no offer behind.
    EXPECT_TRUE(about()->archive().isEmpty());
    about()->offerArchive(archive);
    // Dismissing withdraws the offer made on the line before, so the save that follows has nothing
    // to copy and must not create "other.zip".
    about()->archiveDismissed();
    about()->saveArchive(QUrl::fromLocalFile(home.path(QStringLiteral("chosen/other.zip"))));
    EXPECT_FALSE(QFile::exists(home.path(QStringLiteral("chosen/other.zip"))));
}

TEST(AboutSectionTexts, TheProductIsNamedInTheInterfaceLanguageAndAMissingPartReadsAsUnknown) {
    // Plain "zh" gives the name in simplified characters, "zh-Hant" and "zh-HK" the traditional
    // one, and Japanese the Latin name like English. The language is an argument here, so the test
    // needs no engine and leaves the interface language alone.
    EXPECT_EQ(AboutSection::productName("en"), "Corvela");
    EXPECT_EQ(AboutSection::productName("ja"), "Corvela");
    EXPECT_EQ(AboutSection::productName("zh"), QString::fromUtf8("柯维拉"));
    EXPECT_EQ(AboutSection::productName("zh-Hant"), QString::fromUtf8("柯維拉"));
    EXPECT_EQ(AboutSection::productName("zh-HK"), QString::fromUtf8("柯維拉"));
    EXPECT_EQ(AboutSection::versionText("2.1", "57"), "2.1 (57)");
    // Each part is replaced by "?" on its own, so a known version stays readable when only the
    // build number is missing.
    EXPECT_EQ(AboutSection::versionText("2.1", ""), "2.1 (?)");
    EXPECT_EQ(AboutSection::versionText("", ""), "? (?)");
}

TEST_F(SettingsFormView, TheAppearanceTranslationSpeechAndNotesSectionsAsShown) {
    ASSERT_TRUE(load("AppearanceSectionView"));
    grab("appearance");
    ASSERT_TRUE(screen->click(QStringLiteral("settings-theme-dark")));
    EXPECT_EQ(settings->string("appearance"), "dark");
    // The button's checked state is read as well as the setting, since the view has to show the
    // theme that was picked.
    EXPECT_TRUE(screen->find(QStringLiteral("settings-theme-dark"))->property("checked").toBool());
    ASSERT_TRUE(screen->click(QStringLiteral("settings-theme-system")));
    EXPECT_EQ(settings->string("appearance"), "system");

    ASSERT_TRUE(load("TranslationSectionView"));
    // Only checked to be filled in; the exact wording is not fixed by this test, and the same goes
    // for the recognizer below.
    EXPECT_FALSE(textOf("translation-target").isEmpty());
    grab("translation");

    ASSERT_TRUE(load("SpeechSectionView"));
    EXPECT_FALSE(textOf("speech-recognizer").isEmpty());
    grab("speech");

    ASSERT_TRUE(load("NotesSectionView"));
    ASSERT_TRUE(screen->click(QStringLiteral("notes-low-power")));
    EXPECT_TRUE(settings->boolean("lowPower"));
    EXPECT_EQ(textOf("kb-stored-in"), "This device");
    grab("notes");
    // The view stays loaded, so the storage text has to follow the language by itself.
    switchLanguage(QStringLiteral("zh"));
    EXPECT_EQ(textOf("kb-stored-in"), QString::fromUtf8("本机"));
    switchLanguage(QStringLiteral("en"));
}

} // namespace
} // namespace corvela
