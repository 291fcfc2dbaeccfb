/*
 * Runs the notes and questions panels in their real QML scene and checks that what a user sees and
 * clicks agrees with the engine. Each test sets the model's state, calls load(), feeds notes or
 * questions to the engine and lets the scene settle, then finds items by object name. Effects
 * outside the scene are read where they land: the clipboard, a fake URL opener that records links
 * instead of opening them, and the home's log. Work that finishes later is polled with waitUntil
 * rather than checked once.
 */
#include "workspace/screens/NotesPanel.h"

#include "session/Engine.h"
#include "settings/Settings.h"

#include "platform/desktop/FakeUrlOpener.h"

#include "Screen.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using test::Screen;

// Fills only the fields every row needs. Source, answer, time and error keep their defaults unless
// a test sets them, and the panel's rows differ by exactly those.
pelnor::QaItem qa(std::uint32_t id, const char* question, const char* status) {
    pelnor::QaItem item;
    item.id = id;
    item.question = question;
    item.status = status;
    return item;
}

// The workspace's two panels on the whole controller of a temporary home, as the dock and
// the workspace window show them.
class PanelsView : public ::testing::Test {
protected:
    void SetUp() override { home.onDeviceModel->setState(OnDeviceModel::State::Available); }
    // The scene holds a raw pointer to the engine, so it has to go before the engine does.
    void TearDown() override {
        screen.reset();
        engine.reset();
        home.runOutSleeps();
    }
    // Called by the test and not by SetUp, so that the model's state can be changed before the
    // engine is built. English is applied before the scene is created, as the texts are compared
    // literally.
    bool load() {
        engine = std::make_unique<Engine>(home.services());
        switchLanguage(QStringLiteral("en"));
        screen = std::make_unique<Screen>(
            QStringLiteral("Pelnor.Workspace"), QStringLiteral("WorkspaceView"),
            QVariantMap{{QStringLiteral("engine"), QVariant::fromValue(engine.get())}},
            QSize(560, 420));
        return screen->ready();
    }
    void switchLanguage(const QString& lang) {
        engine->services().settings->setValue("defaultLanguage", lang);
        engine->applyAiSettings();
    }
    // An item counts as visible only if its parents are too, so this is false for everything on
    // the tab that is not selected. The name must belong to an existing item, because the result
    // is used without a check.
    bool shows(const char* name) { return screen->find(QString::fromLatin1(name))->isVisible(); }
    QString text(const QString& name) { return screen->find(name)->property("text").toString(); }
    void grab(const char* name) {
        screen->grab(QStringLiteral("workspace"), QString::fromLatin1(name),
                     [this](const QString& lang) { switchLanguage(lang); });
    }

    test::TempHome home;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Screen> screen;
};

TEST_F(PanelsView, TheNotesPanelCopiesSavesAndTellsWhenThereIsNothingToFinalize) {
    ASSERT_TRUE(load());
    EXPECT_TRUE(shows("notes-waiting"));
    EXPECT_FALSE(screen->find(QStringLiteral("notes-copy"))->isEnabled());
    EXPECT_FALSE(screen->find(QStringLiteral("after-meeting"))->isEnabled());
    EXPECT_FALSE(shows("notes-ai-banner"));

    // With no notes and no meeting the run ends in an alert, which arrives later through the event
    // loop.
    ASSERT_TRUE(screen->click(QStringLiteral("notes-finalize")));
    auto* panel =
        screen->find(QStringLiteral("workspace-notes"))->property("panel").value<NotesPanel*>();
    ASSERT_TRUE(panel);
    // The scene is settled in each round so that the alert can be built. The count is tested
    // first, which keeps shows() from asking for a button that is not there yet.
    ASSERT_TRUE(pelnor::test::waitUntil([&] {
        screen->settle();
        return screen->findAll(QStringLiteral("notes-alert-ok")).size() == 1 &&
               shows("notes-alert-ok");
    }));
    EXPECT_EQ(panel->alertTitle(), "Nothing to finalize yet");
    ASSERT_TRUE(screen->click(QStringLiteral("notes-alert-ok")));
    screen->settle();
    EXPECT_FALSE(panel->alertShown()) << "OK dismissed it";

    // The session was saved; its notes come in after.
    engine->records().setMeetingFile(QStringLiteral("2026-01-05 0930 Weekly.md"));
    engine->notes().setNotesMarkdown(QStringLiteral(
        "*Weekly sync*\n\n## Decisions\n\n- Ship the beta on **Friday** "
        "([00:12](pelnor://t/1700000012))\n\n## Action items\n\n- [ ] Mia sends the agenda\n"));
    screen->settle();
    EXPECT_TRUE(shows("notes-markdown"));
    EXPECT_EQ(text(QStringLiteral("notes-saved")),
              "saved to knowledge base: 2026-01-05 0930 Weekly.md");
    grab("notes-panel");

    ASSERT_TRUE(screen->click(QStringLiteral("notes-copy")));
    // The line in italics at the top is left out of the copy, so the clipboard starts at the first
    // heading.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(u"## Decisions"));
    EXPECT_EQ(text(QStringLiteral("notes-copy")), "Copied");

    ASSERT_TRUE(screen->click(QStringLiteral("after-meeting")));
    // The notes hold a single "- [ ]" line, hence one action item and the singular in the label.
    EXPECT_EQ(text(QStringLiteral("after-meeting-reminders")), "1 action item → Reminders");
    ASSERT_TRUE(screen->click(QStringLiteral("after-meeting-mail")));
    auto* opener = dynamic_cast<FakeUrlOpener*>(engine->services().urlOpener.get());
    ASSERT_TRUE(opener);
    ASSERT_EQ(opener->opened().size(), 1);
    EXPECT_EQ(opener->opened()[0].scheme(), "mailto");
    // The subject is the meeting file's name without ".md". It is decoded fully because spaces are
    // escaped inside a mailto link.
    EXPECT_EQ(QUrlQuery(opener->opened()[0]).queryItemValue("subject", QUrl::FullyDecoded),
              "Meeting notes: 2026-01-05 0930 Weekly");
}

TEST_F(PanelsView, WithoutTheAiTheNotesBannerShowsAndFinalizeIsOff) {
    home.onDeviceModel->setState(OnDeviceModel::State::NotInstalled);
    ASSERT_TRUE(load());
    EXPECT_TRUE(shows("notes-ai-banner"));
    EXPECT_FALSE(screen->find(QStringLiteral("notes-finalize"))->isEnabled());
    grab("notes-ai-off");
}

TEST_F(PanelsView, TheQuestionsPanelShowsEachStatusAndAnswersOnDemand) {
    ASSERT_TRUE(load());
    engine->session().setWorkspaceTab(1);
    screen->settle();
    EXPECT_TRUE(shows("questions-none"));
    EXPECT_TRUE(shows("questions-kb-hint"));
    EXPECT_FALSE(screen->find(QStringLiteral("questions-copy"))->isEnabled());
    grab("questions-empty");

    // Four items, one for each look a row can have. Their ids run from 1 to 4, but the object
    // names count rows from 0, so "qa-reanswer-0" belongs to id 1 and "qa-note-3" to id 4.
    pelnor::QaItem answered = qa(1, "Who owns the budget?", "answered");
    answered.answer = "**Mia** owns it, with the finance team.";
    answered.fromKb = true;
    answered.askedAt = 1700000010;
    answered.sources = {{.file = "budget.md",
                         .project = "Apollo",
                         .heading = "Owners",
                         .text = "Mia owns the budget from March on."}};
    // Typed by the user, so askedAt is left unset; that is why its row shows the manual mark and
    // no quote button.
    pelnor::QaItem typed = qa(2, "What did we decide on the venue?", "answering");
    typed.manual = true;
    pelnor::QaItem waiting = qa(3, "When does the beta ship?", "waiting");
    waiting.askedAt = 1700000020;
    pelnor::QaItem failed = qa(4, "Which room is booked?", "failed");
    failed.error = "The service did not answer in time.";
    engine->notes().setQaItems({answered, typed, waiting, failed});
    screen->settle();
    EXPECT_TRUE(shows("workspace-questions"));
    EXPECT_FALSE(shows("questions-empty"));
    EXPECT_TRUE(shows("questions-list"));
    EXPECT_EQ(text(QStringLiteral("questions-count")), "4 questions");
    EXPECT_TRUE(shows("qa-reanswer-0"));
    EXPECT_TRUE(shows("qa-quote-0"));
    EXPECT_TRUE(shows("qa-manual-1"));
    EXPECT_FALSE(shows("qa-quote-1")) << "a typed question has no moment";
    EXPECT_TRUE(shows("qa-answering-1"));
    EXPECT_TRUE(shows("qa-answer-2"));
    EXPECT_EQ(text(QStringLiteral("qa-note-3")), "⚠️ The service did not answer in time.");
    EXPECT_EQ(Screen::accessibleName(screen->find(QStringLiteral("qa-quote-0"))), "What was said");
    // The sources are folded at first. The click opens them, and "qa-source-0-0" is then row 0,
    // source 0.
    ASSERT_TRUE(screen->click(QStringLiteral("qa-sources-0")));
    screen->settle();
    EXPECT_EQ(screen->findAll(QStringLiteral("qa-source-0-0")).size(), 1);
    grab("questions-list");

    // The source's file opens on the desktop.
    const QString folder = engine->knowledge().kbRoot() + QStringLiteral("/Apollo");
    // The path is made from the source's own fields, project "Apollo" and file "budget.md", under
    // the knowledge base root. The file can be empty but has to exist before the click.
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + QStringLiteral("/budget.md"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(screen->click(QStringLiteral("qa-source-open-0-0")));
    auto* opener = dynamic_cast<FakeUrlOpener*>(engine->services().urlOpener.get());
    ASSERT_TRUE(opener);
    ASSERT_EQ(opener->opened().size(), 1);
    // canonicalFilePath() resolves symbolic links, as a temporary folder may lie behind one, and
    // gives an empty string for a file that does not exist.
    EXPECT_EQ(opener->opened()[0],
              QUrl::fromLocalFile(QFileInfo(file.fileName()).canonicalFilePath()));

    // Only the start is compared: the numbered question, its answer with the markup kept, and the
    // first source led by its project.
    ASSERT_TRUE(screen->click(QStringLiteral("questions-copy")));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(
        u"1. Who owns the budget?\n**Mia** owns it, with the finance team.\nSources: [1] Apollo"));

    // Answer all asks for the failed one alone; the engine does not hold it, and says so.
    ASSERT_TRUE(screen->click(QStringLiteral("questions-answer-all")));
    ASSERT_TRUE(
        pelnor::test::waitUntil([&] { return home.logLines("[qa] answer failed: ").size() == 1; }));
}

TEST_F(PanelsView, ATypedQuestionIsAskedOnReturnAndWithoutTheAiTheButtonsWait) {
    home.onDeviceModel->setState(OnDeviceModel::State::NotInstalled);
    ASSERT_TRUE(load());
    engine->session().setWorkspaceTab(1);
    // One item still without an answer and one already answered, because their buttons behave
    // differently when the AI is missing.
    engine->notes().setQaItems({qa(1, "Heard?", "pending"), qa(2, "Done?", "answered")});
    screen->settle();
    EXPECT_TRUE(shows("questions-ai-banner"));
    EXPECT_FALSE(screen->find(QStringLiteral("questions-answer-all"))->isEnabled());
    EXPECT_FALSE(screen->find(QStringLiteral("qa-answer-0"))->isEnabled());
    // Row 1 is already answered, and its button stays enabled although the ones for a first answer
    // are off.
    EXPECT_TRUE(screen->find(QStringLiteral("qa-reanswer-1"))->isEnabled());
    // The click gives the field the keyboard focus; the typed text and the Return key below depend
    // on it.
    ASSERT_TRUE(screen->click(QStringLiteral("questions-ask-field")));
    screen->type(QStringLiteral("Who owns the checklist?"));
    EXPECT_FALSE(screen->find(QStringLiteral("questions-ask"))->isEnabled());
    grab("questions-ai-off");
    // Created after setQaItems(), so the change made there is not counted and a count above zero
    // must come from the question sent below.
    QSignalSpy published(&engine->notes(), &NotesControl::questionsChanged);
    // Return sends the question even though the ask button is disabled. The field empties at once,
    // while the list is published later and has to be waited for.
    screen->key(Qt::Key_Return);
    EXPECT_EQ(text(QStringLiteral("questions-ask-field")), "");
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return published.count() > 0; }));
}

} // namespace
} // namespace corvela
