/*
 * Drives the main window the way a user does: the QML view is loaded over the whole controller,
 * items are found by name, clicked and typed into, and the outcome is checked in the items, the
 * view model, the controller and the files on disk. The fixture writes dated records first, and
 * each test then calls load(), which gives the view model or null. After a click, settle() lets
 * the screen catch up before the next item is looked up, and waitUntil covers what comes later,
 * such as dialogs and search hits. Object names are built from file and project names, so a
 * renamed record has to be looked up under its new name.
 */
#include "library/screens/MainWindow.h"

#include "LibraryHome.h"
#include "Screen.h"
#include "WaitUntil.h"
#include "records/TrashedItem.h"
#include "settings/Settings.h"
#include "speakers/voices/VoiceprintStore.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

// Each source file is compiled by itself, so the declaration is needed here too for gtest to print
// a QString as text.
void PrintTo(const QString& text, std::ostream* out);

namespace corvela {
namespace {

using pelnor::test::waitUntil;
using test::Screen;

// The main window's content on the whole controller in a temporary home, loaded through the
// screen test kit, over two projects of records the way the program writes them.
class MainWindowView : public test::LibraryHome {
protected:
    void SetUp() override {
        LibraryHome::SetUp();
        project("Apollo");
        project("Borealis");
        // The date comes from the home's clock, not the system's, because the tests move that
        // clock and the program measures ages by it. It is turned into local time since the file
        // names carry local dates.
        const QDate today =
            QDateTime::fromStdTimePoint(
                std::chrono::time_point_cast<std::chrono::milliseconds>(home.clock->wall()))
                .toLocalTime()
                .date();
        // The ages matter to the tests: 0, 1 and 4 days fall within the past week and 45 days does
        // not. They also fix the order of the list, newest first.
        const struct {
            int daysBack;
            const char* title;
            const char* line;
        } records[] = {
            {0, "Standup", "The zeppelin lands on Friday."},
            {1, "Design review", "We keep the blue header."},
            {4, "Budget", "Marketing needs two more weeks."},
            {45, "Kickoff", "Scope agreed with the client."},
        };
        for (const auto& r : records) {
            // The stem is the date, the time and the title. On 7 March 2025 the row with 0 days
            // back gives "2025-03-07 0900 Standup", and the row with 1 day back gives "2025-03-06
            // 0900 Design review".
            const QString stem = today.addDays(-r.daysBack).toString("yyyy-MM-dd") + " 0900 " +
                                 QString::fromUtf8(r.title);
            write("Apollo", stem + ".md",
                  "# " + QByteArray(r.title) +
                      "\n\n- 项目 / Project: Apollo\n\n## 笔记 / Notes\n\n- " + QByteArray(r.line) +
                      "\n");
            // The transcript has the record's stem plus " 转写", which is what ties the two files
            // together. The same line stands in both, so a search for a word of it finds two
            // places in one record.
            write("Apollo", "transcripts/" + stem + " 转写.md",
                  "# " + QByteArray(r.title) + " · 转写 / Transcript\n\n**Ana** · 09:00:10  \n" +
                      QByteArray(r.line) + "\n");
        }
        // Kept with the ".md" ending, as the file names are part of the object names, for example
        // "record-" + standup.
        standup = today.toString("yyyy-MM-dd") + " 0900 Standup.md";
        kickoff = today.addDays(-45).toString("yyyy-MM-dd") + " 0900 Kickoff.md";
        write("Borealis", today.toString("yyyy-MM-dd") + " 1000 Launch.md", "# Launch\n");
        relist();
        engine.knowledge().setTargetProject("Apollo");
        // The oldest record is pinned so that it leads the list although it would be last by date.
        engine.setPinned("Apollo", kickoff, true);
    }
    void TearDown() override {
        // The screen holds a pointer to the engine, so it has to go before the base class takes
        // the home down.
        screen.reset();
        LibraryHome::TearDown();
    }

    // Builds the screen only when a test calls it, so the test can add files or voices first. Null
    // means the QML did not load; callers have to assert on the result before using it.
    MainWindow* load() {
        screen = std::make_unique<Screen>(
            QStringLiteral("Pelnor.Library"), QStringLiteral("MainWindowView"),
            QVariantMap{{QStringLiteral("engine"), QVariant::fromValue(&engine)}},
            QSize(1120, 740));
        if (!screen->ready()) {
            return nullptr;
        }
        // The view model is made by the QML itself and read from the root item's "window"
        // property; it belongs to the screen and is gone once the screen is reset.
        auto* window = screen->root()->property("window").value<MainWindow*>();
        EXPECT_TRUE(window);
        screen->settle();
        return window;
    }
    // True only for exactly one visible item of that name. A false result can mean hidden, absent
    // or present twice, so where absence itself matters the tests check that findAll() is empty.
    bool shown(const QString& name) const {
        const QList<QQuickItem*> found = screen->findAll(name);
        return found.size() == 1 && found.front()->isVisible();
    }
    // The interface language switched the way the settings window switches it.
    void switchLanguage(const QString& lang) {
        // The value is stored before applyAiSettings() runs, so the engine finds the new language
        // when it applies the settings.
        engine.services().settings->setValue("defaultLanguage", lang);
        engine.applyAiSettings();
    }
    void grab(const char* name) {
        // The screen kit gets the language switch as a callback, so its pictures go through the
        // same live switch as the tests.
        screen->grab(QStringLiteral("library"), QString::fromLatin1(name),
                     [this](const QString& lang) { switchLanguage(lang); });
    }

    QString standup;
    QString kickoff;
    // Empty until load() and emptied again in TearDown, which a plain member could not be.
    std::unique_ptr<Screen> screen;
};

TEST_F(MainWindowView, TheProjectPageListsItsRecordsAndSearchesAsTheUserTypes) {
    MainWindow* window = load();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->itemProject(), "Apollo");
    EXPECT_TRUE(shown("sidebar-project-Apollo"));
    EXPECT_TRUE(shown("sidebar-trash"));
    EXPECT_TRUE(shown("start-session"));
    ASSERT_TRUE(shown("record-" + kickoff));
    EXPECT_EQ(Screen::accessibleName(screen->find("record-" + kickoff)), "Kickoff");
    // The snippet is waited for because the row can be there before the text from its notes is.
    ASSERT_TRUE(waitUntil([&] {
        return screen->find("record-" + kickoff)->property("snippet").toString() ==
               u"Scope agreed with the client.";
    }));
    // Pinned first, then the newest.
    const QList<QQuickItem*> rows = screen->findAll("record-" + kickoff);
    ASSERT_EQ(rows.size(), 1);
    // Kickoff is 45 days old, so only its pin can put it at index 0, ahead of today's Standup.
    EXPECT_EQ(rows.front()->property("index").toInt(), 0);
    grab("main-records");

    // The lists' own texts follow a live switch of the interface language.
    switchLanguage("zh");
    screen->settle();
    EXPECT_EQ(screen->find("sidebar-trash")->property("name").toString(), "最近删除");
    switchLanguage("en");

    // The click gives the field the focus; type() sends its keys to whatever has it.
    ASSERT_TRUE(screen->click("search-records"));
    screen->type("zeppelin");
    EXPECT_EQ(window->query(), "zeppelin");
    ASSERT_TRUE(waitUntil([&] { return screen->findAll("hit-0").size() == 1; }));
    screen->settle();
    EXPECT_TRUE(shown("hit-0"));
    EXPECT_EQ(screen->find("hit-0")->property("speaker").toString(), "Ana");
    EXPECT_TRUE(screen->find("hit-0-text")->property("text").toString().contains(u"zeppelin"));
    // The line of the transcript, then the record's own notes line.
    EXPECT_EQ(screen->find("hits-header")->property("text").toString(),
              "2 places in the notes and transcripts");
    // A line from the notes has nobody speaking it, so its speaker is empty.
    EXPECT_EQ(screen->find("hit-1")->property("speaker").toString(), "");
    // The list narrows to the record whose notes line holds it.
    ASSERT_TRUE(waitUntil([&] {
        screen->settle();
        return shown("record-" + standup);
    }));
    // A pin does not keep a record in the list when the search does not match it.
    EXPECT_TRUE(screen->findAll("record-" + kickoff).isEmpty());
    EXPECT_FALSE(shown("records-empty"));
    grab("main-search");

    ASSERT_TRUE(screen->click("hit-0"));
    // The hit came from the transcript, whose file name ends in " 转写.md", yet the click opens the
    // record it belongs to.
    EXPECT_TRUE(window->openFile().endsWith(u"Standup.md"));
    ASSERT_TRUE(screen->click("open-file-back"));
    EXPECT_EQ(window->openFile(), "");
}

TEST_F(MainWindowView, ALongProjectNameGivesWayToTheHeadersButtonsInBothLanguages) {
    const QString name = "第三季度新品发布会筹备与市场推广计划 Q3 launch and marketing plan";
    project(name);
    relist();
    MainWindow* window = load();
    ASSERT_TRUE(window);
    ASSERT_TRUE(screen->click("sidebar-project-" + name));
    EXPECT_EQ(window->itemProject(), name);
    // Both languages are tried because the buttons' words differ in width, so a layout that fits
    // one could cut the other.
    for (const char* lang : {"zh", "en"}) {
        switchLanguage(lang);
        screen->settle();
        for (const char* button : {"add-documents", "project-actions"}) {
            const QQuickItem* item = screen->find(button);
            // An item narrower than its implicit width has its content cut. The buttons and the
            // search field keep their room, and the title is the part that is shortened.
            EXPECT_GE(item->width(), item->implicitWidth()) << lang << ": " << button << " cut";
        }
        EXPECT_GE(screen->find("search-records")->width(), 160) << lang;
        EXPECT_TRUE(screen->find("project-title")->property("truncated").toBool()) << lang;
    }
    grab("main-long-project");
}

TEST_F(MainWindowView, ADeletedProjectWarnsFirstAndItsRecordComesBackFromTheTrash) {
    MainWindow* window = load();
    ASSERT_TRUE(window);
    ASSERT_TRUE(screen->click("sidebar-project-Borealis"));
    EXPECT_EQ(window->itemProject(), "Borealis");
    ASSERT_TRUE(screen->click("project-menu-Borealis"));
    screen->settle();
    ASSERT_TRUE(screen->click("project-delete-Borealis"));
    screen->settle();
    // The dialog opens some time after the click, so its text is read only once it shows.
    ASSERT_TRUE(waitUntil([&] { return shown("delete-project-warning"); }));
    EXPECT_EQ(screen->find("delete-project-warning")->property("text").toString(),
              engine.projectDeletionWarning("Borealis"));
    EXPECT_TRUE(QDir(engine.knowledge().kbRoot() + "/Borealis").exists()) << "nothing gone yet";
    grab("main-delete-project");

    ASSERT_TRUE(screen->click("delete-project-confirm"));
    EXPECT_FALSE(QDir(engine.knowledge().kbRoot() + "/Borealis").exists());
    screen->settle();
    EXPECT_TRUE(screen->findAll("sidebar-project-Borealis").isEmpty());
    // Apollo is the only project left, so the selection can fall back to nothing else.
    EXPECT_EQ(window->itemProject(), "Apollo");

    ASSERT_TRUE(screen->click("sidebar-trash"));
    screen->settle();
    // The same name that SetUp gave the record, built again from the home's clock.
    const QString launch =
        QDateTime::fromStdTimePoint(
            std::chrono::time_point_cast<std::chrono::milliseconds>(home.clock->wall()))
            .toLocalTime()
            .date()
            .toString("yyyy-MM-dd") +
        " 1000 Launch.md";
    ASSERT_TRUE(shown("restore-" + launch));
    grab("main-trash");
    ASSERT_TRUE(screen->click("restore-" + launch));
    // The project's folder was removed with the project, so restoring the record has to make the
    // folder again.
    EXPECT_TRUE(QFile::exists(engine.knowledge().kbRoot() + "/Borealis/" + launch));
}

TEST_F(MainWindowView, ANewProjectIsTypedInTheSidebar) {
    MainWindow* window = load();
    ASSERT_TRUE(window);
    ASSERT_TRUE(screen->click("new-project"));
    screen->settle();
    ASSERT_TRUE(shown("new-project-name"));
    // Typed without clicking the field first: it has to take the focus by itself when it appears.
    screen->type("Cassini");
    screen->key(Qt::Key_Return);
    screen->settle();
    EXPECT_EQ(window->itemProject(), "Cassini");
    EXPECT_TRUE(QDir(engine.knowledge().kbRoot() + "/Cassini").exists());
    EXPECT_TRUE(shown("sidebar-project-Cassini"));
    EXPECT_TRUE(shown("records-empty"));
    EXPECT_FALSE(shown("new-project-name"));

    // Escape leaves the field without a project.
    ASSERT_TRUE(screen->click("new-project"));
    screen->settle();
    // No click on the field here either, so the focus has to come back each time it is opened.
    screen->type("Draft");
    screen->key(Qt::Key_Escape);
    screen->settle();
    EXPECT_FALSE(QDir(engine.knowledge().kbRoot() + "/Draft").exists());
    EXPECT_EQ(window->newName(), "");
}

TEST_F(MainWindowView, ARecordIsPinnedRenamedMovedAndDeletedFromItsMenu) {
    MainWindow* window = load();
    ASSERT_TRUE(window);
    write("Apollo", "roadmap.md", "# Roadmap\n");
    relist();
    screen->settle();
    EXPECT_TRUE(shown("vocabulary-row"));
    EXPECT_TRUE(shown("document-roadmap.md"));
    EXPECT_TRUE(shown("documents-header"));

    // Pinned from the row's menu: the row goes to the top, its menu then offers Unpin.
    ASSERT_TRUE(screen->click("record-" + standup + "-menu"));
    screen->settle();
    ASSERT_TRUE(screen->click("record-pin-" + standup));
    screen->settle();
    // Pins are stored in the settings as "project/file name", so whatever changes a record's file
    // name has to change its pin as well.
    EXPECT_TRUE(engine.services()
                    .settings->value("pinnedRecords")
                    .toStringList()
                    .contains("Apollo/" + standup));
    // Kickoff was pinned already and led the list. With both pinned, the newer Standup comes
    // first.
    EXPECT_EQ(window->records()->data(window->records()->index(0), RecordListModel::FileNameRole),
              standup);
    ASSERT_TRUE(screen->click("record-" + standup + "-menu"));
    screen->settle();
    EXPECT_EQ(screen->find("record-pin-" + standup)->property("text").toString(), "Unpin");
    // Escape closes the menu without choosing anything, so the next click reaches the row and not
    // an open menu.
    screen->key(Qt::Key_Escape);
    screen->settle();

    // Renamed through its dialog, typed by the user.
    ASSERT_TRUE(screen->click("record-" + standup + "-menu"));
    screen->settle();
    ASSERT_TRUE(screen->click("record-rename-" + standup));
    screen->settle();
    ASSERT_TRUE(waitUntil([&] { return shown("rename-record-field"); }));
    EXPECT_EQ(screen->find("rename-record-field")->property("text").toString(), "Standup");
    grab("main-rename-record");
    screen->retype("Daily sync");
    ASSERT_TRUE(screen->click("rename-record-ok"));
    screen->settle();
    // Only the title part changes; the date and time stay. "2025-03-07 0900 Standup.md" becomes
    // "2025-03-07 0900 Daily sync.md", and the transcript is renamed along with it.
    const QString daily = QString(standup).replace("Standup", "Daily sync");
    EXPECT_TRUE(QFile::exists(engine.knowledge().kbRoot() + "/Apollo/" + daily));
    EXPECT_TRUE(QFile::exists(engine.knowledge().kbRoot() + "/Apollo/transcripts/" +
                              QString(daily).replace(".md", " 转写.md")));
    EXPECT_TRUE(engine.services()
                    .settings->value("pinnedRecords")
                    .toStringList()
                    .contains("Apollo/" + daily))
        << "the pin goes along";
    ASSERT_TRUE(waitUntil([&] {
        screen->settle();
        return shown("record-" + daily);
    }));

    // Moved to the other project, the one its move menu offers.
    EXPECT_TRUE(window->actions()->moveTargets().contains("Borealis"));
    // Called on the view model, by row: the renamed record is the newest pinned one and therefore
    // row 0.
    window->actions()->moveRecord(0, "Borealis");
    screen->settle();
    EXPECT_TRUE(QFile::exists(engine.knowledge().kbRoot() + "/Borealis/" + daily));
    EXPECT_TRUE(screen->findAll("record-" + daily).isEmpty());

    // Deleted after its confirmation, which names it by its title.
    const QString budget = window->records()
                               ->data(window->records()->index(2), RecordListModel::FileNameRole)
                               .toString();
    ASSERT_TRUE(budget.endsWith(u"Budget.md"));
    ASSERT_TRUE(screen->click("record-" + budget + "-menu"));
    screen->settle();
    ASSERT_TRUE(screen->click("record-delete-" + budget));
    screen->settle();
    ASSERT_TRUE(waitUntil([&] { return shown("delete-record-message"); }));
    EXPECT_TRUE(screen->find("delete-record-message")
                    ->property("text")
                    .toString()
                    .startsWith(u"\"Budget\" and its transcript"));
    // The question alone must not touch the file.
    EXPECT_TRUE(QFile::exists(engine.knowledge().kbRoot() + "/Apollo/" + budget));
    grab("main-delete-record");
    ASSERT_TRUE(screen->click("delete-record-confirm"));
    screen->settle();
    EXPECT_FALSE(QFile::exists(engine.knowledge().kbRoot() + "/Apollo/" + budget));
    EXPECT_TRUE(std::ranges::any_of(engine.trash(),
                                    [&](const TrashedItem& item) { return item.name == budget; }));
    EXPECT_TRUE(screen->findAll("record-" + budget).isEmpty());

    // Removed for good from Recently deleted, after its own confirmation.
    ASSERT_TRUE(screen->click("sidebar-trash"));
    screen->settle();
    ASSERT_TRUE(screen->click("restore-" + budget + "-menu"));
    screen->settle();
    ASSERT_TRUE(screen->click("purge-" + budget));
    screen->settle();
    ASSERT_TRUE(waitUntil([&] { return shown("trash-confirm-one-delete"); }));
    ASSERT_TRUE(screen->click("trash-confirm-one-delete"));
    screen->settle();
    EXPECT_FALSE(std::ranges::any_of(engine.trash(),
                                     [&](const TrashedItem& item) { return item.name == budget; }));
    EXPECT_TRUE(screen->findAll("restore-" + budget).isEmpty());
    // Gone from the trash and not back in the project: removing for good must not end up as a
    // restore.
    EXPECT_FALSE(QFile::exists(engine.knowledge().kbRoot() + "/Apollo/" + budget));
}

// Something deleted while the question is open moves the rows: the item the question names
// is the one removed for good.
TEST_F(MainWindowView, RemoveForGoodRemovesTheItemItsQuestionNamedWhereverItsRowWent) {
    MainWindow* window = load();
    ASSERT_TRUE(window);
    // Finds a record by its title, since the date in front of it depends on the clock. Transcripts
    // lie in a subfolder and are not listed. The result is empty when nothing matches, which the
    // assertion below turns into a failure.
    const auto named = [&](const char* title) {
        for (const QString& name : QDir(engine.knowledge().kbRoot() + "/Apollo").entryList()) {
            if (name.endsWith(QStringLiteral(" %1.md").arg(QLatin1String(title)))) {
                return name;
            }
        }
        return QString();
    };
    const QString budget = named("Budget");
    const QString design = named("Design review");
    ASSERT_FALSE(budget.isEmpty() || design.isEmpty());
    ASSERT_TRUE(engine.moveToTrash("Apollo", budget));
    // A minute passes between the deletions so that each has its own time and the trash, newest
    // first, has a definite order.
    home.clock->advance(std::chrono::minutes(1));
    ASSERT_TRUE(engine.moveToTrash("Apollo", design));
    engine.loadTrash();
    ASSERT_TRUE(screen->click("sidebar-trash"));
    screen->settle();
    ASSERT_TRUE(screen->click("restore-" + budget + "-menu"));
    screen->settle();
    ASSERT_TRUE(screen->click("purge-" + budget));
    screen->settle();
    ASSERT_TRUE(waitUntil([&] { return shown("trash-confirm-one-delete"); }));

    // Deleted elsewhere while the question is open: the newest, first in the list.
    home.clock->advance(std::chrono::minutes(1));
    // Before this the rows are Design review 0 and Budget 1; afterwards they are Standup 0, Design
    // review 1 and Budget 2. A question that had kept row 1 would now remove Design review.
    ASSERT_TRUE(engine.moveToTrash("Apollo", standup));
    engine.loadTrash();
    screen->settle();
    // Makes sure the rows really moved; without that the test could pass for a question that goes
    // by row.
    ASSERT_EQ(engine.trash().front().name, standup);
    ASSERT_TRUE(screen->click("trash-confirm-one-delete"));
    screen->settle();
    QStringList left;
    for (const TrashedItem& item : engine.trash()) {
        left << item.name;
    }
    // The whole list is compared, order included, so it shows both that Budget went and that
    // nothing else did.
    EXPECT_EQ(left, (QStringList{standup, design}));
}

TEST_F(MainWindowView, TheProjectMenuRenamesTheProjectAndTheSearchFiltersBySpeaker) {
    MainWindow* window = load();
    ASSERT_TRUE(window);
    ASSERT_TRUE(screen->click("project-actions"));
    screen->settle();
    // The home's AI answers and the project has transcribed records: it is offered.
    EXPECT_TRUE(screen->find("project-regenerate-all")->isEnabled());
    grab("main-project-menu");
    ASSERT_TRUE(screen->click("project-rename"));
    screen->settle();
    ASSERT_TRUE(waitUntil([&] { return shown("list-rename-project-field"); }));
    screen->retype("Artemis");
    screen->key(Qt::Key_Return);
    screen->settle();
    // The selection, the folder, the sidebar row and the page title all have to take the new name.
    EXPECT_EQ(window->itemProject(), "Artemis");
    EXPECT_TRUE(QFile::exists(engine.knowledge().kbRoot() + "/Artemis/" + standup));
    EXPECT_TRUE(shown("sidebar-project-Artemis"));
    EXPECT_EQ(screen->find("project-title")->property("text").toString(), "Artemis");

    // A second speaker says the word too; the speaker filter keeps one of them.
    write("Artemis", "transcripts/" + QString(kickoff).replace(".md", " 转写.md"),
          "# Kickoff · 转写 / Transcript\n\n**Ben** · 09:00:10  \nWe waited all morning.\nThe "
          "zeppelin is "
          "late.\n");
    relist();
    ASSERT_TRUE(screen->click("search-records"));
    screen->type("zeppelin");
    // The speakers to filter by arrive with the search, so their number is what the test waits
    // for.
    ASSERT_TRUE(waitUntil([&] { return window->searchSpeakers().size() == 2; }));
    screen->settle();
    EXPECT_TRUE(shown("search-filters"));
    EXPECT_EQ(window->searchSpeakers(), (QStringList{"Ana", "Ben"}));
    // Set on the view model; the item's displayText checked below shows that the view follows it.
    // Of the three places, Ana's line and the notes line without a speaker drop out, which leaves
    // Ben's.
    window->setSearchSpeaker("Ben");
    ASSERT_TRUE(waitUntil([&] {
        screen->settle();
        return window->hits()->count() == 1;
    }));
    EXPECT_EQ(screen->find("hit-0")->property("speaker").toString(), "Ben");
    EXPECT_TRUE(screen->find("hit-0-text")->property("text").toString().contains(u"late"));
    // With the line before it as its context.
    EXPECT_TRUE(shown("hit-0-before"));
    EXPECT_EQ(screen->find("hit-0-before")->property("text").toString(), "We waited all morning.");
    EXPECT_EQ(screen->find("search-speaker")->property("displayText").toString(), "Ben");
    grab("main-search-speaker");
    // The past week leaves out the kickoff of 45 days ago.
    window->setSearchPeriod(1);
    // Both filters hold at once: Standup is from today but Ana's, and Kickoff is Ben's but too
    // old, so no hit is left.
    ASSERT_TRUE(waitUntil([&] {
        screen->settle();
        return window->hits()->count() == 0;
    }));
}

TEST_F(MainWindowView, TheVoiceprintsPageListsTheRememberedVoicesAndForgetsOne) {
    // The voices are stored before load(), so the sidebar's badge has to count them from the
    // start.
    ASSERT_TRUE(engine.voices().updateVoiceprintLibrary(
        QStringLiteral("test voices"), [](VoiceprintStore& store) {
            // The two voices have vectors at right angles, (1, 0, 0) and (0, 1, 0), so they are as
            // unlike as can be and stay two entries.
            EXPECT_FALSE(store.recordTake("Ana", {1.0F, 0.0F, 0.0F}, 42.0, QStringLiteral("Apollo"),
                                          std::nullopt));
            EXPECT_FALSE(
                store.recordTake("Ben", {0.0F, 1.0F, 0.0F}, 8.0, std::nullopt, std::nullopt));
        }));
    MainWindow* window = load();
    ASSERT_TRUE(window);
    EXPECT_EQ(screen->find("sidebar-voiceprints-badge")->property("text").toString(), "2");
    ASSERT_TRUE(screen->click("sidebar-voiceprints"));
    screen->settle();
    ASSERT_TRUE(shown("voice-Ana"));
    EXPECT_TRUE(shown("voice-Ben"));
    EXPECT_EQ(screen->find("voiceprints-count")->property("text").toString(),
              "2 voice(s) remembered, for every project");
    EXPECT_TRUE(shown("voiceprints-model-download"));
    grab("main-voices");

    ASSERT_TRUE(screen->click("voice-Ben-menu"));
    screen->settle();
    ASSERT_TRUE(screen->click("voice-forget-Ben"));
    screen->settle();
    // Forgetting a single voice happens at once, with no question, while forgetting all of them
    // below has to be confirmed.
    EXPECT_TRUE(screen->findAll("voice-Ben").isEmpty());
    EXPECT_EQ(engine.voiceprintTotal(), 1);

    ASSERT_TRUE(screen->click("voiceprints-forget-all"));
    screen->settle();
    ASSERT_TRUE(waitUntil([&] { return shown("voiceprints-forget-all-confirm"); }));
    ASSERT_TRUE(screen->click("voiceprints-forget-all-confirm"));
    screen->settle();
    EXPECT_EQ(engine.voiceprintTotal(), 0);
    EXPECT_TRUE(screen->findAll("voice-Ana").isEmpty());
}

TEST_F(MainWindowView, TheDetailColumnHostsTheReaderTheQuestionsAndTheLibraryPages) {
    MainWindow* window = load();
    ASSERT_TRUE(window);
    // One document lies directly in the project and one in a subfolder, because the list shows
    // them differently: the first as its own row, the second inside the row of its folder.
    write("Apollo", "roadmap.md", "# Roadmap\n\nShip in May.\n");
    write("Apollo", "Specs/brief.md", "# Brief\n");
    relist();
    screen->settle();

    // A record opens in the reader, under the back bar.
    ASSERT_TRUE(screen->click("record-" + standup));
    screen->settle();
    ASSERT_TRUE(waitUntil([&] {
        screen->settle();
        return shown("reader-title") &&
               screen->find("reader-title")->property("text").toString() == u"Standup";
    }));
    EXPECT_FALSE(shown("record-list"));
    grab("main-reader");
    ASSERT_TRUE(screen->click("open-file-back"));
    screen->settle();
    EXPECT_FALSE(shown("reader-title"));
    EXPECT_TRUE(shown("record-list"));
    // Another record: the reader follows it.
    ASSERT_TRUE(screen->click("record-" + kickoff));
    // The wait is for the title's text and not just for the item: the title shown last was
    // "Standup", and only "Kickoff" proves that the reader has moved on.
    ASSERT_TRUE(waitUntil([&] {
        screen->settle();
        return shown("reader-title") &&
               screen->find("reader-title")->property("text").toString() == u"Kickoff";
    }));
    ASSERT_TRUE(screen->click("open-file-back"));
    screen->settle();

    // The start screen's link asks the project's records.
    ASSERT_TRUE(screen->click("ask-project"));
    screen->settle();
    ASSERT_TRUE(shown("project-ask-page"));
    EXPECT_EQ(window->openProject(), "Apollo");
    EXPECT_EQ(screen->find("ask-title")->property("text").toString(), "Ask · Apollo");
    // One title row: the page's own bar leads with the back button, no back bar above it.
    EXPECT_FALSE(shown("open-file-back"));
    EXPECT_FALSE(shown("open-file-title"));
    grab("main-ask");
    // Its Teams button opens the chat picker over the window, which Cancel closes.
    const auto picker = [] {
        for (QWindow* shown : QGuiApplication::topLevelWindows()) {
            if (shown->objectName() == u"teams-chat-picker" && shown->isVisible()) {
                return shown;
            }
        }
        return static_cast<QWindow*>(nullptr);
    };
    ASSERT_TRUE(screen->click("ask-teams"));
    ASSERT_TRUE(waitUntil([&] { return picker() != nullptr; }));
    picker()->close();
    ASSERT_TRUE(waitUntil([&] { return picker() == nullptr; }));
    ASSERT_TRUE(screen->click("ask-back"));
    screen->settle();

    // The project's vocabulary, a document and a linked folder's document, below the records.
    const auto scrollDown = [&] {
        // A list view only makes the rows near its visible part, so rows further down may not
        // exist until it is scrolled there. The lower rows are therefore clicked only after
        // scrolling to the end.
        QMetaObject::invokeMethod(screen->find("record-list"), "positionViewAtEnd");
        screen->settle();
    };
    scrollDown();
    ASSERT_TRUE(screen->click("vocabulary-row"));
    screen->settle();
    ASSERT_TRUE(shown("project-vocabulary-page"));
    ASSERT_TRUE(screen->click("open-file-back"));
    screen->settle();
    // Scrolled again after coming back, because the list may not stand where it stood before the
    // page opened.
    scrollDown();
    ASSERT_TRUE(screen->click("document-roadmap.md"));
    screen->settle();
    ASSERT_TRUE(shown("document-reader"));
    EXPECT_EQ(window->openFile(), "roadmap.md");
    grab("main-document");
    ASSERT_TRUE(screen->click("open-file-back"));
    screen->settle();
    scrollDown();
    ASSERT_TRUE(screen->click("folder-Specs"));
    // The folder's rows come in after the click: the end is the one below them.
    ASSERT_TRUE(waitUntil([&] {
        screen->settle();
        return !screen->findAll(QStringLiteral("folder-document-Specs/brief.md")).isEmpty();
    }));
    scrollDown();
    // A switch of the interface language words the headings again where the list stands.
    QQuickItem* list = screen->find("record-list");
    const qreal scrolled = list->property("contentY").toReal();
    // At position 0 the comparison below would hold even for a list that jumps back to its top, so
    // the list has to be scrolled for it to mean anything.
    ASSERT_GT(scrolled, 0);
    switchLanguage("zh");
    screen->settle();
    EXPECT_EQ(screen->find("record-list")->property("contentY").toReal(), scrolled);
    switchLanguage("en");
    screen->settle();
    grab("main-documents");
    // Each language's font lays the list out anew: back to its end.
    scrollDown();
    ASSERT_TRUE(screen->click("folder-document-Specs/brief.md"));
    screen->settle();
    EXPECT_TRUE(shown("document-reader"));
    EXPECT_EQ(window->openFile(), "Specs/brief.md");
    ASSERT_TRUE(screen->click("open-file-back"));
    screen->settle();

    // The library items: the knowledge base under its title, the global vocabulary.
    ASSERT_TRUE(screen->click("sidebar-knowledge"));
    screen->settle();
    ASSERT_TRUE(shown("knowledge-view"));
    EXPECT_EQ(screen->find("knowledge-title")->property("text").toString(), "Knowledge base");
    EXPECT_FALSE(shown("record-list"));
    grab("main-knowledge");
    ASSERT_TRUE(screen->click("sidebar-globalVocabulary"));
    screen->settle();
    // The earlier page is gone from the screen and not merely hidden behind the new one.
    EXPECT_TRUE(screen->findAll("knowledge-view").isEmpty());
    ASSERT_TRUE(shown("global-vocabulary-page"));
    EXPECT_EQ(screen->find("global-vocabulary-page")->property("scope").toString(), "global");
    // The page still gets the target project although a library item is selected, as such a
    // selection leaves the target alone.
    EXPECT_EQ(screen->find("global-vocabulary-page")->property("project").toString(), "Apollo");
    EXPECT_EQ(screen->find("global-vocabulary-title")->property("text").toString(),
              "Global vocabulary");
    grab("main-global-vocabulary");
}

TEST_F(MainWindowView, ProjectsAreDraggedIntoOrderAndTheirMenuWritesADigest) {
    MainWindow* window = load();
    ASSERT_TRUE(window);
    // Reads the order from the knowledge base anew on each call, so it can be compared before and
    // after the drag.
    const auto projects = [&] {
        QStringList names;
        for (const pelnor::KbProject& project : engine.knowledge().kbProjects()) {
            names << QString::fromStdString(project.name);
        }
        return names;
    };
    // The drag only shows something if Apollo starts out above Borealis.
    ASSERT_LT(projects().indexOf("Apollo"), projects().indexOf("Borealis"));

    // Borealis dragged onto Apollo's row takes its place.
    QQuickItem* from = screen->find("sidebar-project-Borealis");
    QQuickItem* onto = screen->find("sidebar-project-Apollo");
    ASSERT_TRUE(from && onto);
    // The mouse events take positions in the window, so the points are mapped from each row to the
    // scene, a third along its width and at half its height.
    const QPoint start = from->mapToScene(QPointF(from->width() / 3, from->height() / 2)).toPoint();
    const QPoint end = onto->mapToScene(QPointF(onto->width() / 3, onto->height() / 2)).toPoint();
    QTest::mousePress(screen->window(), Qt::LeftButton, {}, start);
    // The pointer moves in eight small steps, because a press counts as a drag only after the
    // pointer has moved some way with the button down. Over 40 pixels the steps are 5 pixels each,
    // and step 8 lands exactly on the end point.
    for (int step = 1; step <= 8; ++step) {
        QTest::mouseMove(screen->window(), start + (end - start) * step / 8);
    }
    QTest::mouseRelease(screen->window(), Qt::LeftButton, {}, end);
    screen->settle();
    // Borealis has to stand directly above Apollo, not just somewhere before it.
    EXPECT_EQ(projects().indexOf("Borealis") + 1, projects().indexOf("Apollo"));
    EXPECT_EQ(window->itemProject(), "Apollo") << "a drag selects nothing";

    // The footer's link asks for the settings.
    QSignalSpy settings(screen->root(), SIGNAL(settingsRequested()));
    ASSERT_TRUE(screen->click("sidebar-settings"));
    EXPECT_EQ(settings.count(), 1);

    // The digest: the footer's spinner while the model writes, then the document opens.
    home.onDeviceModel->script({std::string("## Where it stands\n\nOn track.\n")});
    // Holding the model's answer keeps the digest running long enough for the spinner to be seen
    // and its name read.
    home.onDeviceModel->hold();
    ASSERT_TRUE(screen->click("project-menu-Apollo"));
    screen->settle();
    ASSERT_TRUE(screen->click("project-digest-Apollo"));
    screen->settle();
    EXPECT_TRUE(shown("digest-spinner"));
    EXPECT_EQ(Screen::accessibleName(screen->find("digest-spinner")),
              "Writing the digest for \"Apollo\"…");
    grab("main-digest");
    home.onDeviceModel->release(1);
    // The reader opens by itself once the answer is released and the digest is written; the test
    // clicks nothing for it.
    ASSERT_TRUE(waitUntil([&] {
        screen->settle();
        return shown("document-reader");
    }));
    EXPECT_EQ(window->openFile(), "项目摘要.md");
    EXPECT_FALSE(shown("digest-spinner"));

    // Borealis's one record has no notes: the alert says so.
    ASSERT_TRUE(screen->click("sidebar-project-Borealis"));
    screen->settle();
    ASSERT_TRUE(screen->click("project-menu-Borealis"));
    screen->settle();
    ASSERT_TRUE(screen->click("project-digest-Borealis"));
    // The failure arrives after the click has returned, so the alert is waited for before its text
    // is read.
    ASSERT_TRUE(waitUntil([&] {
        screen->settle();
        return shown("failure-text");
    }));
    EXPECT_EQ(screen->find("failure-text")->property("text").toString(),
              "The records have no notes yet");
    grab("main-digest-failed");
    // Its button is worded in the interface language, as the alert's other texts are.
    switchLanguage("zh");
    screen->settle();
    EXPECT_EQ(screen->find("failure-ok")->property("text").toString(), "确定");
    switchLanguage("en");
    screen->settle();
    EXPECT_EQ(screen->find("failure-ok")->property("text").toString(), "OK");
    // Closing the alert has to clear the failure in the view model too, not just hide its text.
    ASSERT_TRUE(screen->click("failure-ok"));
    screen->settle();
    EXPECT_TRUE(window->failure().isEmpty());
}

} // namespace
} // namespace corvela
