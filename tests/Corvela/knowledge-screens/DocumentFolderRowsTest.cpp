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

#include <sys/stat.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <utility>
#include <vector>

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
    void put(const QString& relative, const QByteArray& bytes) { writeTo(source(relative), bytes); }
    static void writeTo(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    DocumentFolderRows* loadRows(const QString& projectName) {
        QQuickItem* root = load(QStringLiteral("DocumentFolderRowsView"),
                                {{QStringLiteral("project"), projectName}}, QSize(420, 320));
        return root ? root->property("rows").value<DocumentFolderRows*>() : nullptr;
    }

    // The folder's documents in the project, in order of name, its index left out.
    QStringList documents(const QString& folder) {
        QStringList names;
        for (const auto& file : engine.knowledge().kbFiles()) {
            const QString name = QString::fromStdString(file.name);
            if (file.project == "Apollo" && name.startsWith(folder + u'/') &&
                name != folder + u'/' + KbFolders::indexFileName()) {
                names << name;
            }
        }
        names.sort();
        return names;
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

// A temporary folder in memory where the system has one (empty path otherwise): a hundred
// thousand files cost a busy disk minutes to make and remove, and memory a few seconds.
class MemoryFolder {
public:
    MemoryFolder() {
        char pattern[] = "/dev/shm/pelnor-test-XXXXXX";
        if (::mkdtemp(pattern)) {
            path_ = QString::fromLocal8Bit(pattern);
        }
    }
    MemoryFolder(const MemoryFolder&) = delete;
    MemoryFolder& operator=(const MemoryFolder&) = delete;
    ~MemoryFolder() {
        if (!path_.isEmpty()) {
            QDir(path_).removeRecursively();
        }
    }
    const QString& path() const { return path_; }

private:
    QString path_;
};

TEST_F(FolderRowsView, AFloodedOrHostileFolderIsTakenUpToItsCapAndNothingOutsideIsTouched) {
    // A hundred thousand text files, a link to a file outside the folder and a binary file
    // named ".md", the last two first in the folder's order.
    const MemoryFolder memory;
    const QString flood = memory.path().isEmpty() ? source("Flood") : memory.path() + "/Flood";
    QDir().mkpath(flood);
    const QByteArray stem = QFile::encodeName(flood) + "/n";
    for (int i = 0; i < 100'000; ++i) {
        const QByteArray path = stem + QByteArray::number(i).rightJustified(6, '0') + ".txt";
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const bool whole = ::write(fd, "a line\n", 7) == 7;
        ::close(fd);
        ASSERT_TRUE(whole);
    }
    put("secret.md", "# Secret\n");
    ASSERT_TRUE(QFile::link(source("secret.md"), flood + "/a-secret.md"));
    writeTo(flood + "/a-binary.md", QByteArray("\xff\xfe\x00\x01"
                                               "binary",
                                               10));
    const QDateTime floodChanged = QFileInfo(flood).lastModified();

    QStringList statuses;
    QObject::connect(&engine.knowledge(), &KnowledgeControl::kbStatusChanged,
                     [&] { statuses << engine.knowledge().kbStatusText(); });
    KnowledgePane pane;
    pane.setEngine(&engine);
    ASSERT_TRUE(pane.dropFiles({QUrl::fromLocalFile(flood)}, "Apollo"));
    // Taking in 3,000 documents: the whole test takes the sanitized build under a minute alone
    // and five at a load of 70; a hang still fails well inside the test run's 15 minutes.
    ASSERT_TRUE(waitUntil(
        [&] {
            return engine.linkedFolders("Apollo").contains("Flood") &&
                   !engine.folders().folderWork();
        },
        std::chrono::minutes(7)))
        << "linked: " << engine.linkedFolders("Apollo").join(", ").toStdString()
        << "; still working: " << engine.folders().folderWork().has_value();

    // The binary file holds one of the cap's places and is refused, the link out is refused:
    // the first 2,999 text files by name come in and no other.
    const QStringList taken = documents("Flood");
    EXPECT_EQ(taken.size(), KbFolders::kMaxDocuments - 1);
    EXPECT_EQ(taken.value(0), "Flood/n000000.txt");
    EXPECT_EQ(taken.value(taken.size() - 1), "Flood/n002998.txt");
    const QString copy = engine.knowledge().kbRoot() + "/Apollo/Flood/";
    EXPECT_FALSE(QFile::exists(copy + "a-secret.md"));
    EXPECT_FALSE(QFile::exists(copy + "a-binary.md"));
    EXPECT_FALSE(QFile::exists(copy + "n002999.txt"));
    EXPECT_EQ(home.logLines("[kb] folder Flood: a-binary.md not read: not UTF-8 text").size(), 1);
    EXPECT_EQ(
        home.logLines("[kb] folder Flood: a-secret.md not read: a link out of the folder").size(),
        1);
    EXPECT_TRUE(statuses.contains("Flood: 3000 documents, a folder brings in at most 3000 "
                                  "documents; the files past them were skipped, 2 could not be "
                                  "read (a-secret.md, a-binary.md)"))
        << statuses.join(" | ").toStdString();

    // The original folder and the file the link points to are as they were.
    EXPECT_EQ(QDir(flood).entryList(QDir::Files | QDir::System).size(), 100'002);
    EXPECT_EQ(QFileInfo(flood).lastModified(), floodChanged);
    QFile secret(source("secret.md"));
    ASSERT_TRUE(secret.open(QIODevice::ReadOnly));
    EXPECT_EQ(secret.readAll(), "# Secret\n");
}

// The modes of files and folders, set for a test and given back at its end (the temporary
// folder could not be removed otherwise).
class Modes {
public:
    Modes() = default;
    Modes(const Modes&) = delete;
    Modes& operator=(const Modes&) = delete;
    ~Modes() { restore(); }

    void set(const QString& path, mode_t mode) {
        const QByteArray name = QFile::encodeName(path);
        struct stat status{};
        ASSERT_EQ(::stat(name.constData(), &status), 0);
        ASSERT_EQ(::chmod(name.constData(), mode), 0);
        changed_.emplace_back(name, status.st_mode & 07777);
    }
    void restore() {
        for (const auto& [name, mode] : changed_) {
            EXPECT_EQ(::chmod(name.constData(), mode), 0);
        }
        changed_.clear();
    }

private:
    std::vector<std::pair<QByteArray, mode_t>> changed_;
};

TEST_F(FolderRowsView, WhatCannotBeReadIsNamedTheRestComesInAndNoCopyOfItIsLost) {
    put("Locked/a.md", "# A\n\nAlpha.\n");
    put("Locked/locked.md", "# Locked\n\nFirst.\n");
    put("Locked/private/c.md", "# C\n\nGamma.\n");
    put("Locked/peek/d.md", "# D\n\nDelta.\n");
    // A file no one may read, a folder no one may list, and one that may be listed but not
    // entered.
    Modes modes;
    const auto lock = [&] {
        modes.set(source("Locked/locked.md"), 0);
        modes.set(source("Locked/private"), 0);
        modes.set(source("Locked/peek"), 0444);
    };
    lock();
    ASSERT_FALSE(QFile(source("Locked/locked.md")).open(QIODevice::ReadOnly))
        << "this program reads past file modes";
    QStringList statuses;
    QObject::connect(&engine.knowledge(), &KnowledgeControl::kbStatusChanged,
                     [&] { statuses << engine.knowledge().kbStatusText(); });

    KnowledgePane pane;
    pane.setEngine(&engine);
    ASSERT_TRUE(pane.dropFiles({QUrl::fromLocalFile(source("Locked"))}, "Apollo"));
    ASSERT_TRUE(waitUntil([&] { return engine.linkedFolders("Apollo").contains("Locked"); }));
    ASSERT_TRUE(waitUntil([&] { return !engine.folders().folderWork(); }));
    EXPECT_EQ(documents("Locked"), QStringList{"Locked/a.md"});
    EXPECT_TRUE(statuses.contains("Locked: 2 documents, 3 could not be read (peek/d.md, private, "
                                  "locked.md)"))
        << statuses.join(" | ").toStdString();
    EXPECT_EQ(home.logLines("[kb] folder Locked: locked.md not read: ").size(), 1);
    EXPECT_TRUE(
        home.hasLogLine("[kb] folder Locked: private not read: a folder that could not be read"));
    EXPECT_TRUE(home.hasLogLine("[kb] folder Locked: peek/d.md not read: could not be looked at"));

    // Readable again: all of it comes in.
    modes.restore();
    statuses.clear();
    ASSERT_TRUE(QCoro::waitFor(engine.resyncLinkedFolder("Apollo", "Locked")));
    const QStringList all{"Locked/a.md", "Locked/locked.md", "Locked/peek/d.md",
                          "Locked/private/c.md"};
    EXPECT_EQ(documents("Locked"), all);
    EXPECT_TRUE(statuses.contains("Locked: 4 documents, 3 updated, 0 removed"))
        << statuses.join(" | ").toStdString();

    // Unreadable again after a change: the copies stay as they were, none is taken for gone.
    put("Locked/locked.md", "# Locked\n\nSecond.\n");
    lock();
    statuses.clear();
    ASSERT_TRUE(QCoro::waitFor(engine.resyncLinkedFolder("Apollo", "Locked")));
    EXPECT_EQ(documents("Locked"), all);
    EXPECT_EQ(read("Apollo", "Locked/locked.md"), "# Locked\n\nFirst.\n");
    EXPECT_EQ(read("Apollo", "Locked/private/c.md"), "# C\n\nGamma.\n");
    EXPECT_TRUE(statuses.contains("Locked: 2 documents, 0 updated, 0 removed, 3 could not be "
                                  "read (peek/d.md, private, locked.md)"))
        << statuses.join(" | ").toStdString();
}

} // namespace
} // namespace corvela
