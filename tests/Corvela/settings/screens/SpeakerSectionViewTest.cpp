/*
 * Drives the speaker part of the settings window by clicking its buttons and checks the row's
 * texts, the files on disk, the settings and the engine afterwards. Downloads really run, but
 * against a fake model hub whose replies a test can hold back, so that it can look at a download
 * halfway or cancel it. Each test first prepares the hub and any installed files, then calls
 * start, which builds the services and opens the view. The tests cover a first download, an
 * upgrade to the larger model, cancelling either one, removal, and a download that fails.
 */
#include "settings/screens/SpeakerSection.h"

#include "hub/models/Repo.h"
#include "recognition/ModelStore.h"

#include "FakeHub.h"
#include "ReplyGate.h"
#include "ScopedEnv.h"
#include "SectionViewFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>

#include <future>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using pelnor::speech::Repo;
using pelnor::speech::test::FakeHub;
using pelnor::test::waitUntil;
using test::Screen;

const std::string kSortformerFile = "v3/palettized/Sortformer_v2.1.onnx";

// The folders are created first because a fresh temporary home need not have them. A failed
// assertion leaves only this helper; the calling test carries on.
void putFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The speaker section on the whole controller in a temporary home, its downloads from a
// model hub on loopback.
class SpeakerSectionView : public test::SectionViewFixture<SpeakerSection> {
protected:
    // Only points downloads at the fake hub. The view is opened later by start, because what it
    // shows depends on files and replies each test sets up first.
    void SetUp() override { env.clearHubVariables().set("REGISTRY_URL", hub.url()); }
    // The device's permission is set before the services are made, and the speaker flags are
    // refreshed before the view opens, so a model file put in place before this call is seen.
    // Files put there later would not be covered by this refresh.
    void start(bool preciseAllowed, bool speakerId = true) {
        home.device.preciseAllowed = preciseAllowed;
        Services services = home.services();
        services.settings->setValue("speakerId", speakerId);
        services.modelStore->refreshSpeakerFlags();
        openView(std::move(services), QStringLiteral("SpeakerSectionView"));
    }
    void TearDown() override {
        SectionViewFixture::TearDown();
        home.runOutSleeps();
    }
    // Serves a file of 2 MiB, its first half at once and the rest once `gate` opens.
    void holdBack(const std::string& repo, const std::string& path, pelnor::test::ReplyGate& gate) {
        hub.addFile(repo, "main", path, std::string(2 << 20, 's'));
        // The handler keeps its own copy of the gate's side. It builds the hub's usual reply and
        // changes only how the body is sent.
        hub.override("/" + repo + "/resolve/main/" + path, [this, side = gate.side()](
                                                               const FakeHub::Request& request) {
            FakeHub::Reply reply = hub.serveFile(request);
            // The body is 2,097,152 bytes, so each chunk is 1,048,576.
            const std::size_t half = reply.body.size() / 2;
            reply.chunks = {reply.body.substr(0, half), reply.body.substr(half)};
            // Chunk 0 passes at once because the test on the index already decides it. Chunk 1
            // waits in block, whose result then says whether the chunk is sent.
            reply.beforeChunk = [side](std::size_t index) { return index == 0 || side.block(); };
            return reply;
        });
    }
    // Clicks the row's Cancel once `partial` is being written and the rest is held back.
    void cancelWhileWriting(const QString& partial, pelnor::test::ReplyGate& gate) {
        // The partial file shows that the client is writing, and the reached gate shows that the
        // server is holding the second half. Together they make sure the click lands in the middle
        // of a download.
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(partial); }));
        gate.waitUntilReached();
        screen->settle();
        EXPECT_EQ(textOf("speaker-model-cancel"), "Cancel");
        EXPECT_EQ(Screen::accessibleName(item("speaker-model-cancel")), "speaker-model-cancel");
        ASSERT_TRUE(screen->click(QStringLiteral("speaker-model-cancel")));
        // Opened only after the click, so the download cannot finish before it is cancelled. It
        // must be opened all the same, or the server's handler would stay blocked.
        gate.open();
        ASSERT_TRUE(waitUntil([this] { return !section()->downloadTask().running(); }));
        screen->settle();
        // A cancelled download leaves neither its data nor the etag file beside it.
        EXPECT_FALSE(QFileInfo::exists(partial));
        EXPECT_FALSE(QFileInfo::exists(partial + ".etag"));
        EXPECT_EQ(models->lastError(), std::nullopt) << "a cancel is no failure";
        EXPECT_FALSE(shows("speaker-model-cancel"));
        EXPECT_FALSE(shows("speaker-model-progress"));
    }
    // Takes the picture through a callback that switches the language the same way the program
    // does, by storing it and applying the settings.
    void grab(const char* name) {
        screen->settle();
        screen->grab(QStringLiteral("settings"), QString::fromLatin1(name),
                     [this](const QString& lang) {
                         settings->setValue("defaultLanguage", lang);
                         engine->applyAiSettings();
                     });
    }

    pelnor::speech::test::ScopedEnv env;
    FakeHub hub;
};

// Follows one model through its whole life: missing, downloading, installed, switched off and
// removed. The device does not allow the larger model here, so the standard one of about 106 MB is
// offered.
TEST_F(SpeakerSectionView, DownloadShowsItsProgressThenTurnsIdentificationOnAndRemoveUndoesIt) {
    // The model file is held back until the test has seen the row downloading.
    std::promise<void> release;
    // A shared future can be copied into the handler and waited on by more than one request. If
    // the test returns early, destroying the promise also makes it ready, so the handler is not
    // left waiting.
    std::shared_future<void> released = release.get_future().share();
    const std::string sortformer = Repo::sortformer.remotePath();
    hub.addFile(sortformer, "main", kSortformerFile, "standard");
    hub.override("/" + sortformer + "/resolve/main/" + kSortformerFile,
                 [this, released](const FakeHub::Request& request) {
                     // Holds up the hub's reply until the test calls set_value, which keeps the
                     // row in its downloading state for the checks.
                     released.wait();
                     return hub.serveFile(request);
                 });
    start(false);
    // Stored on, but with no model the switch shows off and cannot be switched.
    EXPECT_TRUE(settings->boolean("speakerId", true));
    EXPECT_FALSE(item("settings-speaker-id")->property("checked").toBool());
    EXPECT_FALSE(item("settings-speaker-id")->isEnabled());
    EXPECT_EQ(textOf("speaker-model-text"), "Speaker model not downloaded (~106 MB, once)");
    EXPECT_FALSE(shows("speaker-model-upgrade"));
    EXPECT_FALSE(shows("speaker-model-remove"));
    grab("speakers-missing");

    // Set to off so that finding it on after the download proves the download did it.
    settings->setValue("speakerId", false);
    ASSERT_TRUE(screen->click(QStringLiteral("speaker-model-download")));
    EXPECT_TRUE(shows("speaker-model-progress"));
    EXPECT_EQ(textOf("speaker-model-percent"), "0%");
    // Progress is set by hand while the real file is held back. 0.999 must not read as 100% before
    // the download is done, and the bar is given the same cut value, 0.99.
    models->setProgress(0.999);
    EXPECT_EQ(textOf("speaker-model-percent"), "99%") << "cut toward zero";
    EXPECT_DOUBLE_EQ(item("speaker-model-progress")->property("value").toDouble(), 0.99);
    grab("speakers-downloading");
    release.set_value();

    ASSERT_TRUE(waitUntil([this] { return !section()->downloadTask().running(); }));
    EXPECT_TRUE(QFileInfo::exists(ModelStore::sortformerPath()));
    // Nothing temporary may remain beside the installed model.
    EXPECT_FALSE(QFileInfo::exists(ModelStore::sortformerPath() + ".part"));
    // Installed: identification turned on, and the speaker part loads the model.
    EXPECT_TRUE(settings->boolean("speakerId", false));
    EXPECT_TRUE(item("settings-speaker-id")->isEnabled());
    EXPECT_TRUE(item("settings-speaker-id")->property("checked").toBool());
    EXPECT_EQ(textOf("speaker-model-text"), "Speaker model installed");
    EXPECT_FALSE(shows("speaker-model-progress"));
    // Loading happens in the background, so the log is polled. The failure message is the proof
    // wanted here: it shows that the engine tried the newly installed file.
    ASSERT_TRUE(waitUntil([this] {
        return !home.logLines(QStringLiteral("[speaker] model failed to load")).empty();
    })) << "the stand-in file is no model, but the controller tried it";
    grab("speakers-installed");

    ASSERT_TRUE(screen->click(QStringLiteral("settings-speaker-id")));
    EXPECT_FALSE(settings->boolean("speakerId", true));
    EXPECT_FALSE(engine->speakers().speakerIdActive());

    ASSERT_TRUE(screen->click(QStringLiteral("speaker-model-remove")));
    // Checked straight after the click with no wait, so removal has to be finished by the time the
    // click returns.
    EXPECT_FALSE(QFileInfo::exists(ModelStore::sortformerPath()));
    EXPECT_EQ(textOf("speaker-model-text"), "Speaker model not downloaded (~106 MB, once)");
    EXPECT_FALSE(item("settings-speaker-id")->isEnabled());
    EXPECT_FALSE(engine->speakers().speakerIdActive());
}

// The standard model is already installed and the device allows the larger one, so the row offers
// an upgrade in place of a download.
TEST_F(SpeakerSectionView, TheUpgradeIsOfferedWhereTheLargerModelMayRun) {
    const std::string nemotron = Repo::nemotron3Diarization.remotePath();
    // The larger model consists of two files, and both must be on the hub for the upgrade to
    // succeed.
    hub.addFile(nemotron, "main", "monolithic/v2/Nemotron3Diarizer_low.onnx", "nemotron");
    hub.addFile(nemotron, "main", "learnable_sil_emb.bin", "silence");
    // Has to be in place before start, which refreshes the speaker flags from which the view
    // opens.
    putFile(ModelStore::sortformerPath(), "standard");
    // Identification off: the controller does not load the stand-in file, which is no model.
    start(true, false);
    EXPECT_EQ(textOf("speaker-model-text"),
              "The installed model tells 4 people apart. The new one tells 8 apart (~190 MB)");
    EXPECT_TRUE(item("settings-speaker-id")->isEnabled());
    EXPECT_FALSE(item("settings-speaker-id")->property("checked").toBool());
    EXPECT_FALSE(shows("speaker-model-download"));
    EXPECT_EQ(Screen::accessibleName(item("speaker-model-upgrade")), "speaker-model-upgrade");
    grab("speakers-upgrade");

    ASSERT_TRUE(screen->click(QStringLiteral("speaker-model-upgrade")));
    ASSERT_TRUE(waitUntil([this] { return !section()->downloadTask().running(); }));
    EXPECT_TRUE(ModelStore::nemotronInstalled());
    EXPECT_EQ(textOf("speaker-model-text"), "Speaker model installed");
    EXPECT_FALSE(shows("speaker-model-upgrade"));
    // Unlike a first download, an upgrade must not switch identification on, since someone with a
    // model installed has already made that choice.
    EXPECT_FALSE(settings->boolean("speakerId", true)) << "the upgrade leaves the choice alone";

    // Removal takes both models.
    ASSERT_TRUE(screen->click(QStringLiteral("speaker-model-remove")));
    EXPECT_FALSE(ModelStore::nemotronInstalled());
    EXPECT_FALSE(QFileInfo::exists(ModelStore::sortformerPath()));
    // With both models gone the row offers a download again, now at the larger model's size
    // because this device may run it.
    EXPECT_EQ(textOf("speaker-model-text"), "Speaker model not downloaded (~190 MB, once)");
}

TEST_F(SpeakerSectionView, CancelStopsTheDownloadAndTurnsNothingOn) {
    pelnor::test::ReplyGate gate;
    holdBack(Repo::sortformer.remotePath(), kSortformerFile, gate);
    start(false);
    // Turned off first, so that a cancelled download that switched identification on would be
    // noticed.
    settings->setValue("speakerId", false);
    EXPECT_FALSE(shows("speaker-model-cancel"));
    ASSERT_TRUE(screen->click(QStringLiteral("speaker-model-download")));
    cancelWhileWriting(ModelStore::sortformerPath() + ".partial", gate);
    EXPECT_FALSE(QFileInfo::exists(ModelStore::sortformerPath()));
    EXPECT_FALSE(settings->boolean("speakerId", true));
    // The row is back in its first state, and the button is enabled so that the download can be
    // started again.
    EXPECT_TRUE(shows("speaker-model-download"));
    EXPECT_TRUE(item("speaker-model-download")->isEnabled());
    EXPECT_EQ(textOf("speaker-model-text"), "Speaker model not downloaded (~106 MB, once)");
}

TEST_F(SpeakerSectionView, CancelStopsTheUpgradeAndKeepsTheInstalledModel) {
    pelnor::test::ReplyGate gate;
    const std::string nemotron = Repo::nemotron3Diarization.remotePath();
    // Only the large file is held back; the small one is served normally, so cancelling has to
    // work while one of two files is incomplete.
    holdBack(nemotron, "monolithic/v2/Nemotron3Diarizer_low.onnx", gate);
    hub.addFile(nemotron, "main", "learnable_sil_emb.bin", "silence");
    putFile(ModelStore::sortformerPath(), "standard");
    start(true, false);
    ASSERT_TRUE(screen->click(QStringLiteral("speaker-model-upgrade")));
    // Inside the model's folder the file keeps the path it has in the repository, with .partial
    // added while it is being written.
    cancelWhileWriting(ModelStore::nemotronFolder() +
                           QStringLiteral("/monolithic/v2/Nemotron3Diarizer_low.onnx.partial"),
                       gate);
    EXPECT_FALSE(ModelStore::nemotronInstalled());
    // The standard model must outlive a cancelled upgrade, so that identification still has a
    // model to use.
    EXPECT_TRUE(QFileInfo::exists(ModelStore::sortformerPath()));
    EXPECT_TRUE(shows("speaker-model-upgrade"));
    EXPECT_TRUE(item("speaker-model-upgrade")->isEnabled());
}

// No file is added to the hub, so the request itself fails.
TEST_F(SpeakerSectionView, AFailedDownloadLeavesTheChoiceAndTheRowAsTheyWere) {
    // The hub knows no such repository.
    start(false);
    settings->setValue("speakerId", false);
    ASSERT_TRUE(screen->click(QStringLiteral("speaker-model-download")));
    ASSERT_TRUE(waitUntil([this] { return !section()->downloadTask().running(); }));
    // An error is recorded here, whereas a cancelled download leaves none. That is how the two
    // endings can be told apart.
    EXPECT_TRUE(models->lastError());
    EXPECT_FALSE(settings->boolean("speakerId", true));
    EXPECT_TRUE(shows("speaker-model-download"));
    EXPECT_TRUE(item("speaker-model-download")->isEnabled());
    // A failed download must not leave a file at the final path, where it would pass for an
    // installed model.
    EXPECT_FALSE(QFileInfo::exists(ModelStore::sortformerPath()));
}

} // namespace
} // namespace corvela
