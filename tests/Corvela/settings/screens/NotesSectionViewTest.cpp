/*
 * Drives the search-model row of the notes section in a loaded view on a whole engine, with the
 * model file served by a fake HTTP server on loopback. The download tests register a reply, click
 * the row's button, wait until the section's download task has stopped and then compare the row,
 * the disk and the store's last error. The vector test takes another path: it puts a model file
 * and a document into the home, builds a second engine over them and collects the progress line
 * while the embedding pass runs.
 */
#include "settings/screens/NotesSection.h"

#include "recognition/ModelStore.h"

#include "FakeHttpServer.h"
#include "GatedRecognizers.h"
#include "QtTestFiles.h"
#include "ReplyGate.h"
#include "SearchModelFile.h"
#include "SectionViewFixture.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using pelnor::test::FakeHttpServer;
using pelnor::test::waitUntil;
using test::Screen;

const std::string kSearchFile =
    "/gpustack/bge-m3-GGUF/resolve/2d48f1737679ad900d5c26c5aad5410e9c70fdca/bge-m3-Q4_K_M.gguf";

// The notes and questions section's search-model row on the whole controller in a temporary
// home; the model comes from a model host on loopback.
class NotesSectionView : public test::SectionViewFixture<NotesSection> {
protected:
    void SetUp() override { open(); }
    void open() {
        // The vector test calls this a second time, after dropping the screen and the engine, so a
        // new engine starts on a home that already has files in it.
        Services services = home.services();
        services.recognizers = recognizers;
        const QString host = QString::fromStdString(server.url());
        // Both host entries are the loopback server, so whichever one the store asks, the request
        // meets the handlers registered by the test.
        services.modelStore = std::make_shared<ModelStore>(
            ModelStore::Device{}, ModelStore::Sources{host, host, QStringLiteral("none")},
            services.clock);
        openView(std::move(services), QStringLiteral("NotesSectionView"));
    }
    void TearDown() override {
        // The recognizers are let go before the base class destroys the engine, so none is still
        // held at its gate while the engine goes.
        recognizers->releaseAll();
        SectionViewFixture::TearDown();
    }
    // The row as it stands with no model: Download, enabled, and the size.
    void expectMissingRow() {
        screen->settle();
        EXPECT_TRUE(shows("search-model-download"));
        EXPECT_TRUE(item("search-model-download")->isEnabled());
        EXPECT_FALSE(shows("search-model-progress"));
        EXPECT_FALSE(shows("search-model-cancel"));
        EXPECT_EQ(textOf("search-model-text"),
                  "Search-by-meaning model not downloaded (~440 MB, once)");
        EXPECT_FALSE(QFileInfo::exists(ModelStore::searchModelPath()));
        // A download writes to this ".part" name beside the final one, so both paths have to be
        // free for the row to count as missing.
        EXPECT_FALSE(QFileInfo::exists(ModelStore::searchModelPath() + ".part"));
        EXPECT_FALSE(models->searchInstalled());
    }

    // Members of this class are destroyed before those of the base, but the base TearDown has
    // already waited for the download and reset the engine by then.
    FakeHttpServer server;
    std::shared_ptr<test::GatedRecognizers> recognizers =
        std::make_shared<test::GatedRecognizers>();
};

TEST_F(NotesSectionView, TheSearchModelDownloadShowsItsProgressAndItsCancelLeavesNoPartialFile) {
    // The model comes slowly: a first piece, then nothing until the test lets the rest go.
    pelnor::test::ReplyGate gate;
    // Two chunks of 1 MiB each (1 << 20 bytes). Index 0 passes at once because the test for 0
    // short-circuits; index 1 blocks in the gate, so the download stays half done for as long as
    // the test needs.
    server.on("GET", kSearchFile, [side = gate.side()](const FakeHttpServer::Request&) {
        return FakeHttpServer::Reply{
            .contentType = "application/octet-stream",
            .chunks = {std::string(1 << 20, 'g'), std::string(1 << 20, 'g')},
            .beforeChunk = [side](std::size_t index) { return index == 0 || side.block(); }};
    });
    expectMissingRow();
    EXPECT_EQ(Screen::accessibleName(screen->find(QStringLiteral("search-model-download"))),
              "search-model-download");

    ASSERT_TRUE(screen->click(QStringLiteral("search-model-download")));
    // The partial file shows that the download is writing, and the gate that the server has come
    // to the second chunk. With both known, the row is read in the middle of a transfer.
    ASSERT_TRUE(
        waitUntil([] { return QFileInfo::exists(ModelStore::searchModelPath() + ".part"); }));
    gate.waitUntilReached();
    screen->settle();
    EXPECT_EQ(section()->searchState(), "downloading");
    EXPECT_TRUE(shows("search-model-progress"));
    EXPECT_TRUE(textOf("search-model-percent").endsWith(u'%'));
    EXPECT_FALSE(shows("search-model-download"));
    EXPECT_EQ(textOf("search-model-cancel"), "Cancel");
    screen->grab(QStringLiteral("settings"), QStringLiteral("notes-search-downloading"),
                 [this](const QString& lang) {
                     settings->setValue("defaultLanguage", lang);
                     engine->applyAiSettings();
                 });
    // Cancel is clicked while the second chunk is held, so the transfer cannot finish first. The
    // gate opens afterwards to let the blocked reply end.
    ASSERT_TRUE(screen->click(QStringLiteral("search-model-cancel")));
    gate.open();
    ASSERT_TRUE(waitUntil([this] { return !section()->downloadTask().running(); }));

    expectMissingRow();
    EXPECT_EQ(models->lastError(), std::nullopt) << "a cancel is no failure";
}

TEST_F(NotesSectionView, ASearchModelThatFailsItsCheckIsRemovedAndTheRowOffersItAgain) {
    // The reply is complete but only 13 bytes long, so it is the check of the content that fails,
    // not the transfer.
    server.on("GET", kSearchFile, [](const FakeHttpServer::Request&) {
        return FakeHttpServer::Reply{.body = "not the model",
                                     .contentType = "application/octet-stream"};
    });
    ASSERT_TRUE(screen->click(QStringLiteral("search-model-download")));
    ASSERT_TRUE(waitUntil([this] { return !section()->downloadTask().running(); }));

    expectMissingRow();
    EXPECT_EQ(models->lastError(),
              QStringLiteral("The downloaded file failed its check and was removed. Try again"));
}

// The passages of the document and the progress line shown while their vectors are computed.
struct VectorCase {
    // Passed to documentOfChunks, and so also the total in the progress line.
    int passages;
    const char* shown;
};

class NotesVectorProgress : public NotesSectionView,
                            public ::testing::WithParamInterface<VectorCase> {};

// One and three, because the noun changes with the count: "1 passage" but "3 passages".
INSTANTIATE_TEST_SUITE_P(Counts, NotesVectorProgress,
                         ::testing::Values(VectorCase{1, "Computing vectors: 0 of 1 passage"},
                                           VectorCase{3, "Computing vectors: 0 of 3 passages"}));

TEST_P(NotesVectorProgress, ShowsWhileTheEmbeddingPassRunsAndGoesWhenItEnds) {
    EXPECT_FALSE(shows("vector-progress")) << "no search model, no vectors";
    // The view holds a plain pointer to the engine, so the screen goes first.
    screen.reset();
    engine.reset();
    // Model and document are written while no engine exists, so the one made by open() finds both
    // from its start.
    test::installSearchModel(home);
    pelnor::test::writeBytes(home.path("data/Pelnor/kb/Weekly/handbook.md"),
                             test::documentOfChunks(GetParam().passages, "harbour"));
    open();
    EXPECT_EQ(Screen::accessibleName(screen->find(QStringLiteral("vector-progress"))),
              "vector-progress");

    QStringList shownWhileRunning;
    // The line is there only during the pass, so it is recorded at each progress signal; polling
    // could miss a short pass.
    QObject::connect(&engine->embedding(), &EmbeddingControl::vectorProgressChanged, [&] {
        if (engine->embedding().passRunning() && shows("vector-progress")) {
            shownWhileRunning << section()->vectorText();
        }
    });
    engine->scheduleEmbedding();
    // Both conditions are needed: passRunning alone could be false before the scheduled pass has
    // begun, and the pending count could reach zero with the pass still open.
    ASSERT_TRUE(waitUntil(
        [this] {
            return engine->knowledge().kb()->vectors_pending() == 0 &&
                   !engine->embedding().passRunning();
        },
        std::chrono::minutes(3)));
    // Looks for one line among those collected, since later counts such as "1 of 3" may be
    // recorded as well.
    EXPECT_TRUE(shownWhileRunning.contains(QString::fromUtf8(GetParam().shown)))
        << shownWhileRunning.join(" | ").toStdString();
    screen->settle();
    EXPECT_FALSE(shows("vector-progress")) << "gone once every passage has its vector";
}

} // namespace
} // namespace corvela
