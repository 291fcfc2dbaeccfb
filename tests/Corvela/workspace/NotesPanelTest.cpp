/*
 * Checks the notes panel's logic without a scene: which text it copies, how it titles a meeting,
 * and what it shows for the AI's state, a finalize run and the saved file. The first two tests
 * call static rules on plain strings. The others build an engine on a temporary home, attach a
 * panel to it, change the engine's state and read the panel's properties and signals. Time comes
 * from the home's clock, which the tests advance by hand, so waits of seconds take none.
 */
#include "workspace/screens/NotesPanel.h"

#include "languages/L10n.h"
#include "session/Engine.h"
#include "settings/Settings.h"

#include "TempHome.h"
#include "WaitUntil.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using namespace std::chrono_literals;

// The rule looks at the first line that is not blank and drops it if it both starts and ends with
// an asterisk. That also takes a bullet ending in emphasis, while "* first bullet" stays because
// it has no closing one. Later lines are left alone, and blank space around the rest is trimmed.
TEST(NotesPanelRules, CopyLeavesOutAFirstLineInItalicsOrBold) {
    struct Row {
        const char* notes;
        const char* copied;
    };
    const Row rows[] = {
        {"*Weekly sync, 5 min*\n\n## Decisions\n- Ship\n\n", "## Decisions\n- Ship"},
        {"\n\n**Summary**\n## Next\n", "## Next"},
        {"* a bullet that ends in emphasis*\n- two", "- two"},
        {"* first bullet\n- two", "* first bullet\n- two"},
        {"*only line*", ""},
        {"*only line*\n\n", ""},
        {"## Plain\n*end*", "## Plain\n*end*"},
        {"", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(NotesPanel::copiedText(QString::fromUtf8(row.notes)),
                  QString::fromUtf8(row.copied))
            << row.notes;
    }
}

TEST(NotesPanelRules, TheMenuTitleIsTheEventsThenMeetingThenTheFileName) {
    L10n::setLang(QStringLiteral("en"));
    EXPECT_EQ(NotesPanel::menuTitle(QStringLiteral("Budget review"), QStringLiteral("a.md")),
              "Budget review");
    // A title that is present but empty still wins over the file name; only nullopt moves on to
    // the next choice.
    EXPECT_EQ(NotesPanel::menuTitle(QString(), QStringLiteral("a.md")), "") << "even empty";
    EXPECT_EQ(NotesPanel::menuTitle(std::nullopt, std::nullopt), "Meeting");
    EXPECT_EQ(NotesPanel::menuTitle(std::nullopt, QStringLiteral("2026-01-05 0930 Weekly.md")),
              "2026-01-05 0930 Weekly");
    EXPECT_EQ(NotesPanel::menuTitle(std::nullopt, QStringLiteral("a.md.b.md")), "a.b")
        << "every .md goes";
    L10n::setLang(QStringLiteral("zh"));
    EXPECT_EQ(NotesPanel::menuTitle(std::nullopt, std::nullopt), "会议");
    // The language is shared by the whole process, so it is put back for the tests that run later.
    // The checks above are not fatal, so this line is reached even when one fails.
    L10n::setLang(QStringLiteral("en"));
}

class NotesPanelTest : public ::testing::Test {
protected:
    // Sets just the model's state. Building the engine is left to make(), so a test can first
    // change the home, for example to a model that is not installed or to demo mode.
    void SetUp() override { home.onDeviceModel->setState(OnDeviceModel::State::Available); }
    void make() {
        engine = std::make_unique<Engine>(home.services());
        engine->services().settings->setValue("defaultLanguage", QStringLiteral("en"));
        engine->applyAiSettings();
        panel = std::make_unique<NotesPanel>();
        panel->setEngine(engine.get());
    }
    // The panel was given a raw pointer to the engine, so it goes first. The home's sleeps are run
    // out once nobody is left to start new ones.
    void TearDown() override {
        panel.reset();
        engine.reset();
        home.runOutSleeps();
    }

    test::TempHome home;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<NotesPanel> panel;
};

TEST_F(NotesPanelTest, AppearingReadsTheNotesEngineAgainOutsideDemoMode) {
    make();
    // Setting the text on the controller reaches the panel at once but not the notes engine behind
    // it. The two now differ, so refresh() has something to replace and signals once.
    engine->notes().setNotesMarkdown(QStringLiteral("## Stale"));
    ASSERT_EQ(panel->markdown(), "## Stale");
    QSignalSpy markdown(panel.get(), &NotesPanel::markdownChanged);
    panel->refresh();
    EXPECT_EQ(panel->markdown(), QString::fromStdString(engine->notes().notes()->markdown()));
    EXPECT_EQ(markdown.count(), 1);
    EXPECT_TRUE(panel->bannerText().isEmpty()) << "the AI is ready";
    EXPECT_TRUE(panel->finalizeEnabled());
}

TEST_F(NotesPanelTest, DemoModeKeepsItsNotesAndNeverShowsTheBanner) {
    // Demo mode has to be set before make(), as the engine is built from the home's services. The
    // AI is missing too, to show that the banner stays hidden even then, while finalize is still
    // off.
    home.demoLanguage = QStringLiteral("en");
    home.onDeviceModel->setState(OnDeviceModel::State::NotInstalled);
    make();
    engine->notes().setNotesMarkdown(QStringLiteral("## Demo notes"));
    panel->refresh();
    EXPECT_EQ(panel->markdown(), "## Demo notes");
    EXPECT_FALSE(engine->aiAvailable());
    EXPECT_TRUE(panel->bannerText().isEmpty());
    EXPECT_FALSE(panel->finalizeEnabled());
}

TEST_F(NotesPanelTest, WithoutTheAiTheBannerNamesTheReasonAndFinalizeIsOff) {
    home.onDeviceModel->setState(OnDeviceModel::State::NotInstalled);
    make();
    // An empty reason would let the comparison below pass with the bare prefix, so it is ruled out
    // first.
    ASSERT_FALSE(engine->aiUnavailableReason().isEmpty());
    EXPECT_EQ(panel->bannerText(),
              "AI not ready, notes paused: " + L10n::text(engine->aiUnavailableReason()));
    EXPECT_FALSE(panel->finalizeEnabled());
}

TEST_F(NotesPanelTest, CopyPutsTheNotesOnTheClipboardAndShowsCopiedForOneAndAHalfSeconds) {
    make();
    engine->notes().setNotesMarkdown(QStringLiteral("*Sync*\n\n- one\n"));
    QSignalSpy copied(panel.get(), &NotesPanel::copiedChanged);
    panel->copyAll();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "- one");
    EXPECT_TRUE(panel->copied());
    EXPECT_EQ(panel->copyText(), "Copied");

    home.clock->advance(1s);
    panel->copyAll(); // a second wait; the first to end clears the flag
    // 1.6 seconds have passed since the first copy but only 0.6 since the second. The first wait
    // ends at 1.5 and clears the flag; a second copy does not extend it.
    home.clock->advance(600ms);
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !panel->copied(); }));
    EXPECT_EQ(panel->copyText(), "Copy");
    // This lets the second wait run out as well, which must leave the cleared flag as it is.
    home.clock->advance(2s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel->copied());
}

TEST_F(NotesPanelTest, NothingToFinalizeOpensTheAlertThatOkCloses) {
    make();
    // The spy is in place before the run starts, so it counts both changes, on and off. Waiting
    // for the flag alone could not tell a finished run from one that never began.
    QSignalSpy finalizing(panel.get(), &NotesPanel::finalizingChanged);
    panel->finalize();
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !panel->finalizing(); }));
    EXPECT_EQ(finalizing.count(), 2) << "set while the run lasted, then cleared";
    EXPECT_TRUE(panel->finalizeEnabled());
    ASSERT_TRUE(panel->alertShown());
    EXPECT_EQ(panel->alertTitle(), "Nothing to finalize yet");
    EXPECT_EQ(panel->alertMessage(), "");
    panel->dismissAlert();
    EXPECT_FALSE(panel->alertShown());
}

TEST_F(NotesPanelTest, TheSavedFileShowsOnceTheControllerNamesIt) {
    make();
    EXPECT_EQ(panel->savedText(), "");
    QSignalSpy saved(panel.get(), &NotesPanel::savedChanged);
    engine->records().setMeetingFile(QStringLiteral("2026-01-05 0930 Weekly.md"));
    EXPECT_EQ(panel->savedText(), "saved to knowledge base: 2026-01-05 0930 Weekly.md");
    EXPECT_EQ(saved.count(), 1);
    // A rename of the record is followed at once, and so is its move out of the project.
    engine->records().setMeetingFile(QStringLiteral("2026-01-05 0930 Budget.md"));
    EXPECT_EQ(saved.count(), 2);
    EXPECT_EQ(panel->savedText(), "saved to knowledge base: 2026-01-05 0930 Budget.md");
    engine->records().setMeetingFile(std::nullopt);
    EXPECT_EQ(saved.count(), 3);
    EXPECT_EQ(panel->savedText(), "");
    engine->records().setMeetingFile(QStringLiteral("2026-01-05 0930 Weekly.md"));
    // The saved text is put together again in the new language while the file name stays as it is.
    // make() applies English for each test, so the Chinese set here does not carry over within
    // this fixture.
    engine->services().settings->setValue("defaultLanguage", QStringLiteral("zh"));
    engine->applyAiSettings();
    EXPECT_EQ(panel->savedText(), "已存入知识库: 2026-01-05 0930 Weekly.md");
    EXPECT_EQ(panel->remindersText(), "0 条行动项 → 提醒事项");
}

} // namespace
} // namespace corvela
