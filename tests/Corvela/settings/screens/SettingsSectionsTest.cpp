/*
 * Checks the section objects behind the settings window without opening a window: each test gives
 * a section the engine, changes a value through the section, and reads the result back from the
 * shared Settings object or from the engine. Some values are also written straight to Settings, to
 * show that a section follows changes it did not make. Signal spies count the notifications, and
 * model testers watch the list models throughout. The fixture builds the engine on a temporary
 * home, a fake sound server and a calendar store that reads its file list from the settings. Work
 * that finishes later, such as device listing and calendar reading, is waited for before it is
 * checked.
 */
#include "settings/screens/AboutSection.h"
#include "settings/screens/AudioInputSection.h"
#include "settings/screens/AutomationSection.h"
#include "settings/screens/CaptionsSection.h"
#include "settings/screens/LanguageSection.h"
#include "settings/screens/MeSection.h"

#include "languages/L10n.h"
#include "platform/calendar/IcsCalendarStore.h"
#include "recognition/CalendarContext.h"
#include "session/Engine.h"
#include "settings/DefaultLanguage.h"
#include "settings/Settings.h"

#include "platform/sound/FakeSoundServer.h"

#include "TempHome.h"
#include "WaitUntil.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using pelnor::test::waitUntil;

// The last field marks a monitor, which plays back what a speaker puts out. Only kMonitor has it
// set, and the microphone list is expected to leave that source out.
const SoundServer::Source kHeadset{1, "usb-headset", "USB Headset", 16'000, 1, false};
const SoundServer::Source kDesk{2, "desk-mic", "Desk Microphone", 48'000, 2, false};
const SoundServer::Source kMonitor{3, "out.monitor", "Monitor of Speakers", 48'000, 2, true};

// The settings window's sections on the whole controller in a temporary home.
class SettingsSections : public ::testing::Test {
protected:
    // The order matters: settings and sources are in place before the engine is built, and the
    // pointers the tests need are copied out before services is moved away.
    void SetUp() override {
        Services services = home.services();
        services.settings->setValue("defaultLanguage", QStringLiteral("en"));
        settings = services.settings;
        sound = std::static_pointer_cast<FakeSoundServer>(services.soundServer);
        sound->setSources({kHeadset, kDesk, kMonitor});
        sound->setDefaultSource(kHeadset.name);
        AudioInputDevice::useServer(sound);
        // The program's calendar: the files the settings name, read while naming is on.
        const std::shared_ptr<Settings> held = services.settings;
        // Each lambda holds its own shared pointer to the settings, so it stays valid after
        // services is moved, and it asks for the value when called. A file added or a switch
        // turned during a test is therefore seen without building the calendar again.
        services.calendar = std::make_shared<CalendarContext>(
            std::make_shared<IcsCalendarStore>(
                [held] { return held->strings(QStringLiteral("calendarFiles")); },
                [] { return QStringList(); }),
            [held] { return held->boolean(QStringLiteral("calendarNaming")); }, services.clock);
        engine = std::make_unique<Engine>(std::move(services));
        engine->applyAiSettings();
    }
    void TearDown() override {
        // Capture is stopped while the engine and the fake server both still exist; the static
        // server hook is cleared only after the engine is gone.
        engine->audio().stopCapture();
        engine.reset();
        AudioInputDevice::useServer(nullptr);
    }
    // Changes the language behind the section's back, as another part of the program would, so the
    // tests can see whether the section notices.
    void switchLanguage(const QString& lang) {
        settings->setValue("defaultLanguage", lang);
        engine->applyAiSettings();
    }
    // The text the questions engine gives its agent, read afresh on each call so that a test sees
    // the latest user name.
    QString agentContext() const {
        return QString::fromStdString(engine->notes().questions()->agent_context());
    }
    static QString valueTextAt(SliderRows& rows, int row) {
        return rows.data(rows.index(row), SliderRows::ValueTextRole).toString();
    }

    test::TempHome home;
    std::shared_ptr<FakeSoundServer> sound;
    std::shared_ptr<Settings> settings;
    std::unique_ptr<Engine> engine;
};

// Follows slider values both ways: from the section into Settings, where they are first put in
// range and on a step, and from Settings back into the rows. Rows 0 to 3 are opacity, font size, a
// second percentage and dock height.
TEST_F(SettingsSections, TheCaptionSlidersShowAndStoreTheirSettings) {
    CaptionsSection section;
    // In Fatal mode a broken model rule, such as a wrong change signal, aborts the run. The tester
    // is attached before setEngine so that filling the rows is watched too.
    QAbstractItemModelTester tester(section.rows(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    section.setEngine(engine.get());
    SliderRows& rows = *section.rows();
    ASSERT_EQ(rows.count(), 4);
    // Never written: the registered defaults, the overlay's 0.6 among them.
    EXPECT_EQ(valueTextAt(rows, 0), "60%");
    EXPECT_EQ(valueTextAt(rows, 1), "22 pt");
    EXPECT_EQ(valueTextAt(rows, 2), "85%");
    EXPECT_EQ(valueTextAt(rows, 3), "360 px");
    // One value column, as wide as the widest value ("360 px"), so the tracks end together.
    for (int row = 0; row < rows.count(); ++row) {
        EXPECT_EQ(rows.data(rows.index(row), SliderRows::ValueWidthRole).toInt(), 52) << row;
    }
    EXPECT_EQ(rows.data(rows.index(0), SliderRows::LabelRole).toString(), "Opacity");

    // Both spies start after the rows are filled, so they count only what the edits below cause.
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    // 211 is in range but not on a step, so 220 is stored, and the row shows the stored value
    // rather than the one asked for.
    section.setValue(QStringLiteral("dockHeight"), 211);
    EXPECT_EQ(settings->number("dockHeight"), 220);
    EXPECT_EQ(valueTextAt(rows, 3), "220 px");
    ASSERT_EQ(changed.size(), 1) << "the moved slider's row alone";
    EXPECT_EQ(changed.front().at(0).toModelIndex().row(), 3);
    // 0.05 lies below the slider's minimum, so it is raised to 0.1 and shown as 10%.
    section.setValue(QStringLiteral("overlayOpacity"), 0.05);
    EXPECT_EQ(settings->number("overlayOpacity"), 0.1);
    EXPECT_EQ(valueTextAt(rows, 0), "10%");
    // A key that belongs to no slider is ignored; the setter must not create a new setting from
    // it.
    section.setValue(QStringLiteral("noSuchSlider"), 3);
    EXPECT_FALSE(settings->isStored("noSuchSlider"));

    // Written elsewhere (another window, the sync folder): the slider follows.
    settings->setValue("captionFontSize", 40.0);
    EXPECT_EQ(valueTextAt(rows, 1), "40 pt");
    // No edit so far may reset the model. A reset tells a view to throw away all its rows, while a
    // changed value needs only its own row redrawn.
    EXPECT_EQ(reset.size(), 0);

    // A language switch is announced once, and the title and the row labels then read in the new
    // language.
    QSignalSpy texts(&section, &SettingsSection::textsChanged);
    switchLanguage(QStringLiteral("zh"));
    EXPECT_EQ(texts.size(), 1);
    EXPECT_EQ(section.title(), QString::fromUtf8("字幕"));
    EXPECT_EQ(rows.data(rows.index(1), SliderRows::LabelRole).toString(),
              QString::fromUtf8("字号"));
    switchLanguage(QStringLiteral("en"));
}

// The name must reach the questions engine as soon as it is stored: the test never calls
// applyAiSettings between setting the name and reading the agent's context.
TEST_F(SettingsSections, TheUserNameTellsTheQuestionsEngineWhoIAm) {
    MeSection section;
    section.setEngine(engine.get());
    EXPECT_EQ(section.userName(), "");
    QSignalSpy named(&section, &MeSection::userNameChanged);

    section.setUserName(QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(settings->string("userName"), "Ada Lovelace");
    // The spy's count runs on through the test: one for setting the name, two after clearing it,
    // three after the write from outside. Each change is announced exactly once, whoever made it.
    EXPECT_EQ(named.size(), 1);
    EXPECT_TRUE(agentContext().contains(u"Ada Lovelace")) << agentContext().toStdString();

    // An empty name is a valid value that clears the old one, and it must take the whole user line
    // out of the context.
    section.setUserName(QString());
    EXPECT_EQ(settings->string("userName"), "");
    EXPECT_FALSE(agentContext().contains(u"Ada")) << "cleared: no user line";
    EXPECT_EQ(named.size(), 2);

    settings->setValue("userName", QStringLiteral("Grace"));
    EXPECT_EQ(section.userName(), "Grace") << "a name written elsewhere shows";
    EXPECT_EQ(named.size(), 3);
}

// Tests the rule for the option list by itself, with no engine or sound server: devices, loaded
// flag and stored id go in, options come out.
TEST(AudioInputChoices, TheMicrophonePickersOptions) {
    const AudioInputDevice headset{1, "usb-headset", "USB Headset"};
    const AudioInputDevice desk{2, "desk-mic", "Desk Microphone"};
    // Flattens each option to "value=text" so that a whole list can be compared at once. The
    // system default has an empty value and so reads "=" followed by its name.
    const auto values = [](const std::vector<Choice>& choices) {
        QStringList shown;
        for (const Choice& choice : choices) {
            shown.append(choice.value + u'=' + choice.text);
        }
        return shown;
    };
    const struct {
        const char* name;
        std::vector<AudioInputDevice> devices;
        // This flag decides what happens to a stored device that is not in the list. While it is
        // false the device gets a placeholder reading "…"; once it is true the device is taken to
        // be gone and gets no option.
        bool loaded;
        const char* stored;
        QStringList shown;
    } cases[] = {
        {"nothing stored, not loaded", {}, false, "", {"=系统默认 / System default"}},
        {"a stored device before the list",
         {},
         false,
         "desk-mic",
         {"=系统默认 / System default", "desk-mic=…"}},
        {"loaded",
         {headset, desk},
         true,
         "desk-mic",
         {"=系统默认 / System default", "usb-headset=USB Headset", "desk-mic=Desk Microphone"}},
        {"a stored device that is gone",
         {headset},
         true,
         "desk-mic",
         {"=系统默认 / System default", "usb-headset=USB Headset"}},
        {"one uid twice",
         {headset, headset},
         true,
         "",
         {"=系统默认 / System default", "usb-headset=USB Headset"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(values(AudioInputSection::deviceChoices(c.devices, c.loaded,
                                                          QString::fromUtf8(c.stored))),
                  c.shown)
            << c.name;
    }
}

// Goes through three stages: choices made while nothing captures, a change of microphone during
// capture, and a device that disappears. The fake server's open counts show whether a choice
// touched the hardware.
TEST_F(SettingsSections, TheAudioChoicesStartCaptureAgainOnlyWhileItRuns) {
    // Stored before the section gets the engine, so the section has to start from a device it has
    // not yet seen listed.
    settings->setValue("audioDevice", QStringLiteral("desk-mic"));
    AudioInputSection section;
    QAbstractItemModelTester tester(section.devices(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    section.setEngine(engine.get());
    // Before the list is in, the stored device has its placeholder, selected.
    if (!section.devicesLoaded()) {
        // The list arrives in the background and may already be in, hence the condition. If it is
        // not, the placeholder is the last option and must be the selected one.
        EXPECT_EQ(section.deviceIndex(), section.devices()->count() - 1);
    }
    ASSERT_TRUE(waitUntil([&] { return section.devicesLoaded(); }));
    ASSERT_EQ(section.devices()->count(), 3) << "the default and the two inputs, no monitor";
    // Option 0 is the system default, 1 the headset and 2 the desk microphone, which is the stored
    // one.
    EXPECT_EQ(section.deviceIndex(), 2);
    EXPECT_EQ(section.source(), "mic");
    EXPECT_TRUE(section.microphoneEnabled());

    // Nothing captures: the choices are only stored.
    section.setSource(QStringLiteral("system"));
    EXPECT_EQ(settings->string("audioSource"), "system");
    EXPECT_FALSE(section.microphoneEnabled());
    // Choosing system sound disables the microphone picker but keeps its device, so switching back
    // does not lose the choice.
    EXPECT_EQ(section.device(), "desk-mic") << "kept while disabled";
    section.setDevice(QStringLiteral("usb-headset"));
    EXPECT_EQ(settings->string("audioDevice"), "usb-headset");
    // The sum is zero only if neither microphone was opened, so storing a device did not start
    // capture.
    EXPECT_EQ(sound->opens(kHeadset.name) + sound->opens(kDesk.name), 0);
    section.setSource(QStringLiteral("mic"));
    EXPECT_TRUE(section.microphoneEnabled());
    EXPECT_EQ(sound->opens(kHeadset.name), 0);

    // Capturing: a new microphone is captured from at once, the old one let go.
    engine->audio().startAudio();
    // The headset is the one opened because it was the last device stored, not because it is the
    // server's default.
    ASSERT_TRUE(waitUntil([&] { return sound->isOpen(kHeadset.name); }));
    section.setDevice(QStringLiteral("desk-mic"));
    ASSERT_TRUE(waitUntil([&] { return sound->isOpen(kDesk.name); }));
    // Checked without waiting: once the new microphone is open the old one must already be closed.
    // The count of one below also rules out a second start.
    EXPECT_FALSE(sound->isOpen(kHeadset.name));
    EXPECT_EQ(sound->opens(kDesk.name), 1);
    EXPECT_EQ(section.deviceIndex(), 2);

    // A refresh with a device gone: no placeholder, and no option for the stored device.
    sound->setSources({kHeadset});
    section.refreshDevices();
    // Two options remain, the default and the headset.
    ASSERT_TRUE(waitUntil([&] { return section.devices()->count() == 2; }));
    // The stored id still names the desk microphone, which no option matches, so nothing is
    // selected instead of falling back to the default.
    EXPECT_EQ(section.deviceIndex(), -1);
}

// Takes a calendar file from being listed, through being read, to being removed. Adding a file
// only stores its path; turning naming on is what starts the reading.
TEST_F(SettingsSections, CalendarNamingReadsTheListedCalendarsWhenTurnedOn) {
    QFile file(home.path(QStringLiteral("work.ics")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Under way at the test clock's start (2023-11-14 22:13 UTC).
    file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
               "BEGIN:VEVENT\r\nUID:review-1\r\nSUMMARY:Design review\r\n"
               "DTSTART:20231114T220000Z\r\nDTEND:20231114T230000Z\r\n"
               "ATTENDEE;CN=Ada;PARTSTAT=ACCEPTED:mailto:ada@example.com\r\n"
               "END:VEVENT\r\nEND:VCALENDAR\r\n");
    // Closing flushes the text to disk, so the reader finds the complete calendar.
    file.close();

    AutomationSection section;
    QAbstractItemModelTester tester(section.calendarFiles(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    section.setEngine(engine.get());
    // With nothing stored, calendar naming starts off and hotkeys start on.
    EXPECT_FALSE(section.calendarNaming());
    EXPECT_TRUE(section.hotkeysEnabled());
    EXPECT_EQ(section.calendarFiles()->count(), 0);

    section.addCalendarFile(QUrl::fromLocalFile(file.fileName()));
    // The same file again must not be listed twice, and the web address after it is refused
    // because it is not a local file. One entry is left of three calls.
    section.addCalendarFile(QUrl::fromLocalFile(file.fileName()));
    section.addCalendarFile(QUrl(QStringLiteral("https://example.com/team.ics")));
    EXPECT_EQ(settings->strings("calendarFiles"), QStringList{file.fileName()})
        << "once, and only a file of this computer";
    ASSERT_EQ(section.calendarFiles()->count(), 1);

    // The very calendar object the engine uses, so the meetings seen below are those the program
    // would see.
    CalendarContext& calendar = *engine->services().calendar;
    section.setCalendarNaming(true);
    EXPECT_TRUE(settings->boolean("calendarNaming"));
    // Turning naming on starts a background refresh; the meetings can be counted only after it has
    // ended.
    ASSERT_TRUE(waitUntil([&] { return !section.calendarRefresh().running(); }));
    ASSERT_EQ(calendar.meetings().size(), 1u);
    EXPECT_EQ(calendar.meetings().front().title, "Design review");

    // Off: nothing loaded is forgotten.
    section.setCalendarNaming(false);
    EXPECT_FALSE(settings->boolean("calendarNaming"));
    EXPECT_EQ(calendar.meetings().size(), 1u);

    // Files are added as URLs but removed by the local path, which is the form kept in the
    // settings.
    section.removeCalendarFile(file.fileName());
    EXPECT_TRUE(settings->strings("calendarFiles").isEmpty());
    EXPECT_EQ(section.calendarFiles()->count(), 0);

    QSignalSpy keys(&section, &AutomationSection::hotkeysEnabledChanged);
    section.setHotkeysEnabled(false);
    // The second argument is the answer for a key that is not stored. It is the opposite of what
    // is expected, so the check passes only if false was really written.
    EXPECT_FALSE(settings->boolean("hotkeys", true));
    EXPECT_FALSE(section.hotkeysEnabled());
    EXPECT_EQ(keys.size(), 1);
}

// Covers both ways the language can change, through the section and directly in Settings, and the
// refusal of a language that is not on offer.
TEST_F(SettingsSections, TheDefaultLanguageSwitchesTheInterfaceAndTheNotes) {
    LanguageSection section;
    QAbstractItemModelTester tester(section.languages(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    section.setEngine(engine.get());
    EXPECT_EQ(section.defaultLanguage(), "en");
    EXPECT_EQ(section.defaultLanguageName(), "English");
    // The list offers exactly as many languages as DefaultLanguage does, with no extra row.
    ASSERT_EQ(section.languages()->count(), DefaultLanguage::choices().size());

    QSignalSpy texts(&section, &SettingsSection::textsChanged);
    section.setDefaultLanguage(QStringLiteral("zh"));
    EXPECT_EQ(settings->string("defaultLanguage"), "zh");
    // No applyAiSettings call comes before this check, unlike in switchLanguage: the section's
    // setter has to bring the change into effect itself.
    EXPECT_EQ(L10n::lang(), "zh") << "the interface switched at once";
    EXPECT_EQ(texts.size(), 1);
    EXPECT_EQ(section.title(), QString::fromUtf8("语言"));
    EXPECT_EQ(section.defaultLanguageName(), QString::fromUtf8("简体中文"));

    section.setNotesInDefaultLanguage(false);
    EXPECT_FALSE(settings->boolean("notesInDefaultLanguage", true));
    // A code outside the offered list leaves the stored language as it was, here still Chinese.
    section.setDefaultLanguage(QStringLiteral("tlh"));
    EXPECT_EQ(settings->string("defaultLanguage"), "zh") << "not one of the ten";
    switchLanguage(QStringLiteral("en"));
    EXPECT_EQ(section.defaultLanguage(), "en") << "a switch made elsewhere shows";
}

// The program folder starts empty, and the file is then written and overwritten between openings.
// A text kept from an earlier opening would fail the later checks.
TEST_F(SettingsSections, TheLicencesAreReadAnewEachTimeTheSheetOpens) {
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    AboutSection section;
    section.setEngine(engine.get());
    section.setProgramFolder(program.path());
    QSignalSpy shown(&section, &AboutSection::showLicensesChanged);

    section.openLicenses();
    EXPECT_TRUE(section.showLicenses());
    EXPECT_EQ(section.licensesText(), "THIRD_PARTY.md missing");
    section.closeLicenses();
    EXPECT_FALSE(section.showLicenses());
    // One signal for opening and one for closing.
    EXPECT_EQ(shown.size(), 2);

    // Truncate makes each call replace the earlier text entirely, and the file is closed when the
    // lambda returns, before the sheet reads it.
    const auto write = [&](const QByteArray& bytes) {
        QFile file(program.filePath(QStringLiteral("THIRD_PARTY.md")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    write("# llama.cpp\n\n- MIT License\n");
    section.openLicenses();
    EXPECT_EQ(section.licensesText(), "# llama.cpp\n\n- MIT License\n") << "as written";
    section.closeLicenses();
    // The byte 0xFF cannot occur in UTF-8, so this file cannot be read as text. It gets the same
    // message as a missing file rather than garbled characters or the earlier text.
    write("\xff\xfe not text");
    section.openLicenses();
    EXPECT_EQ(section.licensesText(), "THIRD_PARTY.md missing");
}

} // namespace
} // namespace corvela
