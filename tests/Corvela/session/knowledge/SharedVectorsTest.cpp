// Two computers of one user: two whole controllers, each in a home of its own, with one sync
// folder between them and the tiny generated embedding model as each one's search model.
#include "session/Engine.h"

#include "languages/L10n.h"
#include "settings/Settings.h"

#include "QtTestFiles.h"
#include "SearchModelFile.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QDir>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using test::TempHome;

// Embedding runs the real search model: slow on a busy machine.
bool until(const std::function<bool()>& done) {
    return pelnor::test::waitUntil(done, std::chrono::minutes(3));
}

std::optional<pelnor::KbFile> listed(Engine& engine, const std::string& project,
                                     const std::string& name) {
    for (const auto& file : engine.knowledge().kb()->files()) {
        if (file.project == project && file.name == name) {
            return file;
        }
    }
    return std::nullopt;
}

// A computer of the user: its home, with the search model, choosing the shared sync folder.
struct Computer {
    explicit Computer(const QString& syncFolder) {
        test::installSearchModel(home);
        Settings settings(home.settingsFilePath());
        settings.setValue("syncFolder", syncFolder);
        settings.sync();
    }
    // Builds the controller and settles its knowledge base in the sync folder, as the
    // launch does, then waits for the embedding that the move asks for.
    void launch() {
        engine = std::make_unique<Engine>(home.services());
        auto placing = MainTask::start([this](std::shared_ptr<CancellationToken>) {
            return KnowledgeControl::placeKnowledgeBase(QPointer(&engine->knowledge()));
        });
        ASSERT_TRUE(until([&] { return !placing.running(); }));
        ASSERT_TRUE(engine->knowledge().kbInSyncFolder());
        ASSERT_TRUE(until([&] { return idle(); }));
    }
    bool idle() const { return !engine->embedding().passRunning(); }

    TempHome home;
    std::unique_ptr<Engine> engine;
};

TEST(SharedVectors, ADocumentAddedOnOneComputerIsFoundOnTheOtherWithoutComputingItsVectorsTwice) {
    L10n::setLang("en");
    QTemporaryDir syncRoot;
    const QString sync = syncRoot.path();
    pelnor::test::writeBytes(sync + "/Documents/kb/Harbour/plan.md",
                             test::documentOfChunks(3, "crane"));

    Computer laptop(sync);
    laptop.launch();
    ASSERT_EQ(laptop.engine->knowledge().kb()->vectors_pending(), 0u);
    EXPECT_EQ(laptop.home.logLines("[kb] embedded "),
              QStringList{"[kb] embedded 3 chunks (on the device)"});

    Computer desktop(sync);
    desktop.launch();
    const QString shareOf = sync + "/Documents/kb/.vectors";
    EXPECT_EQ(desktop.engine->embedding().vectorShareFolder(), shareOf);
    EXPECT_NE(desktop.engine->embedding().vectorShareDeviceId(),
              laptop.engine->embedding().vectorShareDeviceId());
    // What the laptop computed, the desktop takes.
    EXPECT_EQ(desktop.engine->knowledge().kb()->vectors_pending(), 0u);
    EXPECT_TRUE(desktop.home.logLines("[kb] embedded").isEmpty());
    EXPECT_EQ(desktop.home.logLines("[search] "),
              QStringList{"[search] 3 vectors taken from the other devices"});

    // A new document on the laptop, embedded there.
    ASSERT_TRUE(laptop.engine->knowledge().kb()->add_document(
        "Harbour", "walrus.md", test::documentOfChunks(4, "walrus").toStdString()));
    laptop.engine->knowledge().refreshKnowledgeBase();
    laptop.engine->scheduleEmbedding();
    ASSERT_TRUE(until([&] { return laptop.idle(); }));
    EXPECT_EQ(laptop.home.logLines("[kb] embedded ").last(),
              "[kb] embedded 4 chunks (on the device)");
    EXPECT_TRUE(QDir(shareOf + "/bge-m3-q4_k_m/" + laptop.engine->embedding().vectorShareDeviceId())
                    .exists());

    // The desktop's sync-folder watcher sees it once the changes have settled, rescans, and
    // takes the laptop's vectors.
    ASSERT_TRUE(until([&] {
        desktop.home.clock->advance(2s);
        return desktop.home.hasLogLine("[search] 4 vectors taken from the other devices") &&
               desktop.idle();
    }));
    EXPECT_TRUE(desktop.home.hasLogLine("[kb] sync folder change, rescanning"));
    const auto file = listed(*desktop.engine, "Harbour", "walrus.md");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->chunks, 4u);
    EXPECT_EQ(file->embedded, 4u);
    EXPECT_FALSE(desktop.engine->knowledge().kb()->search("walrus", 5).empty());
    EXPECT_EQ(desktop.engine->knowledge().kb()->vectors_pending(), 0u);
    EXPECT_TRUE(desktop.home.logLines("[kb] embedded").isEmpty()) << "computed twice";
    EXPECT_EQ(desktop.home.logLines("[search] model loaded in").size(), 0);
}

} // namespace
} // namespace corvela
