/*
 * Checks the reader's document page and its copy button on a project folder on disk. The fixture
 * writes notes/agenda.md before each test; the first test shows the page in QML and swaps its file
 * by changing the name, the next two drive DocumentPageModel directly, and the last needs only a
 * CopyAction and the clipboard. Language changes are stored in the settings first and then applied
 * to the engine.
 */
#include "reader/screens/CopyAction.h"
#include "reader/screens/DocumentPageModel.h"

#include "platform/desktop/FakeUrlOpener.h"
#include "settings/Settings.h"

#include "Screen.h"
#include "WeeklyRecord.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

namespace corvela {
namespace {

using test::Screen;

// A document of the sample project shown on its own page, as the reader's document tabs and
// the knowledge base show it.
class DocumentPage : public test::WeeklyRecord {
protected:
    void SetUp() override {
        WeeklyRecord::SetUp();
        // write() creates no folders, so the subfolder has to exist before the file.
        ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("notes")));
        write(QStringLiteral("notes/agenda.md"),
              "# Agenda\n\nShip on [Friday](pelnor://t/1741309512), see "
              "[the board](https://example.org/board).\n\n- budget\n- café opening\n\n"
              "## 待办\n\n- [x] 预算已批准\n- [ ] 发布会场地\n\n"
              "| Item | Owner |\n| --- | --- |\n| Slides | Ana |\n| 预算 | 王总 |\n\n"
              "- 先发邮件\n- 再开会\n");
    }
    // The view was given a pointer to the engine, so it goes while the engine still exists.
    void TearDown() override { screen.reset(); }

    // The name is appended to the folder as it stands. Truncating keeps the tail of a longer old
    // text from surviving, and a failed open ends only this helper: the test goes on with the
    // failure recorded.
    void write(const QString& name, const QByteArray& bytes) const {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    DocumentPageModel* page() const {
        return screen->root()->property("page").value<DocumentPageModel*>();
    }
    void switchLanguage(const QString& lang) {
        engine.services().settings->setValue("defaultLanguage", lang);
        engine.applyAiSettings();
    }

    std::unique_ptr<Screen> screen;
};

TEST_F(DocumentPage, AFileInASubfolderShowsAndAnotherFileOfTheProjectReplacesIt) {
    screen =
        std::make_unique<Screen>(QStringLiteral("Pelnor.Reader"), QStringLiteral("DocumentPage"),
                                 QVariantMap{{"engine", QVariant::fromValue(&engine)},
                                             {"project", "Weekly"},
                                             {"name", "notes/agenda.md"}},
                                 QSize(900, 560));
    ASSERT_TRUE(screen->ready());
    EXPECT_TRUE(page()->text().startsWith(u"# Agenda\n")) << page()->text().toStdString();
    ASSERT_FALSE(screen->findAll(QStringLiteral("markdown-block-0")).isEmpty());
    EXPECT_EQ(Screen::accessibleName(screen->findAll(QStringLiteral("markdown-block-0")).front()),
              "Agenda");
    screen->grab(QStringLiteral("reader"), QStringLiteral("document-page"),
                 [this](const QString& lang) { switchLanguage(lang); });

    // Made after the first file is shown, so the one change counted is the swap to plan.md, which
    // has to be complete as soon as the property is set.
    QSignalSpy text(page(), &DocumentPageModel::textChanged);
    screen->root()->setProperty("name", QStringLiteral("plan.md"));
    EXPECT_EQ(text.count(), 1);
    EXPECT_TRUE(page()->text().startsWith(u"# Plan\n\n## Dates")) << page()->text().toStdString();

    // An edit made elsewhere shows only once the page is given the file again.
    write(QStringLiteral("plan.md"), "# Plan v2\n");
    EXPECT_TRUE(page()->text().startsWith(u"# Plan\n"));
    // The name is plan.md already, and setting it to the same value would change nothing; going to
    // the other file and back makes the page read it again.
    screen->root()->setProperty("name", QStringLiteral("notes/agenda.md"));
    screen->root()->setProperty("name", QStringLiteral("plan.md"));
    EXPECT_EQ(page()->text(), "# Plan v2\n");

    screen->root()->setProperty("compact", true);
    screen->settle();
    screen->grab(QStringLiteral("reader"), QStringLiteral("document-page-compact"),
                 [this](const QString& lang) { switchLanguage(lang); });
}

TEST_F(DocumentPage, AMissingOrNonUtf8FileShowsEmpty) {
    // In UTF-8 the byte e9 opens a three-byte sequence, and the space after it cannot continue
    // one, so the text does not decode.
    write(QStringLiteral("latin1.md"), "caf\xe9 au lait\n");
    DocumentPageModel model;
    model.setEngine(&engine);
    model.setProject(QStringLiteral("Weekly"));
    for (const char* name : {"latin1.md", "gone.md", "notes"}) {
        // Each round starts from a file that does show, so the empty text must come from the
        // switch and not from a model that never loaded. The last name, notes, is the folder made
        // in SetUp.
        model.setName(QStringLiteral("plan.md"));
        ASSERT_FALSE(model.text().isEmpty());
        model.setName(QString::fromLatin1(name));
        EXPECT_EQ(model.text(), QString()) << name;
    }
}

TEST_F(DocumentPage, ATimeLinkGoesToTheControllerAndOnlyWebAndMailLinksToTheDesktop) {
    DocumentPageModel model;
    model.setEngine(&engine);
    // The cast is unchecked: it holds only as long as the fixture's services carry a
    // FakeUrlOpener.
    auto* desktop = static_cast<FakeUrlOpener*>(engine.services().urlOpener.get());

    model.openLink(QStringLiteral("pelnor://t/1741309512"));
    EXPECT_TRUE(home.hasLogLine(QStringLiteral(
        "[笔记/Notes] 这段原话已不在本次会议里 / that part of the transcript is gone")))
        << "the controller took the link";
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "plan.md"}) {
        model.openLink(QString::fromLatin1(refused));
    }
    // Covers the time link as well: the controller handled it, and nothing of it reached the
    // desktop.
    EXPECT_TRUE(desktop->opened().isEmpty());
    model.openLink(QStringLiteral("https://example.org/board"));
    EXPECT_EQ(desktop->opened(), QList<QUrl>({QUrl("https://example.org/board")}));
}

TEST_F(DocumentPage, TheCopyButtonCopiesEachTimeAndSaysSoForAMoment) {
    switchLanguage(QStringLiteral("zh"));
    CopyAction copy;
    // The title carries both languages around the slash: zh shows the part before it, en the part
    // after.
    copy.setTitle(QStringLiteral("复制转写 / Copy transcript"));
    EXPECT_EQ(copy.label(), "复制转写");
    switchLanguage(QStringLiteral("en"));
    copy.setUiLang(QStringLiteral("en"));
    EXPECT_EQ(copy.label(), "Copy transcript");
    EXPECT_EQ(copy.iconName(), "copy");

    QSignalSpy copied(&copy, &CopyAction::copiedChanged);
    copy.copy(QStringLiteral("first"));
    copy.copy(QStringLiteral("second"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "second");
    EXPECT_TRUE(copy.copied());
    EXPECT_EQ(copy.label(), "Copied");
    EXPECT_EQ(copy.help(), "Copy transcript") << "the tooltip keeps the title";
    EXPECT_EQ(copy.iconName(), "checkmark");
    // Two copies give one change: the first turns copied on, and the second finds it on.
    EXPECT_EQ(copied.count(), 1);

    // The first wait to end clears it; the second finds it cleared already.
    QTRY_VERIFY_WITH_TIMEOUT(!copy.copied(), 10000);
    EXPECT_EQ(copy.label(), "Copy transcript");
    // One change for turning on and one for turning off.
    EXPECT_EQ(copied.count(), 2);
}

} // namespace
} // namespace corvela
