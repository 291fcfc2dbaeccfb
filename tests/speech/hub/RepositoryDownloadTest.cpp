/*
 * Downloads from a fake hub into a temporary folder and checks three things: the files on disk,
 * the requests the hub saw and the progress reported. A download first asks the /api/models/ tree
 * for a listing, then fetches the files that are not yet present from their /resolve/ addresses.
 * Unfinished content sits in a .partial file with its ETag beside it and is moved into place once
 * complete. A folder pinned to a commit also carries a marker file with that commit, and its
 * contents are checked when the marker is missing. The fixture directs the hub address, token and
 * clock to its own objects.
 */
#include "hub/download/RepositoryDownload.h"
#include "hub/download/DownloadError.h"
#include "hub/download/ModelCache.h"
#include "hub/http/ModelHub.h"
#include "hub/http/ModelRegistry.h"
#include "hub/http/RetryPolicy.h"

#include "CapturedLog.h"
#include "FakeHub.h"
#include "InstantClock.h"
#include "ReplyGate.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace pelnor::speech {
namespace {

namespace fs = std::filesystem;
using pelnor::test::TempDir;
using test::FakeHub;

class RepositoryDownload : public testing::Test {
protected:
    // The members are built before this body runs, so the hub already has its address. The token
    // set here is the one expected in the authorization header.
    RepositoryDownload() {
        env.clearHubVariables().set("REGISTRY_URL", hub.url()).set("HF_TOKEN", "secret");
        ModelHub::setClock(clock);
        config.stallWindow = 0;
    }
    // The clock is registered for the whole process and has to be taken out before the next test.
    ~RepositoryDownload() override { ModelHub::setClock(nullptr); }

    // This row follows "main" and gets no marker file; the pinned row below is tied to a commit
    // and does. Tests choose between them for that difference.
    const std::string repo = Repo::sortformer.remotePath();
    const std::string pinned = Repo::diarizer.remotePath();
    const std::string commit = Repo::diarizer.revision();

    void download(Repo row, const std::string& subdirectory, const SkipTest& skip = {}) {
        DownloadUtils::downloadRepo(
            row, subdirectory, dir.path(), config,
            [this](const DownloadProgress& p) {
                // Files are fetched concurrently, so reports may arrive on several threads.
                std::lock_guard lock(mutex);
                reports.push_back(p);
            },
            skip);
    }

    // Returns a copy, so that a test can walk through the reports without holding the lock.
    std::vector<DownloadProgress> progress() {
        std::lock_guard lock(mutex);
        return reports;
    }

    std::string resolvePath(const std::string& repository, const std::string& revision,
                            const std::string& path) {
        return "/" + repository + "/resolve/" + revision + "/" + path;
    }

    test::ScopedEnv env;
    std::shared_ptr<test::InstantClock> clock = std::make_shared<test::InstantClock>();
    FakeHub hub;
    TempDir dir;
    DownloadConfig config;
    std::mutex mutex;
    std::vector<DownloadProgress> reports;
};

TEST_F(RepositoryDownload, FetchesAFolderIntoPlaceWithProgress) {
    test::CapturedLog log;
    hub.addFile(repo, "main", "v3/p/Model.onnx", std::string(3000, 'm'));
    hub.addFile(repo, "main", "v3/p/config.json", FakeHub::File{.content = "{}", .lfs = false});
    hub.addFile(repo, "main", "v3/p/empty.bin", "");
    hub.addFile(repo, "main", "v3/other/x.onnx", "not wanted");
    download(Repo::sortformer, "v3/p");
    EXPECT_EQ(pelnor::test::readFile(dir / "v3/p/Model.onnx"), std::string(3000, 'm'));
    EXPECT_EQ(pelnor::test::readFile(dir / "v3/p/config.json"), "{}");
    EXPECT_TRUE(fs::exists(dir / "v3/p/empty.bin"));
    EXPECT_FALSE(fs::exists(dir / "v3/other"));
    EXPECT_FALSE(fs::exists(dir / "v3/p/.sonvera-revision"));
    // A file listed with size 0 is created locally, without a request for its content.
    EXPECT_TRUE(hub.requestsTo(resolvePath(repo, "main", "v3/p/empty.bin")).empty());
    EXPECT_EQ(
        hub.requestsTo(resolvePath(repo, "main", "v3/p/Model.onnx")).at(0).header("authorization"),
        "Bearer secret");

    auto reports = progress();
    // The size is asserted first because the next lines index into the vector.
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports[0], (DownloadProgress{0.0, DownloadPhase::listing()}));
    EXPECT_EQ(reports[1], (DownloadProgress{0.0, DownloadPhase::downloading(0, 3)}));
    EXPECT_EQ(reports.back(), (DownloadProgress{1.0, DownloadPhase::downloading(3, 3)}));
    // The first two reports are fixed above; from there on the fraction may stand still but must
    // not fall.
    for (std::size_t i = 2; i < reports.size(); ++i) {
        EXPECT_GE(reports[i].fractionCompleted, reports[i - 1].fractionCompleted);
    }
    EXPECT_TRUE(log.has(AppLoggerLevel::info, "Found 3 files in v3/p"));
    EXPECT_TRUE(log.has(AppLoggerLevel::info, "Downloaded 3/3 v3/p files"));
    EXPECT_TRUE(log.has(AppLoggerLevel::info, "Downloaded v3/p from sortformer"));

    // With the folder complete, a second download asks for listings only; any /resolve/ request
    // would fail the loop.
    hub.clearRequests();
    download(Repo::sortformer, "v3/p");
    for (const auto& request : hub.requests()) {
        EXPECT_TRUE(request.path.starts_with("/api/models/")) << request.path;
    }
}

TEST_F(RepositoryDownload, AnEmptyListingCompletesAtOnce) {
    test::CapturedLog log;
    hub.addFile(repo, "main", "elsewhere/a.bin", "a");
    // The scripted listing hides the file just added, so there is nothing to fetch. Progress then
    // goes straight from listing to 1.0 with 0 of 0 files.
    hub.script("/api/models/" + repo + "/tree/main", {{.body = "[]"}});
    download(Repo::sortformer, "");
    auto reports = progress();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], (DownloadProgress{1.0, DownloadPhase::downloading(0, 0)}));
    // The folder name is empty here, which leaves the trailing space in this text and the double
    // space in the next.
    EXPECT_TRUE(log.has(AppLoggerLevel::info, "Found 0 files in "));
    EXPECT_TRUE(log.has(AppLoggerLevel::info, "Downloaded  from sortformer"));
}

TEST_F(RepositoryDownload, TheRootWithASkipFilterFetchesOneFile) {
    hub.addFile(repo, "main", "learnable_sil_emb.bin", "emb");
    hub.addFile(repo, "main", "monolithic/v2/M.onnx", "model");
    // The filter returns true for everything but one name. It also applies to directories, so
    // "monolithic" is skipped before its listing is requested.
    download(Repo::sortformer, "",
             [](const std::string& p) { return p != "learnable_sil_emb.bin"; });
    EXPECT_EQ(pelnor::test::readFile(dir / "learnable_sil_emb.bin"), "emb");
    EXPECT_FALSE(fs::exists(dir / "monolithic"));
    EXPECT_TRUE(hub.requestsTo("/api/models/" + repo + "/tree/main/monolithic").empty());
}

TEST_F(RepositoryDownload, APresentFileIsTrustedWithoutARequest) {
    hub.addFile(repo, "main", "d/a.bin", "fresh content");
    // Content and length both differ from the hub's file, yet it stays: in a folder without a
    // pinned commit, presence alone decides.
    dir.write("d/a.bin", "old");
    download(Repo::sortformer, "d");
    EXPECT_EQ(pelnor::test::readFile(dir / "d/a.bin"), "old");
    EXPECT_TRUE(hub.requestsTo(resolvePath(repo, "main", "d/a.bin")).empty());
}

TEST_F(RepositoryDownload, ConcurrencyStaysWithinTheLimit) {
    std::atomic<int> running{0}, peak{0};
    for (int i = 0; i < 8; ++i) {
        std::string path = "d/f" + std::to_string(i) + ".bin";
        hub.addFile(repo, "main", path, std::string(100, static_cast<char>('a' + i)));
        // A request counts as running from its arrival until just before its body is sent.
        hub.override(resolvePath(repo, "main", path), [&, this](const FakeHub::Request& r) {
            int now = ++running;
            int seen = peak.load();
            // Raises the peak without losing a higher value from another thread: a failed exchange
            // reloads "seen", and the loop ends once the peak is at least "now".
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            auto reply = hub.serveFile(r);
            // Sending the body as one chunk makes the hook below run. The count must drop before
            // the body goes out; otherwise the client could finish and start its next file while
            // this one still counted, and the peak could pass the limit.
            reply.chunks = {reply.body};
            reply.beforeChunk = [&](std::size_t) {
                --running;
                return true;
            };
            return reply;
        });
    }
    config.maxConcurrentFiles = 3;
    download(Repo::sortformer, "d");
    EXPECT_LE(peak.load(), 3);
    // A limit of 0 still lets one file run at a time instead of stopping the download.
    config.maxConcurrentFiles = 0;
    // Files left from the first round would be taken as present, no request would arrive and the
    // peak would stay 0.
    fs::remove_all(dir / "d");
    peak = 0;
    download(Repo::sortformer, "d");
    EXPECT_EQ(peak.load(), 1);
    EXPECT_EQ(pelnor::test::readFile(dir / "d/f7.bin"), std::string(100, 'h'));
}

TEST_F(RepositoryDownload, RetriesTransientFailuresAndResumes) {
    const std::string content(8000, 'q');
    hub.addFile(repo, "main", "d/m.onnx", content);
    auto etag = hub.file(repo, "main", "d/m.onnx")->etag;
    const std::string path = resolvePath(repo, "main", "d/m.onnx");
    // The first reply breaks off after 3000 of 8000 bytes, because the hook returns false for the
    // second chunk. The second reply is a 503, and after the script ends the hub serves the real
    // file.
    hub.script(path, {{.contentType = "application/octet-stream",
                       .headers = {{"ETag", etag}},
                       .chunks = {content.substr(0, 3000), content.substr(3000)},
                       .beforeChunk = [](std::size_t i) { return i == 0; }},
                      {.status = 503, .headers = {{"Retry-After", "7"}}}});
    download(Repo::sortformer, "d");
    EXPECT_EQ(pelnor::test::readFile(dir / "d/m.onnx"), content);
    EXPECT_FALSE(fs::exists(dir / "d/m.onnx.partial"));
    EXPECT_FALSE(fs::exists(dir / "d/m.onnx.partial.etag"));
    auto requests = hub.requestsTo(path);
    ASSERT_EQ(requests.size(), 3u);
    // The 3000 bytes survive the 503 as well, so the third request asks only for the rest.
    EXPECT_EQ(requests[2].header("range"), "bytes=3000-");
    // The first wait is the policy's own, the second is taken from the Retry-After header.
    EXPECT_EQ(clock->delays(), (std::vector<double>{1.0, 7.0}));
}

TEST_F(RepositoryDownload, AFileWhoseContentDoesNotMatchItsDigestIsNeverPlaced) {
    hub.addFile(repo, "main", "d/m.onnx", "the listed content");
    const std::string path = resolvePath(repo, "main", "d/m.onnx");
    // Both texts are 18 bytes long, so a comparison of sizes would let this one pass and only the
    // digest reveals it.
    hub.override(path, [](const FakeHub::Request&) {
        return FakeHub::Reply{.body = "same length, wrong",
                              .contentType = "application/octet-stream"};
    });
    try {
        download(Repo::sortformer, "d");
        FAIL();
    } catch (const DownloadError& e) {
        EXPECT_EQ(e.kind(), DownloadError::Kind::invalidArtifact);
        EXPECT_EQ(e.reason(), "content digest mismatch");
    }
    // A mismatch is retried: one first attempt and three more, after which the error reaches the
    // caller.
    EXPECT_EQ(hub.requestsTo(path).size(), 4u);
    EXPECT_FALSE(fs::exists(dir / "d/m.onnx"));
    // The partial file has to go too, or a later download would continue from wrong content.
    EXPECT_FALSE(fs::exists(dir / "d/m.onnx.partial"));
}

TEST_F(RepositoryDownload, TheFirstFailureEndsTheDownloadAndFinishedFilesStay) {
    hub.addFile(repo, "main", "d/a.bin", "a");
    hub.addFile(repo, "main", "d/b.bin", "b");
    hub.addFile(repo, "main", "d/c.bin", "c");
    hub.override(resolvePath(repo, "main", "d/b.bin"), [](const FakeHub::Request&) {
        return FakeHub::Reply{.status = 404, .body = "gone", .contentType = "text/plain"};
    });
    // One file at a time fixes the order: a.bin is done before b.bin fails, and c.bin has not
    // started. With more at once, c.bin might already be in place.
    config.maxConcurrentFiles = 1;
    try {
        download(Repo::sortformer, "d");
        FAIL();
    } catch (const DownloadError& e) {
        EXPECT_EQ(e.kind(), DownloadError::Kind::downloadFailed);
        EXPECT_EQ(e.path(), "d/b.bin");
    }
    EXPECT_TRUE(fs::exists(dir / "d/a.bin"));
    EXPECT_FALSE(fs::exists(dir / "d/c.bin"));
}

TEST_F(RepositoryDownload, ListedPathsNeverLeaveTheFolder) {
    // Of the three listed entries, one climbs out of the folder and one is absolute. Both are
    // dropped and the valid one is still fetched.
    hub.script("/api/models/" + repo + "/tree/main/d",
               {{.body = R"([{"type":"file","path":"d/../../evil.bin","size":4},
                             {"type":"file","path":"/etc/evil","size":4},
                             {"type":"file","path":"d/ok.bin","size":2}])"}});
    hub.addFile(repo, "main", "d/ok.bin", "ok");
    download(Repo::sortformer, "d");
    EXPECT_EQ(pelnor::test::readFile(dir / "d/ok.bin"), "ok");
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "evil.bin"));
    // One listing and one file: the refused paths are not even requested.
    EXPECT_EQ(hub.requests().size(), 2u);
}

TEST_F(RepositoryDownload, OfflineThrowsBeforeAnything) {
    ModelHub::setOfflineMode(true);
    try {
        download(Repo::sortformer, "v3/p");
        FAIL();
    } catch (const DownloadError& e) {
        // The operation text joins the row's folder name and the subdirectory.
        EXPECT_EQ(e.operation(), "download(sortformer/v3/p)");
    }
    // Offline mode applies to the whole process and would block the downloads of later tests.
    ModelHub::setOfflineMode(false);
    EXPECT_TRUE(progress().empty());
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(RepositoryDownload, APinnedFolderIsMarkedAndAnUnmarkedOneAdopted) {
    const std::string model = "wespeaker_v2.onnx";
    hub.addFile(pinned, commit, model, "weights");
    hub.addFile(pinned, commit, "vocab.json", FakeHub::File{.content = "{}", .lfs = false});
    // The folder has files but no marker, so each is checked against the listing: the matching
    // model stays without a request, the differing vocab.json is fetched again and leftover.bin,
    // which is not listed, is removed.
    dir.write("wespeaker_v2.onnx", "weights");
    dir.write("vocab.json", "{\"corrupt\":1}");
    dir.write("leftover.bin", "x");
    DownloadUtils::downloadRepo(Repo::diarizer, "", dir.path(), config, {}, {});
    EXPECT_EQ(pelnor::test::readFile(dir / ".sonvera-revision"), commit + "\n");
    EXPECT_EQ(pelnor::test::readFile(dir / "vocab.json"), "{}");
    EXPECT_FALSE(fs::exists(dir / "leftover.bin"));
    EXPECT_TRUE(hub.requestsTo(resolvePath(pinned, commit, model)).empty());
    EXPECT_EQ(hub.requestsTo(resolvePath(pinned, commit, "vocab.json")).size(), 1u);

    // A revision override to "main" empties the folder before it is filled again.
    ModelRegistry::setRevisionOverrides({{pinned, "main"}});
    hub.addFile(pinned, "main", model, "new weights");
    DownloadUtils::downloadRepo(Repo::diarizer, "", dir.path(), config, {}, {});
    // The override is process-wide; left in place, it would send later tests of the pinned row to
    // "main".
    ModelRegistry::setRevisionOverrides({});
    // The branch "main" is no pinned commit, so the marker is gone, and vocab.json is not put back
    // because that revision does not list it.
    EXPECT_FALSE(fs::exists(dir / ".sonvera-revision"));
    EXPECT_FALSE(fs::exists(dir / "vocab.json"));
    EXPECT_EQ(pelnor::test::readFile(dir / model), "new weights");
}

TEST_F(RepositoryDownload, AnAdoptedFolderResumesItsUnfinishedDownloads) {
    const std::string content(6000, 'w');
    hub.addFile(pinned, commit, "big.bin", content);
    // The first 4000 of 6000 bytes lie beside the ETag of the same content. Adopting the folder
    // must keep both files, as the single request for the rest shows.
    dir.write("big.bin.partial", content.substr(0, 4000));
    dir.write("big.bin.partial.etag", hub.file(pinned, commit, "big.bin")->etag);
    DownloadUtils::downloadRepo(Repo::diarizer, "", dir.path(), config, {}, {});
    EXPECT_EQ(pelnor::test::readFile(dir / "big.bin"), content);
    const auto requests = hub.requestsTo(resolvePath(pinned, commit, "big.bin"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("range"), "bytes=4000-");
}

TEST_F(RepositoryDownload, AsyncEntryPointReportsErrors) {
    // The failure arrives as a value in the future's result, not as an exception from get(). The
    // hub holds nothing under "missing".
    auto result = ModelHub::download(Repo::sortformer, "missing", dir.path(), config).get();
    ASSERT_FALSE(result.has_value());
    ASSERT_NE(result.error().as<DownloadError>(), nullptr);
    EXPECT_EQ(result.error().as<DownloadError>()->kind(), DownloadError::Kind::invalidResponse);
}

TEST_F(RepositoryDownload, RequiredModelsOfARepositoryRow) {
    test::CapturedLog log;
    hub.addFile(pinned, commit, "pyannote_segmentation.onnx", "seg");
    hub.addFile(pinned, commit, "wespeaker_v2.onnx", "emb");
    hub.addFile(pinned, commit, "nested/plda-parameters.json", "{}");
    hub.addFile(pinned, commit, "unrelated.bin", "u");
    // A plain file occupies the folder's name and has to make way before anything can be stored
    // below it.
    dir.write("speaker-diarization", "a file where the folder belongs");
    // No variant is given, so the row's two default models are wanted, together with the extra
    // name. That name does not match the copy inside "nested", which is why two files are found,
    // not three.
    DownloadUtils::downloadRequiredModels(Repo::diarizer, dir.path(), std::nullopt,
                                          {"plda-parameters.json"}, config, {});
    auto folder = dir / "speaker-diarization";
    EXPECT_EQ(pelnor::test::readFile(folder / "pyannote_segmentation.onnx"), "seg");
    EXPECT_EQ(pelnor::test::readFile(folder / "wespeaker_v2.onnx"), "emb");
    EXPECT_FALSE(fs::exists(folder / "unrelated.bin"));
    EXPECT_EQ(pelnor::test::readFile(folder / ".sonvera-revision"), commit + "\n");
    EXPECT_TRUE(log.has(AppLoggerLevel::info, "Found 2 files to download"));
    EXPECT_TRUE(
        log.has(AppLoggerLevel::info, "Downloaded all required models for speaker-diarization"));
}

TEST_F(RepositoryDownload, CancellingTheCallerStopsEveryFile) {
    pelnor::test::ReplyGate gate;
    for (const char* name : {"d/a.bin", "d/b.bin"}) {
        hub.addFile(repo, "main", name, "content");
        // The server may still answer after the test has ended: it holds the gate's side.
        hub.override(resolvePath(repo, "main", name),
                     [side = gate.side(), this](const FakeHub::Request& r) {
                         auto reply = hub.serveFile(r);
                         // One chunk for the whole body makes the hook hold it back at the gate,
                         // so neither file can complete before the cancellation.
                         reply.chunks = {reply.body};
                         reply.beforeChunk = [side](std::size_t) { return side.block(false); };
                         return reply;
                     });
    }
    auto cancellation = std::make_shared<CancellationToken>();
    auto done = ModelHub::download(Repo::sortformer, "d", dir.path(), config, {}, {}, cancellation);
    // Cancelling earlier could hit the download before any transfer had begun, which would test a
    // different path.
    gate.waitUntilReached();
    cancellation->cancel();
    // The result has to arrive while the gate is still shut, which shows that the token ended the
    // transfers and not an answer from the server. Opening the gate first would lose that proof.
    auto result = done.get();
    gate.open();
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(isCancellationError(result.error().exception())) << result.error().description();
    EXPECT_FALSE(fs::exists(dir / "d/a.bin"));
    EXPECT_FALSE(fs::exists(dir / "d/b.bin"));
}

} // namespace
} // namespace pelnor::speech
