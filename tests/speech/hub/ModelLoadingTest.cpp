/*
 * Runs model loading from cache check to repaired load against a fake hub on this machine. The
 * fixture points the registry address at that hub, swaps in a clock that does not wait, and
 * publishes two files under the diarizer's pinned commit. Tests then fill the cache folder, load
 * through a callable or through ONNX Runtime, and compare the files left on disk, the log and the
 * requests the hub received. Together they fix which failures delete cached files and which leave
 * them alone.
 */
#include "hub/models/ModelLoading.h"
#include "hub/download/DownloadError.h"
#include "hub/download/ModelCache.h"
#include "hub/http/ModelHub.h"
#include "hub/http/UrlError.h"
#include "hub/models/ModelCachePreservingError.h"
#include "hub/models/ModelsFolder.h"

#include "CapturedLog.h"
#include "FakeHub.h"
#include "InstantClock.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestModels.h"

#include <gtest/gtest.h>

namespace pelnor::speech {
namespace {

namespace fs = std::filesystem;
using pelnor::test::TempDir;
using test::FakeHub;

// Carries two roles: a standard exception with a text for the log, and the interface by which
// recovery learns that the cached files are not to blame.
struct DeviceBusy : std::runtime_error, ModelCachePreservingError {
    DeviceBusy() : std::runtime_error("device busy") {}
    bool preservesModelCache() const override { return true; }
};

// The clock is set on ModelHub itself and not on an object, so it would outlast the test; the
// destructor puts it back while the members are still alive. Members are initialised before the
// constructor body runs, so the hub already has its address when the environment is set.
class ModelLoading : public testing::Test {
protected:
    ModelLoading() {
        // The hub variables are cleared first, so that settings of the machine running the tests
        // do not reach the code under test.
        env.clearHubVariables().set("REGISTRY_URL", hub.url());
        ModelHub::setClock(clock);
        config.stallWindow = 0;
        hub.addFile(repo, commit, "pyannote_segmentation.onnx", "segmentation");
        hub.addFile(repo, commit, "wespeaker_v2.onnx", "embedding");
    }
    ~ModelLoading() override { ModelHub::setClock(nullptr); }

    fs::path folder() const { return dir / "speaker-diarization"; }

    // A cached copy that is marked and complete.
    void cacheEverything() {
        // The marker has to name the pinned commit, or the files beside it count as missing.
        dir.write("speaker-diarization/.sonvera-revision", commit + "\n");
        dir.write("speaker-diarization/pyannote_segmentation.onnx", "segmentation");
        dir.write("speaker-diarization/wespeaker_v2.onnx", "embedding");
    }

    // Only one of the two published files is required, so results that name missing models list
    // just this one.
    const std::set<std::string> required{"wespeaker_v2.onnx"};
    const std::string repo = Repo::diarizer.remotePath();
    const std::string commit = Repo::diarizer.revision();
    test::ScopedEnv env;
    std::shared_ptr<test::InstantClock> clock = std::make_shared<test::InstantClock>();
    FakeHub hub;
    TempDir dir;
    DownloadConfig config;
    test::CapturedLog log;
};

// The loader fails once, the whole folder is deleted and fetched again, and the second call's
// value is returned. stale.bin is not published by the hub, so its absence shows that the folder
// was emptied and not just overwritten.
TEST_F(ModelLoading, AFailedFirstLoadIsRepairedOnce) {
    cacheEverything();
    dir.write("speaker-diarization/stale.bin", "x");
    int calls = 0;
    int value = ModelHub::loadWithRecovery(Repo::diarizer, dir.path(), required, std::nullopt,
                                           config, {}, [&] {
                                               if (++calls == 1) {
                                                   throw std::runtime_error("corrupt weights");
                                               }
                                               return 42;
                                           });
    EXPECT_EQ(value, 42);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(fs::exists(folder() / "stale.bin"));
    EXPECT_EQ(pelnor::test::readFile(folder() / "wespeaker_v2.onnx"), "embedding");
    EXPECT_TRUE(log.has(AppLoggerLevel::warning, "First load failed: corrupt weights"));
    EXPECT_TRUE(log.has(AppLoggerLevel::info, "Deleting cache and re-downloading…"));
    EXPECT_TRUE(log.has(AppLoggerLevel::info, "Found speaker-diarization locally"));
}

// A lost connection, a cancellation and an error that asks to keep the cache say nothing about the
// files. Each reaches the caller after a single call, with no deletion and no retry. Cancelling is
// logged as information, the others as warnings.
TEST_F(ModelLoading, FailuresOutsideTheCacheKeepIt) {
    cacheEverything();
    struct Case {
        std::exception_ptr error;
        AppLoggerLevel level;
        const char* text;
    };
    for (const auto& c : std::vector<Case>{
             {std::make_exception_ptr(UrlError(UrlError::notConnectedToInternet, "offline")),
              AppLoggerLevel::warning,
              "Load failed with transient network error; preserving model cache for resume. "
              "offline"},
             {std::make_exception_ptr(UrlError(UrlError::cancelled, "cancelled")),
              AppLoggerLevel::info, "Load cancelled; preserving model cache. cancelled"},
             {std::make_exception_ptr(DeviceBusy()), AppLoggerLevel::warning,
              "Load failed for a reason outside the model cache; preserving it. device busy"}}) {
        int calls = 0;
        EXPECT_ANY_THROW(ModelHub::loadWithRecovery(Repo::diarizer, dir.path(), required,
                                                    std::nullopt, config, {}, [&]() -> int {
                                                        ++calls;
                                                        std::rethrow_exception(c.error);
                                                    }));
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(log.has(c.level, c.text)) << c.text;
        EXPECT_TRUE(fs::exists(folder() / "wespeaker_v2.onnx"));
    }
    // The cache was complete at the start and stayed so, so the hub is not contacted in any of the
    // three rounds.
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(ModelLoading, ASecondFailureIsDiagnosedAndThrown) {
    cacheEverything();
    // The hub now publishes 4000 bytes, but the cached copy of 9 bytes still counts as present, so
    // the first load runs before anything is fetched.
    hub.addFile(repo, commit, "wespeaker_v2.onnx", std::string(4000, 'w'));
    hub.override(
        "/" + repo + "/resolve/" + commit + "/wespeaker_v2.onnx", [](const FakeHub::Request&) {
            return FakeHub::Reply{.status = 404, .body = "gone", .contentType = "text/plain"};
        });
    int calls = 0;
    EXPECT_THROW(ModelHub::loadWithRecovery(Repo::diarizer, dir.path(), required, std::nullopt,
                                            config, {},
                                            [&]() -> int {
                                                ++calls;
                                                throw std::runtime_error("bad model");
                                            }),
                 DownloadError);
    // The loader ran once. Its failure led to a new download, which met the 404, and that download
    // error is thrown in place of the loader's own.
    EXPECT_EQ(calls, 1);

    // With the file in place but short, the second load fails and the diagnosis tells why.
    dir.write("speaker-diarization/.sonvera-revision", commit + "\n");
    dir.write("speaker-diarization/pyannote_segmentation.onnx", "segmentation");
    dir.write("speaker-diarization/wespeaker_v2.onnx", "short");
    calls = 0;
    auto truncatedLoad = [&]() -> int {
        ++calls;
        if (calls == 1) {
            throw std::runtime_error("bad model");
        }
        // The repair has just fetched the full 4000 bytes. Cutting the file short again before the
        // second failure gives the diagnosis something to find.
        dir.write("speaker-diarization/wespeaker_v2.onnx", "short");
        throw std::runtime_error("still bad");
    };
    // Replaces the 404 reply with normal serving, so that this time the repair download succeeds.
    hub.override("/" + repo + "/resolve/" + commit + "/wespeaker_v2.onnx",
                 [this](const FakeHub::Request& r) { return hub.serveFile(r); });
    try {
        (void)ModelHub::loadWithRecovery(Repo::diarizer, dir.path(), required, std::nullopt, config,
                                         {}, truncatedLoad);
        FAIL();
    } catch (const std::runtime_error& e) {
        // The caller gets the error of the second load, not that of the first.
        EXPECT_STREQ(e.what(), "still bad");
    }
    EXPECT_TRUE(log.has(AppLoggerLevel::error,
                        "Load still failing and 1 files are smaller than their published sizes"));
    // "short" has 5 bytes, against the 4000 published.
    EXPECT_TRUE(log.has(AppLoggerLevel::error, "wespeaker_v2.onnx (5/4000 bytes)"));
}

TEST_F(ModelLoading, OfflineWithMissingModelsThrowsWithoutRequests) {
    // Offline mode is set for the whole process, so both ways out below switch it off before
    // anything is checked; FAIL returns from the test at once.
    ModelHub::setOfflineMode(true);
    try {
        DownloadUtils::ensureModelsAvailable(Repo::diarizer, dir.path(), required, std::nullopt,
                                             config, {});
        ModelHub::setOfflineMode(false);
        FAIL();
    } catch (const DownloadError& e) {
        ModelHub::setOfflineMode(false);
        EXPECT_EQ(e.kind(), DownloadError::Kind::modelMissing);
        EXPECT_EQ(e.repo(), "speaker-diarization");
        EXPECT_EQ(e.missing(), std::vector<std::string>{"wespeaker_v2.onnx"});
    }
    EXPECT_TRUE(
        log.has(AppLoggerLevel::error, "Offline mode: required models missing or incomplete at " +
                                           folder().string() + ": [\"wespeaker_v2.onnx\"]"));
    // The missing file is reported from the disk alone, without asking the hub.
    EXPECT_TRUE(hub.requests().empty());
}

// The files are complete, but the marker names another commit. The required model is therefore
// reported as missing, fetched once from the pinned commit, and the marker is rewritten. The
// returned list tells what was missing before the download, not after it.
TEST_F(ModelLoading, AFolderOfAnotherRevisionCountsAsMissing) {
    cacheEverything();
    dir.write("speaker-diarization/.sonvera-revision", "someothercommit\n");
    auto missing = DownloadUtils::ensureModelsAvailable(Repo::diarizer, dir.path(), required,
                                                        std::nullopt, config, {});
    EXPECT_EQ(missing, std::vector<std::string>{"wespeaker_v2.onnx"});
    EXPECT_EQ(pelnor::test::readFile(folder() / ".sonvera-revision"), commit + "\n");
    EXPECT_EQ(hub.requestsTo("/" + repo + "/resolve/" + commit + "/wespeaker_v2.onnx").size(), 1u);
}

// The real path: a cached model that ONNX Runtime refuses is deleted with its partial files
// (and nothing else), fetched again, and loaded.
TEST_F(ModelLoading, LoadModelsRepairsAModelTheRuntimeRefuses) {
    std::string model = pelnor::test::readFile(pelnor::test::test_model("speech_affine.onnx"));
    hub.addFile(repo, commit, "wespeaker_v2.onnx", model);
    hub.addFile(repo, commit, "pyannote_segmentation.onnx", model);
    dir.write("speaker-diarization/.sonvera-revision", commit + "\n");
    dir.write("speaker-diarization/pyannote_segmentation.onnx", model);
    // Not empty, so it passes the completeness check and fails only when ONNX Runtime opens it.
    dir.write("speaker-diarization/wespeaker_v2.onnx", "garbage");
    dir.write("speaker-diarization/wespeaker_v2.onnx.partial", "old");
    dir.write("speaker-diarization/keep.bin", "k");
    std::vector<DownloadProgress> reports;
    auto models = ModelHub::loadModelsNow(Repo::diarizer, {"wespeaker_v2.onnx"}, dir.path(),
                                          ModelPlacement::processor, std::nullopt, config,
                                          [&](const DownloadProgress& p) { reports.push_back(p); });
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(models.at("wespeaker_v2.onnx")->inputNames(), std::vector<std::string>{"x"});
    EXPECT_EQ(pelnor::test::readFile(folder() / "wespeaker_v2.onnx"), model);
    // keep.bin is not published by the hub and could not come back, so it shows that this path
    // deletes single models, whereas loadWithRecovery empties the folder.
    EXPECT_TRUE(fs::exists(folder() / "keep.bin"));
    EXPECT_FALSE(fs::exists(folder() / "wespeaker_v2.onnx.partial"));
    EXPECT_TRUE(log.has(AppLoggerLevel::info, "Deleting wespeaker_v2.onnx and re-downloading…"));
    // The text stops before the time taken, which differs from run to run.
    EXPECT_TRUE(log.has(AppLoggerLevel::info, "Loaded model wespeaker_v2.onnx in "));
    ASSERT_FALSE(reports.empty());
    // Progress has to end at 1.0 in the compiling phase, even though a repair came in between.
    EXPECT_EQ(reports.back(), (DownloadProgress{1.0, DownloadPhase::compiling("")}));
}

// Clearing one model's cache throws when its folder is absent, while clearing everything may be
// repeated with nothing left to delete.
TEST_F(ModelLoading, ClearingCaches) {
    EXPECT_THROW(ModelHub::clearCache(Repo::diarizer, dir.path()), fs::filesystem_error);
    cacheEverything();
    ModelHub::clearCache(Repo::diarizer, dir.path());
    EXPECT_FALSE(fs::exists(folder()));

    // Both variables must point into the temporary folder before clearAllCaches runs, because it
    // deletes below each of them and would otherwise reach the real caches of the user.
    env.set("XDG_DATA_HOME", (dir / "data").string()).set("HOME", (dir / "home").string());
    EXPECT_EQ(ModelsFolder::defaultModelsDirectory(Repo::sortformer),
              dir / "data/Sonvera/Models/sortformer");
    dir.write("data/Sonvera/Models/sortformer/a.onnx", "a");
    dir.write("home/.cache/sonvera/old.bin", "o");
    ModelHub::clearAllCaches();
    EXPECT_FALSE(fs::exists(dir / "data/Sonvera/Models"));
    EXPECT_FALSE(fs::exists(dir / "home/.cache/sonvera"));
    ModelHub::clearAllCaches();
    EXPECT_EQ(log.messages(AppLoggerLevel::info).back(), "All model caches cleared");
    // A relative XDG_DATA_HOME is ignored, and the path falls back to .local/share under HOME.
    env.set("XDG_DATA_HOME", "relative/path");
    EXPECT_EQ(ModelsFolder::defaultModelsDirectory(), dir / "home/.local/share/Sonvera/Models");
}

} // namespace
} // namespace pelnor::speech
