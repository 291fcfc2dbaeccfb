#include "session/Engine.h"

#include "languages/L10n.h"
#include "platform/ondevice/FakeOnDeviceModel.h"
#include "records/SavedRecord.h"
#include "session/knowledge/FolderSummaries.h"
#include "settings/Settings.h"

#include "ChosenProvider.h"
#include "EmbeddingsReply.h"
#include "FakeHttpServer.h"
#include "QtTestFiles.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace corvela {
namespace {

using test::TempHome;
using Reply = pelnor::test::FakeHttpServer::Reply;

// The controller with an OpenAI-compatible model on loopback that describes documents as
// "Covers <path>", or with nothing when told so, and a folder "Docs" in project "Team". No
// on-device model stands in for an empty reply.
class FolderIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        home.onDeviceModel->setState(OnDeviceModel::State::NotInstalled);
        server.on("POST", "/v1/chat/completions", [this](const auto& request) {
            const auto body = nlohmann::json::parse(request.body);
            const std::string system = body["messages"][0]["content"];
            const std::string user = body["messages"][1]["content"];
            std::string kind;
            std::string answer;
            if (system.starts_with("You write one entry")) {
                kind = "document";
                const auto end = user.find("\n\n");
                answer = emptyDocuments ? "" : "Covers " + user.substr(6, end - 6) + longTail;
            } else if (system.starts_with("You get the documents of one subfolder")) {
                kind = "subfolder";
                answer = "Holds the top documents.";
            } else if (system.find("from the list of its documents") != std::string::npos) {
                kind = "list opening";
                answer = "Opening from the list.";
            } else {
                kind = "subfolder opening";
                answer = "Opening from subfolders.";
            }
            {
                std::lock_guard lock(mutex);
                ++asked[kind];
                systems.push_back(system);
            }
            return Reply{
                .body = nlohmann::json{{"choices", {{{"message", {{"content", answer}}}}}}}.dump()};
        });
        // Every index ends by asking for the vectors of what it stored, from this provider; a
        // pass that failed would put its error in kbStatus over the index's own line.
        server.on("POST", "/v1/embeddings",
                  [](const auto& request) { return pelnor::test::embeddingsReply(request.body); });
        Services services = home.services();
        services.settings->setValue("defaultLanguage", QStringLiteral("en"));
        test::chooseProvider(services, {.endpoint = test::openAiEndpoint(server)});
        engine = std::make_unique<Engine>(std::move(services));
        ASSERT_FALSE(engine->knowledge().createProject("Team"));
        write("a.md", "# A\n\n## Part\n\nalpha");
        write("b.md", "beta");
        write("empty.md", "  \n");
    }
    void TearDown() override { L10n::setLang("en"); }

    QString folder() const { return engine->knowledge().kbRoot() + "/Team/Docs"; }
    void write(const QString& name, const QByteArray& text) const {
        pelnor::test::writeBytes(folder() + "/" + name, text);
    }
    void refresh() const {
        engine->knowledge().kb()->reindex();
        engine->knowledge().refreshKnowledgeBase();
    }
    void index(bool rebuild = false) {
        refresh();
        QCoro::waitFor(engine->writeFolderIndex("Team", "Docs", rebuild));
        // The status is read once the vectors the index asked for are in.
        ASSERT_TRUE(pelnor::test::waitUntil([&] { return !engine->embedding().passRunning(); }));
    }
    int count(const std::string& kind) {
        std::lock_guard lock(mutex);
        return asked[kind];
    }
    void forget() {
        std::lock_guard lock(mutex);
        asked.clear();
        systems.clear();
    }
    QString indexText() const { return SavedRecord::readText(folder() + "/CORVELA.md"); }
    QJsonObject cache() const {
        return QJsonDocument::fromJson(
                   SavedRecord::readText(engine->folders().folderIndexSummaryFile("Team", "Docs"))
                       .toUtf8())
            .object();
    }

    TempHome home;
    pelnor::test::FakeHttpServer server;
    std::unique_ptr<Engine> engine;
    std::mutex mutex;
    std::map<std::string, int> asked;
    std::vector<std::string> systems;
    bool emptyDocuments = false;
    std::string longTail;
};

TEST_F(FolderIndexTest, EntriesAreWrittenOnceAndReusedWhileTheSizeStays) {
    index();
    const QString text = indexText();
    EXPECT_TRUE(text.contains("- `Docs/a.md`: Covers Docs/a.md")) << text.toStdString();
    EXPECT_TRUE(text.contains("- `Docs/empty.md`\n"));
    EXPECT_TRUE(text.contains("Opening from the list."));
    EXPECT_EQ(count("document"), 2);
    EXPECT_EQ(count("list opening"), 1);
    EXPECT_EQ(cache().size(), 3);
    EXPECT_EQ(cache().value("Docs/empty.md").toObject().value("summary").toString(), u"");
    EXPECT_EQ(engine->knowledge().kbStatusText(),
              "Index of Docs written; the AI gave no line for 1 document, try once more");
    EXPECT_TRUE(home.hasLogLine("[kb] indexing folder Docs in Team: 3 of 3 documents to describe"));
    EXPECT_FALSE(engine->folders().folderWork());

    // Up to date apart from the empty one, which is asked again.
    forget();
    index();
    EXPECT_EQ(count("document"), 0);
    write("empty.md", "# Filled\n\nnow");
    index();
    EXPECT_EQ(count("document"), 1);

    // Edited without a change of size: the old entry stays until a rebuild.
    forget();
    write("b.md", "BETA");
    index();
    EXPECT_EQ(count("document"), 0);
    index(true);
    EXPECT_EQ(count("document"), 3);

    // A removed document: the index is written again without asking for entries, and the
    // entry leaves the cache. An index deleted by hand comes back the same way.
    forget();
    QFile::remove(folder() + "/b.md");
    index();
    EXPECT_EQ(count("document"), 0);
    EXPECT_EQ(count("list opening"), 1);
    EXPECT_FALSE(cache().contains("Docs/b.md"));
    EXPECT_FALSE(indexText().contains("Docs/b.md"));
    QFile::remove(folder() + "/CORVELA.md");
    index();
    EXPECT_EQ(count("document"), 0);
    EXPECT_EQ(count("list opening"), 2);
    EXPECT_TRUE(indexText().contains("Covers Docs/a.md"));
}

TEST_F(FolderIndexTest, EmptyRepliesCostThreeRequestsEach) {
    emptyDocuments = true;
    index();
    EXPECT_EQ(count("document"), 6);
    EXPECT_EQ(engine->knowledge().kbStatusText(),
              "Index of Docs written; the AI gave no line for 3 documents, try once more");
    EXPECT_TRUE(home.hasLogLine(
        "[kb] folder index written: Docs/CORVELA.md, 0 of 3 documents described, overview 22 "
        "chars"));
}

TEST_F(FolderIndexTest, ALargeFolderIsOpenedFromItsSubfolders) {
    L10n::setLang("zh-Hant");
    // Long entries: the listing outgrows the overview limit.
    longTail = ", " + std::string(380, 'x') + ".";
    for (int i = 0; i < 80; ++i) {
        write(QString("doc %1.md").arg(i), "text " + QByteArray::number(i));
    }
    index();
    EXPECT_EQ(count("subfolder"), 1);
    EXPECT_EQ(count("subfolder opening"), 1);
    EXPECT_EQ(count("list opening"), 0);
    const QString text = indexText();
    EXPECT_TRUE(text.contains("Opening from subfolders.\n\n- `Docs/`：Holds the top documents."))
        << text.left(600).toStdString();
    std::lock_guard lock(mutex);
    EXPECT_TRUE(std::ranges::any_of(systems, [](const std::string& system) {
        return system.starts_with("You get the documents of one subfolder") &&
               system.find("Traditional Chinese") != std::string::npos;
    }));
}

TEST_F(FolderIndexTest, NothingWhileFolderWorkRuns) {
    engine->folders().setFolderWork(
        FolderLinkControl::FolderWork{.project = "Team", .folder = "Other"});
    index();
    EXPECT_EQ(count("document"), 0);
    EXPECT_FALSE(QFileInfo::exists(folder() + "/CORVELA.md"));
    EXPECT_EQ(engine->folders().folderWork()->folder, u"Other");
}

TEST_F(FolderIndexTest, ASyncEndsWithTheFoldersIndex) {
    const QString original = home.path("Docs");
    QDir().mkpath(original);
    QFile file(original + "/plan.md");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# Plan\n\nthe plan");
    file.close();
    ASSERT_TRUE(QCoro::waitFor(engine->syncLinkedFolder(original, QString("Team"), {})));
    EXPECT_TRUE(indexText().contains("- `Docs/plan.md`: Covers Docs/plan.md"));
    EXPECT_EQ(engine->folders().folderFiles("Team", "Docs").front().name, "Docs/CORVELA.md");
}

// The cache lies in the project and may be edited by hand or damaged: a size past what a
// byte count holds made the conversion undefined; such entries, and sizes
// that are no whole byte count, are left out, so the document is described again.
TEST(FolderSummaries, KeepsOnlyEntriesWithAByteCountAndASummary) {
    const FolderSummaries::Entries read = FolderSummaries::decode(R"({
        "a.md": {"size": 1200, "summary": "The API."},
        "huge.md": {"size": 1e300, "summary": "x"},
        "negative.md": {"size": -1, "summary": "x"},
        "half.md": {"size": 10.5, "summary": "x"},
        "text.md": {"size": "12", "summary": "x"},
        "none.md": {"size": 12}
    })");
    const FolderSummaries::Entries expected{{"a.md", {1200, "The API."}}};
    EXPECT_EQ(read, expected);
    EXPECT_EQ(FolderSummaries::decode(FolderSummaries::encode(read)), expected);
    EXPECT_TRUE(FolderSummaries::decode("[1, 2]").empty());
}

} // namespace
} // namespace corvela
