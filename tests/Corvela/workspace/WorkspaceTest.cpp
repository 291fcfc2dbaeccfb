/*
 * Checks the frame around the notes and the questions: the chosen tab, the interface texts, links
 * clicked in the content and the icon of each docking mode. A Workspace keeps no tab of its own
 * but reads and writes the one in engine.session(), so several hosts on one engine agree. Links
 * are split by kind: time links go to the engine, web and mail links to the desktop's opener,
 * which is a fake here that records what it was given.
 */
#include "workspace/screens/Workspace.h"

#include "session/Engine.h"
#include "settings/Settings.h"

#include "platform/desktop/FakeUrlOpener.h"

#include "TempHome.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvela {
namespace {

class WorkspaceTest : public ::testing::Test {
protected:
    // Stores the language and then has the engine apply its settings, in that order, so that the
    // new value is the one applied.
    void switchLanguage(const QString& lang) {
        engine.services().settings->setValue("defaultLanguage", lang);
        engine.applyAiSettings();
    }

    test::TempHome home;
    Engine engine{home.services()};
};

TEST_F(WorkspaceTest, TheTabBelongsToTheControllerAndEveryOtherValueShowsTheNotes) {
    Workspace dock;
    Workspace window;
    dock.setEngine(&engine);
    window.setEngine(&engine);
    QSignalSpy windowTab(&window, &Workspace::tabChanged);
    EXPECT_EQ(dock.tab(), 0);
    EXPECT_FALSE(dock.questionsShown());

    dock.setTab(1);
    EXPECT_EQ(engine.session().workspaceTab(), 1);
    EXPECT_EQ(window.tab(), 1) << "both hosts show the same tab";
    EXPECT_TRUE(window.questionsShown());
    EXPECT_EQ(windowTab.count(), 1);

    // The session keeps the value 2 as it is; just questionsShown() treats it like the notes.
    engine.session().setWorkspaceTab(2);
    EXPECT_EQ(dock.tab(), 2);
    EXPECT_FALSE(dock.questionsShown()) << "any tab but 1 shows the notes";
}

TEST_F(WorkspaceTest, TextsFollowTheInterfaceLanguage) {
    switchLanguage(QStringLiteral("en"));
    Workspace workspace;
    workspace.setEngine(&engine);
    EXPECT_EQ(workspace.tabTitles(), QStringList({"Meeting Notes", "Q&A"}));
    EXPECT_EQ(workspace.modeTitles(),
              QStringList({"Dock below", "Dock right", "Dock left", "Detach"}));
    // Parallel to modeTitles(): "bottom" belongs to "Dock below" and "free" to "Detach". A change
    // of order in one list has to be made in the other.
    EXPECT_EQ(workspace.modes(), QStringList({"bottom", "right", "left", "free"}));
    EXPECT_EQ(workspace.popOutName(), "Pop out");
    EXPECT_EQ(workspace.collapseName(), "Collapse");
    EXPECT_EQ(workspace.modeMenuTitle(), "Docking");

    QSignalSpy language(&workspace, &Workspace::languageChanged);
    switchLanguage(QStringLiteral("zh"));
    EXPECT_GE(language.count(), 1);
    EXPECT_EQ(workspace.tabTitles(), QStringList({"会议笔记", "问答"}));
    EXPECT_EQ(workspace.modeTitles(), QStringList({"吸附底部", "吸附右侧", "吸附左侧", "分离"}));
    EXPECT_EQ(workspace.collapseHelp(), "收起");
    // Goes back to English so that the test does not end with Chinese applied.
    switchLanguage(QStringLiteral("en"));
}

TEST_F(WorkspaceTest, ATimeLinkGoesToTheControllerAndOnlyWebAndMailLinksToTheDesktop) {
    Workspace workspace;
    workspace.setEngine(&engine);
    auto* desktop = static_cast<FakeUrlOpener*>(engine.services().urlOpener.get());

    // No transcript at that moment: the controller took the link and says the lines are gone.
    workspace.openLink(QStringLiteral("pelnor://t/1700000000.25"));
    EXPECT_TRUE(home.hasLogLine(QStringLiteral(
        "[笔记/Notes] 这段原话已不在本次会议里 / that part of the transcript is gone")));
    EXPECT_TRUE(desktop->opened().isEmpty());

    // Each entry fails for its own reason: an unsuitable scheme, a pelnor link that is not a time
    // link, or a control character in an otherwise good address. In that last one the hex escape
    // takes the a as a digit too, so the address ends in the single character 0x1A.
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "pelnor://x/1",
                                "https://example.org/\x01a", "smb://host/share"}) {
        workspace.openLink(QString::fromLatin1(refused));
    }
    EXPECT_TRUE(desktop->opened().isEmpty());

    workspace.openLink(QStringLiteral("https://example.org/agenda"));
    workspace.openLink(QStringLiteral("mailto:team@example.org"));
    // The list is compared whole and in order, so it also shows that nothing from the steps before
    // got through.
    EXPECT_EQ(desktop->opened(),
              QList<QUrl>({QUrl("https://example.org/agenda"), QUrl("mailto:team@example.org")}));
}

// An empty or unknown mode falls back to the left icon. WorkspaceDock has a different fallback: it
// reads a stored "middle" as "bottom".
TEST(WorkspaceModeIconTest, LeftAndEveryUnknownModeShowTheLeftHalf) {
    const struct {
        const char* mode;
        const char* icon;
    } cases[] = {{"free", "dock-free"}, {"bottom", "dock-bottom"}, {"right", "dock-right"},
                 {"left", "dock-left"}, {"", "dock-left"},         {"middle", "dock-left"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Workspace::modeIcon(QString::fromLatin1(c.mode)), c.icon) << c.mode;
    }
}

} // namespace
} // namespace corvela
