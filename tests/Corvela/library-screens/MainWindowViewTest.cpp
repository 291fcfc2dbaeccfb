#include "library/screens/MainWindow.h"

#include "LibraryHome.h"
#include "Screen.h"
#include "WaitUntil.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>

#include <gtest/gtest.h>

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
        const QDate today =
            QDateTime::fromStdTimePoint(
                std::chrono::time_point_cast<std::chrono::milliseconds>(home.clock->wall()))
                .toLocalTime()
                .date();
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
            const QString stem = today.addDays(-r.daysBack).toString("yyyy-MM-dd") + " 0900 " +
                                 QString::fromUtf8(r.title);
            write("Apollo", stem + ".md",
                  "# " + QByteArray(r.title) +
                      "\n\n- 项目 / Project: Apollo\n\n## 笔记 / Notes\n\n- " + QByteArray(r.line) +
                      "\n");
            write("Apollo", "transcripts/" + stem + " 转写.md",
                  "# " + QByteArray(r.title) + " · 转写 / Transcript\n\n**Ana** · 09:00:10  \n" +
                      QByteArray(r.line) + "\n");
        }
        standup = today.toString("yyyy-MM-dd") + " 0900 Standup.md";
        kickoff = today.addDays(-45).toString("yyyy-MM-dd") + " 0900 Kickoff.md";
        write("Borealis", today.toString("yyyy-MM-dd") + " 1000 Launch.md", "# Launch\n");
        relist();
        engine.knowledge().setTargetProject("Apollo");
        engine.setPinned("Apollo", kickoff, true);
    }
    void TearDown() override { screen.reset(); }

    MainWindow* load() {
        screen = std::make_unique<Screen>(
            QStringLiteral("Pelnor.Library"), QStringLiteral("MainWindowView"),
            QVariantMap{{QStringLiteral("engine"), QVariant::fromValue(&engine)}},
            QSize(1120, 740));
        if (!screen->ready()) {
            return nullptr;
        }
        auto* window = screen->root()->property("window").value<MainWindow*>();
        EXPECT_TRUE(window);
        screen->settle();
        return window;
    }
    bool shown(const QString& name) const {
        const QList<QQuickItem*> found = screen->findAll(name);
        return found.size() == 1 && found.front()->isVisible();
    }
    // The interface language switched the way the settings window switches it.
    void switchLanguage(const QString& lang) {
        engine.services().settings->setValue("defaultLanguage", lang);
        engine.applyAiSettings();
    }
    void grab(const char* name) {
        screen->grab(QStringLiteral("library"), QString::fromLatin1(name),
                     [this](const QString& lang) { switchLanguage(lang); });
    }

    QString standup;
    QString kickoff;
    std::unique_ptr<Screen> screen;
};

TEST_F(MainWindowView, TheProjectPageListsItsRecordsAndSearchesAsTheUserTypes) {
    MainWindow* window = load();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->itemProject(), "Apollo");
    EXPECT_TRUE(shown("sidebar-project-Apollo"));
    EXPECT_TRUE(shown("sidebar-trash"));
    EXPECT_TRUE(shown("start-screen-placeholder"));
    ASSERT_TRUE(shown("record-" + kickoff));
    EXPECT_EQ(Screen::accessibleName(screen->find("record-" + kickoff)), "Kickoff");
    ASSERT_TRUE(waitUntil([&] {
        return screen->find("record-" + kickoff)->property("snippet").toString() ==
               u"Scope agreed with the client.";
    }));
    // Pinned first, then the newest.
    const QList<QQuickItem*> rows = screen->findAll("record-" + kickoff);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front()->property("index").toInt(), 0);
    grab("main-records");

    // The lists' own texts follow a live switch of the interface language.
    switchLanguage("zh");
    screen->settle();
    EXPECT_EQ(screen->find("sidebar-trash")->property("name").toString(), "最近删除");
    EXPECT_EQ(window->records()->data(window->records()->index(1), RecordListModel::SectionRole),
              "今天");
    switchLanguage("en");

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
    EXPECT_EQ(screen->find("hit-1")->property("speaker").toString(), "");
    // The list narrows to the record whose notes line holds it.
    ASSERT_TRUE(waitUntil([&] {
        screen->settle();
        return shown("record-" + standup);
    }));
    EXPECT_TRUE(screen->findAll("record-" + kickoff).isEmpty());
    EXPECT_FALSE(shown("records-empty"));
    grab("main-search");

    ASSERT_TRUE(screen->click("hit-0"));
    EXPECT_TRUE(window->openFile().endsWith(u"Standup.md"));
    ASSERT_TRUE(screen->click("open-file-back"));
    EXPECT_EQ(window->openFile(), "");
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
    ASSERT_TRUE(waitUntil([&] { return shown("delete-project-warning"); }));
    EXPECT_EQ(screen->find("delete-project-warning")->property("text").toString(),
              engine.projectDeletionWarning("Borealis"));
    EXPECT_TRUE(QDir(engine.knowledge().kbRoot() + "/Borealis").exists()) << "nothing gone yet";
    grab("main-delete-project");

    ASSERT_TRUE(screen->click("delete-project-confirm"));
    EXPECT_FALSE(QDir(engine.knowledge().kbRoot() + "/Borealis").exists());
    screen->settle();
    EXPECT_TRUE(screen->findAll("sidebar-project-Borealis").isEmpty());
    EXPECT_EQ(window->itemProject(), "Apollo");

    ASSERT_TRUE(screen->click("sidebar-trash"));
    screen->settle();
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
    EXPECT_TRUE(QFile::exists(engine.knowledge().kbRoot() + "/Borealis/" + launch));
}

TEST_F(MainWindowView, ANewProjectIsTypedInTheSidebar) {
    MainWindow* window = load();
    ASSERT_TRUE(window);
    ASSERT_TRUE(screen->click("new-project"));
    screen->settle();
    ASSERT_TRUE(shown("new-project-name"));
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
    screen->type("Draft");
    screen->key(Qt::Key_Escape);
    screen->settle();
    EXPECT_FALSE(QDir(engine.knowledge().kbRoot() + "/Draft").exists());
    EXPECT_EQ(window->newName(), "");
}

} // namespace
} // namespace corvela
