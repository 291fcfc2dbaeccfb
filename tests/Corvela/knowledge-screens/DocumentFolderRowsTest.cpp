#include "knowledge/screens/DocumentFolderRows.h"
#include "knowledge/screens/KnowledgePane.h"

#include "knowledge/KbFolders.h"

#include "KnowledgeHome.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "languages/L10n.h"

#include <QCoro/QCoroTask>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QSignalSpy>
#include <QUrl>

#include <algorithm>

#include <gtest/gtest.h>

void PrintTo(const QString& text, std::ostream* out);

namespace corvela {
namespace {

using pelnor::test::waitUntil;
using test::Screen;

// A folder outside the knowledge base linked into a project the way a drop links it, and
// its rows loaded through the kit.
class FolderRowsView : public test::KnowledgeHome {
protected:
    void SetUp() override {
        KnowledgeHome::SetUp();
        project("Apollo");
        project("Borealis");
        put("Handbook/intro.md", "# Intro\n\nCountdown procedures.\n");
        put("Handbook/part/deep/steps.txt", "Step one: check the valves.\n");
        relist();
        engine.knowledge().setTargetProject("Apollo");
        ASSERT_TRUE(
            QCoro::waitFor(engine.syncLinkedFolder(source("Handbook"), "Apollo", std::nullopt)));
        ASSERT_TRUE(waitUntil([&] { return !engine.folders().folderWork(); }));
    }

    QString source(const QString& relative) const {
        return QString::fromStdString(outside.path().string()) + u'/' + relative;
    }
    void put(const QString& relative, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(source(relative)).path());
        QFile file(source(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    DocumentFolderRows* loadRows(const QString& projectName) {
        QQuickItem* root = load(QStringLiteral("DocumentFolderRowsView"),
                                {{QStringLiteral("project"), projectName}}, QSize(420, 320));
        return root ? root->property("rows").value<DocumentFolderRows*>() : nullptr;
    }

    pelnor::test::TempDir outside;
};

TEST_F(FolderRowsView, AFolderRowCountsItsDocumentsAndListsThemWhenOpened) {
    DocumentFolderRows* rows = loadRows("Apollo");
    ASSERT_TRUE(rows);
    ASSERT_TRUE(shown("folder-Handbook"));
    EXPECT_EQ(Screen::accessibleName(screen->find("folder-Handbook")), "folder-Handbook");
    EXPECT_EQ(screen->find("folder-status-Handbook")->property("text").toString(), "2 documents");
    EXPECT_TRUE(screen->findAll("folder-document-Handbook/intro.md").isEmpty());
    ASSERT_TRUE(screen->click("folder-Handbook"));
    screen->settle();
    ASSERT_TRUE(shown("folder-document-Handbook/intro.md"));
    ASSERT_TRUE(shown("folder-document-Handbook/part/deep/steps.txt"));
    EXPECT_EQ(Screen::accessibleName(screen->find("folder-document-Handbook/part/deep/steps.txt")),
              "steps");
    grab(QStringLiteral("folder-rows"));

    QSignalSpy opened(screen->root(), SIGNAL(openDocument(QString)));
    ASSERT_TRUE(screen->click("folder-document-Handbook/intro.md"));
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.front().front().toString(), "Handbook/intro.md");

    // Another project has no folder rows.
    screen.reset();
    ASSERT_TRUE(loadRows("Borealis"));
    EXPECT_TRUE(screen->findAll("folder-Handbook").isEmpty());
}

TEST_F(FolderRowsView, DeletingAsksFirstAndCancelLeavesTheFolderAndItsLink) {
    DocumentFolderRows* rows = loadRows("Apollo");
    ASSERT_TRUE(rows);
    EXPECT_FALSE(rows->busy());
    rows->beginDelete("Handbook");
    ASSERT_TRUE(appears("folder-delete-cancel"));
    EXPECT_EQ(rows->deleteTitle(), "Delete the folder Handbook?");
    ASSERT_TRUE(screen->click("folder-delete-cancel"));
    screen->settle();
    EXPECT_TRUE(engine.folders().findFolderLink("Apollo", "Handbook"));
    EXPECT_EQ(engine.linkedFolders("Apollo"), QStringList{"Handbook"});

    rows->beginDelete("Handbook");
    ASSERT_TRUE(appears("folder-delete-confirm"));
    ASSERT_TRUE(screen->click("folder-delete-confirm"));
    screen->settle();
    EXPECT_FALSE(engine.folders().findFolderLink("Apollo", "Handbook"));
    EXPECT_TRUE(engine.linkedFolders("Apollo").isEmpty());
    EXPECT_TRUE(screen->findAll("folder-Handbook").isEmpty());
    // The folder it came from is not touched.
    EXPECT_TRUE(QFile::exists(source("Handbook/intro.md")));
}

TEST_F(FolderRowsView, UpdatingBringsAChangedFileInAndAFolderThatIsGoneAsksForItAgain) {
    DocumentFolderRows* rows = loadRows("Apollo");
    ASSERT_TRUE(rows);
    put("Handbook/intro.md", "# Intro\n\nCountdown starts at ten.\n");
    rows->update("Handbook");
    ASSERT_TRUE(waitUntil([&] {
        return !engine.folders().folderWork() &&
               read("Apollo", "Handbook/intro.md").contains("starts at ten");
    }));
    EXPECT_EQ(rows->repick(), "");

    QDir(source("Handbook")).removeRecursively();
    QStringList asked;
    QObject::connect(rows, &DocumentFolderRows::repickChanged, [&] { asked << rows->repick(); });
    rows->update("Handbook");
    ASSERT_TRUE(waitUntil([&] { return asked.contains("Handbook"); }));
    rows->cancelPick();
    EXPECT_EQ(rows->repick(), "");
    EXPECT_EQ(engine.linkedFolders("Apollo"), QStringList{"Handbook"});
}

TEST(DocumentFolderRowsTitle, TheIndexHasItsOwnTitleAndADocumentItsBaseName) {
    L10n::setLang("en");
    EXPECT_EQ(DocumentFolderRows::documentTitle("CORVELA.md"), "Index (written by the AI)");
    EXPECT_EQ(DocumentFolderRows::documentTitle("part/deep/steps.txt"), "steps");
    EXPECT_EQ(DocumentFolderRows::documentTitle("notes.v2.md"), "notes.v2");
}

TEST_F(FolderRowsView, AFloodedOrHostileFolderIsTakenInPartAndNothingOutsideIsTouched) {
    // More text files than a folder may bring in, a link to a file outside the folder and a
    // binary file named ".md", the last two first in the folder's order.
    const QString flood = source("Flood");
    QDir().mkpath(flood);
    for (int i = 0; i < KbFolders::kMaxDocuments + 500; ++i) {
        QFile file(flood + QStringLiteral("/n%1.txt").arg(i, 6, 10, QChar(u'0')));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a line\n");
    }
    put("secret.md", "# Secret\n");
    ASSERT_TRUE(QFile::link(source("secret.md"), flood + "/a-secret.md"));
    put("Flood/a-binary.md", QByteArray("\xff\xfe\x00\x01"
                                        "binary",
                                        10));

    QStringList statuses;
    QObject::connect(&engine.knowledge(), &KnowledgeControl::kbStatusChanged,
                     [&] { statuses << engine.knowledge().kbStatusText(); });
    KnowledgePane pane;
    pane.setEngine(&engine);
    ASSERT_TRUE(pane.dropFiles({QUrl::fromLocalFile(flood)}, "Apollo"));
    ASSERT_TRUE(waitUntil([&] { return engine.linkedFolders("Apollo").contains("Flood"); },
                          std::chrono::minutes(3)));
    ASSERT_TRUE(waitUntil([&] { return !engine.folders().folderWork(); }));

    // At most the folder limit is taken; the link out and the binary file are not.
    int taken = 0;
    for (const auto& file : engine.knowledge().kbFiles()) {
        taken += file.project == "Apollo" && QString::fromStdString(file.name).startsWith("Flood/");
    }
    EXPECT_GT(taken, 0);
    EXPECT_LE(taken, KbFolders::kMaxDocuments);
    const QString copy = engine.knowledge().kbRoot() + "/Apollo/Flood/";
    EXPECT_FALSE(QFile::exists(copy + "a-secret.md"));
    EXPECT_FALSE(QFile::exists(copy + "a-binary.md"));
    EXPECT_EQ(home.logLines("[kb] folder Flood: a-binary.md not read: ").size(), 1);
    EXPECT_EQ(home.logLines("[kb] folder Flood: a-secret.md not read: ").size(), 1);
    EXPECT_TRUE(std::ranges::any_of(statuses, [](const QString& status) {
        return status.startsWith("Flood: ") && status.contains("could not be read") &&
               status.contains("a folder brings in at most 3000 documents; the files past them "
                               "were skipped");
    })) << statuses.join(" | ").toStdString();

    // The original folder and the file the link points to are as they were.
    EXPECT_EQ(QDir(flood).entryList(QDir::Files | QDir::System).size(),
              KbFolders::kMaxDocuments + 502);
    QFile secret(source("secret.md"));
    ASSERT_TRUE(secret.open(QIODevice::ReadOnly));
    EXPECT_EQ(secret.readAll(), "# Secret\n");
}

} // namespace
} // namespace corvela
