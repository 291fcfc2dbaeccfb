/*
 * Runs the store's model downloads against a loopback hub and checks which files reach the models
 * folder, how progress and errors end, and what is logged. The fixture points the hub address at
 * the fake hub through the environment and installs a clock whose short waits end at once. Each
 * test then replaces replies or places files, waits for the download coroutine, and compares
 * store, disk, log and recorded requests. Rows of a table share one hub and one log, so a row
 * first empties the models folder and, where it counts requests or rules out a log line, starts
 * from a fresh mark.
 */
#include "FakeHub.h"
#include "ModelStoreFixture.h"
#include "ReplyGate.h"
#include "ScopedEnv.h"
#include "WaitUntil.h"

#include "hub/http/ModelHub.h"
#include "hub/models/Repo.h"
#include "platform/network/FakeNetworkPath.h"

#include <QCoro/QCoroTask>

namespace corvela::test {

namespace {

namespace fs = std::filesystem;
using pelnor::speech::Repo;
using pelnor::speech::test::FakeHub;
using Device = ModelStore::Device;

// The two flags are independent. In the download table kOverridden fetches the same files as
// kMeetsLine, so preciseAllowed outweighs the hardware line there; a default Device{} fetches the
// standard Sortformer.
const Device kMeetsLine{.preciseAllowed = true, .belowHardwareLine = false};
const Device kBelowLine{.preciseAllowed = false, .belowHardwareLine = true};
const Device kOverridden{.preciseAllowed = true, .belowHardwareLine = true};

// Only satisfied is set. The rows below that also set expensive or constrained must not download.
const NetworkPathStatus kUnmetered{.satisfied = true};

// The hub's clock for these tests: back-offs end at once, while a stall window (120 s) never
// does, so that a slow machine never sees a stall.
class BackoffClock final : public pelnor::Clock {
public:
    // Wall time stands still, even across a sleep.
    std::chrono::system_clock::time_point wall() const override {
        return std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    }
    pelnor::Future<void> sleep(std::chrono::nanoseconds delay) override {
        // The limit lies between the two kinds of wait: a delay of 2 s is over at once, while one
        // of 60 s or the 120 s stall window stays pending.
        if (delay < std::chrono::seconds(60)) {
            return pelnor::Future<void>::ready_with({});
        }
        // The promise is a temporary that nobody keeps, so nothing is left that could fulfil this
        // future.
        return pelnor::Promise<void>().future();
    }
};

// The three repositories on a loopback hub, each with files the store must leave out.
class HubDownloads : public ModelStoreTest {
protected:
    // The hub variables are cleared before the address is set, so settings of the machine running
    // the tests don't mix in. Each file has its own short content, and the ones to leave out sit
    // beside the wanted ones: another variant in the same folder, the same name under fp16, the
    // silence file again under extras.
    HubDownloads() {
        env.clearHubVariables().set("REGISTRY_URL", hub.url());
        pelnor::speech::ModelHub::setClock(clock);
        const std::string sortformer = Repo::sortformer.remotePath();
        hub.addFile(sortformer, "main", "v3/palettized/Sortformer_v2.1.onnx", "standard");
        hub.addFile(sortformer, "main", "v3/palettized/SortformerEfficient_v2.1.onnx", "efficient");
        hub.addFile(sortformer, "main", "v3/palettized/SortformerNvidiaLow_v2.1.onnx", "other");
        hub.addFile(sortformer, "main", "v3/fp16/Sortformer_v2.1.onnx", "fp16");
        const std::string nemotron = Repo::nemotron3Diarization.remotePath();
        hub.addFile(nemotron, "main", "monolithic/v2/Nemotron3Diarizer_low.onnx", "nemotron");
        hub.addFile(nemotron, "main", "monolithic/v2/Nemotron3Diarizer_fast.onnx", "fast");
        hub.addFile(nemotron, "main", "learnable_sil_emb.bin", "silence");
        hub.addFile(nemotron, "main", "README.md", "readme");
        hub.addFile(nemotron, "main", "extras/learnable_sil_emb.bin", "elsewhere");
        const std::string diarizer = Repo::diarizer.remotePath();
        // This repository is served at its own pinned revision, not at main, so a download that
        // asked for main would not find these files.
        hub.addFile(diarizer, Repo::diarizer.revision(), "wespeaker_v2.onnx", "voice");
        hub.addFile(diarizer, Repo::diarizer.revision(), "pyannote_segmentation.onnx", "seg");
    }
    // The clock is set on the class, not on one hub object, so it would otherwise stay in force
    // for later tests in the same process.
    ~HubDownloads() override { pelnor::speech::ModelHub::setClock(nullptr); }

    // Makes every listing of a repository fail.
    void breakListings(const Repo& repo, const std::string& revision, const std::string& path) {
        // The path is joined straight onto the revision, so it must be empty for the root or begin
        // with a slash: main and /v3/palettized give tree/main/v3/palettized.
        hub.override("/api/models/" + repo.remotePath() + "/tree/" + revision + path,
                     [](const FakeHub::Request&) {
                         return FakeHub::Reply{.status = 404,
                                               .body = R"({"error":"Repository not found"})"};
                     });
    }

    // Counts requests for file contents, told by /resolve/ in their address. Listings go to /tree/
    // and are not counted.
    std::size_t fileRequests() const {
        std::size_t count = 0;
        for (const auto& request : hub.requests()) {
            count += request.path.find("/resolve/") != std::string::npos ? 1 : 0;
        }
        return count;
    }

    // Members are destroyed in reverse order, so the hub goes first and the environment that names
    // its address goes last.
    pelnor::speech::test::ScopedEnv env;
    std::shared_ptr<pelnor::Clock> clock = std::make_shared<BackoffClock>();
    FakeHub hub;
};

// Each row downloads into an empty folder and checks the whole outcome: wanted files present, the
// other known ones absent, state back to idle, and the start line logged.
TEST_F(HubDownloads, TheSpeakerModelFollowsTheDevice) {
    struct Row {
        const char* name;
        Device device;
        std::vector<std::string> fetched;
        const char* startLine;
    };
    const char* nemotronLine =
        "[models] downloading the speaker diarization model (Nemotron-3, ~190 MB)";
    const char* sortformerLine =
        "[models] downloading the speaker diarization model (Sortformer, ~106 MB)";
    const Row rows[] = {
        {"meets the line", kMeetsLine, {kNemotronModel, kNemotronSilence}, nemotronLine},
        {"below the line, overridden",
         kOverridden,
         {kNemotronModel, kNemotronSilence},
         nemotronLine},
        {"below the line", kBelowLine, {kEfficient}, sortformerLine},
        {"neither", Device{}, {kStandard}, sortformerLine},
    };
    // The union of what the rows fetch. Checking all of it in each row also catches a model meant
    // for another device.
    const std::vector<std::string> everything{kNemotronModel, kNemotronSilence, kStandard,
                                              kEfficient};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Files of the previous row would be taken for this row's: the Nemotron-3 files left by
        // the second row would fail the third, which wants the efficient model alone.
        fs::remove_all(models());
        ModelStore store(row.device);
        // Keeps each announced progress value in order; an empty one means that no download is
        // running.
        std::vector<std::optional<double>> seen;
        QObject::connect(&store, &ModelStore::progressChanged, &store,
                         [&] { seen.push_back(store.progress()); });

        QCoro::waitFor(store.downloadSpeakerModel());
        for (const auto& file : everything) {
            const bool wanted = std::ranges::find(row.fetched, file) != row.fetched.end();
            EXPECT_EQ(exists(file), wanted) << file;
        }
        EXPECT_FALSE(exists("nemotron3/README.md"));
        EXPECT_FALSE(exists("nemotron3/monolithic/v2/Nemotron3Diarizer_fast.onnx"));
        EXPECT_FALSE(exists("nemotron3/extras"));
        EXPECT_FALSE(exists("sortformer/v3/fp16"));
        EXPECT_FALSE(exists("sortformer/v3/palettized/SortformerNvidiaLow_v2.1.onnx"));
        EXPECT_TRUE(store.speakerInstalled());
        EXPECT_EQ(store.lastError(), std::nullopt);
        EXPECT_EQ(store.downloading(), std::nullopt);
        // Three values are needed for the checks that follow: 0.0 first, 1.0 next to last, then
        // empty. The assertion also keeps the index size - 2 in range.
        ASSERT_GE(seen.size(), 3u);
        EXPECT_EQ(seen.front(), 0.0);
        EXPECT_EQ(seen[seen.size() - 2], 1.0);
        EXPECT_EQ(seen.back(), std::nullopt);
        EXPECT_TRUE(loggedText().contains(row.startLine));
    }
}

TEST_F(HubDownloads, AFailedSpeakerDownloadIsReported) {
    // Device{} takes the standard Sortformer, whose files lie in v3/palettized, so this is the
    // listing the download runs into.
    breakListings(Repo::sortformer, "main", "/v3/palettized");
    put(kStandard, ""); // an empty leftover counts for nothing
    ModelStore store(Device{});
    QCoro::waitFor(store.downloadSpeakerModel());
    // Stops the test here if there is no error, since the lines below dereference it.
    ASSERT_TRUE(store.lastError());
    EXPECT_FALSE(store.lastError()->isEmpty());
    EXPECT_FALSE(store.speakerInstalled());
    EXPECT_EQ(store.downloading(), std::nullopt);
    EXPECT_EQ(store.progress(), std::nullopt);
    EXPECT_TRUE(
        loggedText().contains("[models] speaker model download failed: " + *store.lastError()));
}

TEST_F(HubDownloads, TheVoiceModelIsFetchedAloneAndTheAnswerRenewed) {
    ModelStore store(kMeetsLine);
    EXPECT_FALSE(store.voiceInstalled()); // the answer is now kept as "absent"
    QCoro::waitFor(store.downloadVoiceModel());
    EXPECT_TRUE(exists(kVoice));
    // This file is in the same repository at the same revision, so the store has to pick by name
    // and not take the whole listing.
    EXPECT_FALSE(exists("voice/pyannote_segmentation.onnx"));
    EXPECT_TRUE(store.voiceInstalled());
    EXPECT_TRUE(ModelStore::voiceModelInstalled());
    EXPECT_EQ(store.lastError(), std::nullopt);
    EXPECT_TRUE(loggedText().contains("[models] downloading the voiceprint model (~28 MB)"));
}

TEST_F(HubDownloads, AFailedVoiceDownloadIsReported) {
    // The voice model lies at the root of its repository, hence the empty path.
    breakListings(Repo::diarizer, Repo::diarizer.revision(), "");
    ModelStore store(kMeetsLine);
    QCoro::waitFor(store.downloadVoiceModel());
    ASSERT_TRUE(store.lastError());
    EXPECT_FALSE(store.voiceInstalled());
    EXPECT_TRUE(
        loggedText().contains("[models] voiceprint model download failed: " + *store.lastError()));
}

// Each row downloads the same file twice: first cancelled with half of it sent, then to the end.
// The second run shows that the first left nothing behind that a download would resume from.
TEST_F(HubDownloads, ACancelledDownloadEndsWithoutAnErrorAndLeavesNoUnfinishedFile) {
    struct Row {
        const char* key;
        Repo repo;
        std::string revision;
        std::string path;  // in the repository
        std::string local; // in the models folder
        // A member pointer lets one loop body start either download.
        QCoro::Task<> (ModelStore::*download)();
    };
    const Row rows[] = {
        {"speaker", Repo::sortformer, "main", "v3/palettized/Sortformer_v2.1.onnx", kStandard,
         &ModelStore::downloadSpeakerModel},
        {"voice", Repo::diarizer, Repo::diarizer.revision(), "wespeaker_v2.onnx", kVoice,
         &ModelStore::downloadVoiceModel},
    };
    constexpr std::size_t kMiB = 1 << 20;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        fs::remove_all(models());
        hub.clearRequests();
        std::string content(3 * kMiB, '\0');
        for (std::size_t i = 0; i < content.size(); ++i) {
            // The pattern repeats every 251 bytes (0, 7, 14 and so on; byte 36 is 252 % 251 = 1).
            // The 1.5 MiB half is no multiple of 251, so a half written at the other's place would
            // not compare equal.
            content[i] = static_cast<char>(i * 7 % 251);
        }
        hub.addFile(row.repo.remotePath(), row.revision, row.path, content);
        // The file comes slowly: its first half, then nothing until the test lets the rest go.
        const std::string address =
            "/" + row.repo.remotePath() + "/resolve/" + row.revision + "/" + row.path;
        pelnor::test::ReplyGate gate;
        hub.override(address, [this, side = gate.side()](const FakeHub::Request& request) {
            FakeHub::Reply reply = hub.serveFile(request);
            // For 3 MiB both chunks are 1.5 MiB, and together they are the unchanged body.
            const std::size_t half = reply.body.size() / 2;
            reply.chunks = {reply.body.substr(0, half), reply.body.substr(half)};
            // Chunk 0 goes out without touching the gate; chunk 1 waits in block(), which holds
            // the download in the middle of its file.
            reply.beforeChunk = [side](std::size_t index) { return index == 0 || side.block(); };
            return reply;
        });
        ModelStore store(Device{});
        const fs::path partial = models() / (row.local + ".partial");
        // The log runs on across rows, so only what is added after this point is searched.
        // Otherwise the checks would also see lines of earlier downloads.
        const QString logBefore = loggedText();

        // A fatal assertion inside a helper only leaves the helper, so this wrapper is what stops
        // the test. The download is already under way when the helper is called, as a QCoro task
        // runs at once up to its first suspension.
        ASSERT_NO_FATAL_FAILURE(cancelWhileWriting(store, (store.*row.download)(), partial, gate,
                                                   QString::fromLatin1(row.key)));
        EXPECT_FALSE(fs::exists(partial));
        EXPECT_FALSE(fs::exists(models() / (row.local + ".partial.etag")));
        EXPECT_FALSE(exists(row.local));
        EXPECT_FALSE(store.speakerInstalled());
        EXPECT_FALSE(store.voiceInstalled());
        const QString logged = loggedText().mid(logBefore.size());
        EXPECT_TRUE(logged.contains(QStringLiteral("[models] download cancelled: ") + row.key));
        EXPECT_FALSE(logged.contains(QStringLiteral("download failed")));

        // The next download starts afresh, not from a piece of the last one.
        hub.override(address,
                     [this](const FakeHub::Request& request) { return hub.serveFile(request); });
        // Forgets the cancelled request, so that the count below covers the second download alone.
        hub.clearRequests();
        QCoro::waitFor((store.*row.download)());
        EXPECT_EQ(store.lastError(), std::nullopt);
        EXPECT_EQ(pelnor::test::readFile(models() / row.local), content);
        const auto fetched = hub.requestsTo(address);
        ASSERT_EQ(fetched.size(), 1u);
        // No range header means that the file was asked for from its first byte.
        EXPECT_EQ(fetched.front().header("range"), "");
    }
}

// The efficient model is fetched only if the device is below the line, the standard model is
// there, the efficient one is not, and the network is unmetered. The answer is true only in the
// row that downloads.
TEST_F(HubDownloads, TheEfficientModelArrivesOnItsOwnOnlyWhenItShould) {
    struct Row {
        const char* name;
        Device device;
        bool standard, efficient;
        NetworkPathStatus path;
        bool asksNetwork, downloads, answer;
    };
    // The first three rows are settled by device and disk and must not even start watching the
    // network. The next three ask the network and stop at its answer; just the last one downloads.
    const Row rows[] = {
        {"meets the line", kMeetsLine, true, false, kUnmetered, false, false, false},
        {"no standard model", kBelowLine, false, false, kUnmetered, false, false, false},
        {"already there", kBelowLine, true, true, kUnmetered, false, false, false},
        {"offline", kBelowLine, true, false, {}, true, false, false},
        {"expensive",
         kBelowLine,
         true,
         false,
         {.satisfied = true, .expensive = true},
         true,
         false,
         false},
        {"constrained",
         kBelowLine,
         true,
         false,
         {.satisfied = true, .constrained = true},
         true,
         false,
         false},
        {"unmetered", kBelowLine, true, false, kUnmetered, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(models());
        hub.clearRequests();
        if (row.standard) {
            put(kStandard, "standard");
        }
        if (row.efficient) {
            put(kEfficient, "efficient");
        }
        const QString logBefore = loggedText();
        // A new path object for each row, so starts counts from zero.
        auto path = std::make_shared<FakeNetworkPath>(row.path);
        EXPECT_EQ(QCoro::waitFor(ModelStore::ensureEfficientSpeakerModel(row.device, path)),
                  row.answer);
        EXPECT_EQ(path->starts, row.asksNetwork ? 1 : 0);
        EXPECT_EQ(fileRequests(), row.downloads ? 1u : 0u);
        // The standard model must survive untouched. In the row without one, reading the absent
        // file gives an empty string.
        EXPECT_EQ(pelnor::test::readFile(models() / kStandard), row.standard ? "standard" : "");
        const QString logged = loggedText().mid(logBefore.size());
        EXPECT_EQ(logged.contains("[models] this device needs the speaker model in two-second "
                                  "steps; downloading it"),
                  row.downloads);
    }
}

TEST_F(HubDownloads, AFailedEfficientDownloadIsLoggedAndAnswersFalse) {
    breakListings(Repo::sortformer, "main", "/v3/palettized");
    // Without the standard model the answer would be false before any listing, and the failure
    // line would never be logged.
    put(kStandard, "standard");
    auto path = std::make_shared<FakeNetworkPath>(kUnmetered);
    EXPECT_FALSE(QCoro::waitFor(ModelStore::ensureEfficientSpeakerModel(kBelowLine, path)));
    EXPECT_TRUE(
        loggedText().contains("[models] speaker model in two-second steps not downloaded: "));
}

TEST_F(HubDownloads, TheNetworkAnswerIsTheFirstUpdateOnly) {
    auto path = std::make_shared<FakeNetworkPath>(kUnmetered);
    EXPECT_TRUE(QCoro::waitFor(ModelStore::onUnmeteredNetwork(path)));
    // The first update settles the answer and ends the watch. The late one below must neither
    // disturb the finished answer nor cancel a second time.
    EXPECT_TRUE(path->cancelled());
    // An update that was on its way before the cancel took effect changes nothing.
    path->deliver({.satisfied = false});
    EXPECT_EQ(path->cancels, 1);
}

} // namespace

} // namespace corvela::test
