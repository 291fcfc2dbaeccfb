/*
 * Runs the Whisper speech platform on a small test model: which languages it offers, how the model
 * file is fetched and checked, and how audio becomes results. The download tests add a fake hub on
 * loopback that lists the file with a digest and serves its bytes. The analyzer tests follow one
 * order: install the model, make the analyzer, start it on an input stream, feed and finish the
 * input, finalize, then read the transcriber's results to the end. The last test drives the
 * recognizer on top of all this, with audio in a capture format.
 */
#include "platform/speechanalyzer/WhisperSpeechPlatform.h"

#include "platform/speechanalyzer/WhisperAssetRequest.h"

#include "FakeClock.h"
#include "FakeHttpServer.h"
#include "TestFiles.h"
#include "TestModels.h"
#include "hub/download/HubTreeLister.h"
#include "hub/http/ModelHub.h"
#include "hub/http/ModelRegistry.h"
#include "recognition/WhisperRecognizer.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <whisper.h>

#include <format>
#include <fstream>
#include <regex>

#include <unistd.h>

namespace corvela {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The hub's clock in these tests: the retries' back-offs (seconds) end at once, the stall
// watchdog's window (minutes) never does.
class BackoffClock final : public pelnor::Clock {
public:
    std::chrono::system_clock::time_point wall() const override {
        return std::chrono::system_clock::now();
    }
    pelnor::Future<void> sleep(std::chrono::nanoseconds delay) override {
        // A delay of exactly 60 s already counts as a long one and does not end.
        if (delay < 60s) {
            return pelnor::Future<void>::ready_with({});
        }
        return never_.future();
    }

private:
    // Nothing fulfils this promise, so a sleep on its future stays pending.
    pelnor::Promise<void> never_;
};

std::vector<float> readSpeech() {
    return pelnor::test::test_samples("classic_speech_16k.f32");
}

std::string sha256(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // Two digits with a leading zero for each byte: 10 becomes "0a". Without the padding the
        // text would be too short to match a listed digest.
        hex += std::format("{:02x}", digest[i]);
    }
    return hex;
}

// Every result until the stream ends; fails the test after 60 s.
std::vector<TranscriptionResult> collect(TranscriptionResultStream& results,
                                         std::optional<QString>* failure = nullptr) {
    // next() has three outcomes: an error, an empty value at the end of the stream, or a result.
    // The first two both end the loop; only `failure` tells them apart, so a caller that cares has
    // to pass it.
    std::vector<TranscriptionResult> out;
    for (;;) {
        auto next = results.next();
        // The time limit is for each result, not for the whole stream.
        if (!next.wait_for(60s)) {
            ADD_FAILURE() << "the results did not end";
            return out;
        }
        auto value = next.get();
        if (!value) {
            if (failure) {
                *failure = value.error();
            }
            return out;
        }
        if (!*value) {
            return out;
        }
        out.push_back(std::move(**value));
    }
}

void feedInPieces(AnalyzerInputStream& input, const std::vector<float>& samples,
                  std::size_t piece = 1600) {
    // 1600 samples are 0.1 s at 16 kHz, and the last piece may be shorter. The stream is left
    // open, so more can be fed; the caller has to finish it.
    for (std::size_t at = 0; at < samples.size(); at += piece) {
        const auto end = std::min(at + piece, samples.size());
        input.yield(std::make_shared<const PcmBuffer>(
            PcmBuffer{.sampleRate = 16000,
                      .channels = 1,
                      .samples = std::vector<float>(samples.begin() + static_cast<long>(at),
                                                    samples.begin() + static_cast<long>(end))}));
    }
}

class WhisperSpeechPlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(pelnor::test::test_model("whisper-tiny.bin")));
        // The process id and the test's name keep test processes that run at the same time out of
        // each other's folders.
        folder = fs::temp_directory_path() /
                 ("whisper-test-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of an earlier run with the same process id would look like an installed model.
        fs::remove_all(folder);
        fs::create_directories(folder);
        model.folder = folder;
        model.fileName = "ggml-tiny-test.bin";
    }
    void TearDown() override { fs::remove_all(folder); }

    // The chosen file is installed under the model's fixed name, so a damaged file or one that is
    // no model can take its place.
    void installModel(const char* name = "whisper-tiny.bin") {
        pelnor::test::install_test_model(name, model.path());
    }

    std::shared_ptr<WhisperAnalyzer> analyzer(SpeechTranscriber::Options options,
                                              const QString& locale = "en-US") {
        // Kept in the fixture because the results are read from the transcriber, not from the
        // analyzer. Each call replaces it, so read one session's results before making the next
        // analyzer.
        transcriber = std::make_shared<WhisperTranscriber>(locale, options);
        return std::make_shared<WhisperAnalyzer>(model.path(), transcriber,
                                                 WhisperAnalyzer::Settings{.threads = 2});
    }

    fs::path folder;
    WhisperModelFile model;
    std::shared_ptr<WhisperTranscriber> transcriber;
};

TEST_F(WhisperSpeechPlatformTest, LocalesAreWhispersLanguagesInstalledWithTheModel) {
    // The list is the library's own, id for id, though it is read without the library.
    const QStringList languages = WhisperSpeechPlatform::languages();
    // The ids start at 0, so the count is one more than the highest id.
    ASSERT_EQ(languages.size(), whisper_lang_max_id() + 1);
    for (int id = 0; id <= whisper_lang_max_id(); ++id) {
        // Both directions are checked, since an entry in the wrong position would make a language
        // stand for another id.
        EXPECT_EQ(languages[id], QString::fromLatin1(whisper_lang_str(id))) << id;
        EXPECT_EQ(whisper_lang_id(languages[id].toLatin1().constData()), id) << id;
    }
    WhisperSpeechPlatform platform(model);
    // The default model knows the first 99 languages; the hundredth, Cantonese, is left out.
    const QStringList known = languages.mid(0, 99);
    // A fresh install: no model, and a hub address that never resolves.
    pelnor::speech::ModelRegistry::setBaseURL("https://hub.pelnor.invalid");
    EXPECT_TRUE(platform.supportedLocales().isEmpty());
    EXPECT_FALSE(WhisperRecognizer::isSupported(platform, "en-US"));
    pelnor::speech::ModelRegistry::setBaseURL("http://127.0.0.1:9");
    // Nothing has to answer at this address: the languages are offered as soon as the hub address
    // is a usable one.
    EXPECT_EQ(platform.supportedLocales(), known);
    EXPECT_FALSE(WhisperRecognizer::isSupported(platform, "yue-HK"))
        << "Cantonese is only in the models with 100 languages";
    // Supported means that the model could be fetched, installed that its file is there. Here only
    // the first holds.
    EXPECT_TRUE(platform.installedLocales().isEmpty());
    EXPECT_TRUE(WhisperRecognizer::isSupported(platform, "zh-CN"));
    EXPECT_FALSE(WhisperRecognizer::isInstalled(platform, "zh-CN"));

    installModel();
    // One file serves all languages, so installing it makes the whole list installed at once.
    EXPECT_EQ(platform.installedLocales(), known);
    EXPECT_TRUE(WhisperRecognizer::isInstalled(platform, "en-GB"));
    pelnor::speech::ModelRegistry::setBaseURL("https://hub.pelnor.invalid/");
    EXPECT_EQ(platform.supportedLocales(), known) << "a model in place needs no hub";

    WhisperModelFile large = model;
    large.languageCount = 100;
    WhisperSpeechPlatform largePlatform(large);
    EXPECT_TRUE(WhisperRecognizer::isSupported(largePlatform, "yue-HK"));

    WhisperModelFile english = model;
    english.multilingual = false;
    WhisperSpeechPlatform englishOnly(english);
    // A model that is not multilingual offers English alone, whatever its language count says.
    EXPECT_EQ(englishOnly.supportedLocales(), QStringList{"en"});
    EXPECT_FALSE(WhisperRecognizer::isSupported(englishOnly, "de-DE"));
}

TEST_F(WhisperSpeechPlatformTest, AssetRequestOnlyWhenTheModelIsMissing) {
    WhisperSpeechPlatform platform(model);
    const auto unsupported =
        platform.assetInstallationRequest(platform.makeTranscriber("tlh-QO", {})).get();
    // An unsupported language is an error, while a supported one gives a request, or null when
    // there is nothing to install.
    ASSERT_FALSE(unsupported);
    EXPECT_EQ(unsupported.error(),
              QString("Whisper 不支持这种语言 / Whisper does not support the language: tlh-QO"));

    // The underscore form "de_DE" is accepted as well as "de-DE".
    const auto missing = platform.assetInstallationRequest(platform.makeTranscriber("de_DE", {}));
    ASSERT_TRUE(missing.get());
    EXPECT_NE(*missing.get(), nullptr);

    fs::create_directories(model.folder);
    // Opening and closing the stream creates a file of zero bytes.
    std::ofstream(model.path()).close();
    EXPECT_NE(*platform.assetInstallationRequest(platform.makeTranscriber("en", {})).get(), nullptr)
        << "an empty file is no model";
    installModel();
    EXPECT_EQ(*platform.assetInstallationRequest(platform.makeTranscriber("en", {})).get(),
              nullptr);
}

// The model hub on loopback, serving one model file.
class WhisperDownloadTest : public WhisperSpeechPlatformTest {
protected:
    void SetUp() override {
        // The base has to run first: it makes the folder and fills in `model`, to which the
        // repository is then added.
        WhisperSpeechPlatformTest::SetUp();
        pelnor::speech::ModelRegistry::setBaseURL(hub.url());
        pelnor::speech::ModelHub::setClock(std::make_shared<BackoffClock>());
        model.repository = "test/whisper";
        // The bytes that a good download must leave on disk, and from which the listing takes its
        // size and digest.
        content = pelnor::test::readFile(pelnor::test::test_model("whisper-tiny.bin"));
    }

    // Lists the file with `listedDigest` and serves `served` for it.
    void serve(const std::string& listedDigest,
               std::vector<pelnor::test::FakeHttpServer::Reply> served) {
        // The listed size is always that of the right content, even when `served` holds something
        // else, so a shorter body contradicts the listing. The README entry makes the lookup pick
        // the file by its path.
        nlohmann::json listing = nlohmann::json::array();
        listing.push_back({{"type", "file"},
                           {"path", "README.md"},
                           {"size", 5},
                           {"oid", "0000000000000000000000000000000000000000"}});
        listing.push_back({{"type", "file"},
                           {"path", model.fileName},
                           {"size", content.size()},
                           {"oid", "0000000000000000000000000000000000000000"},
                           {"lfs", {{"oid", listedDigest}, {"size", content.size()}}}});
        // A download asks twice: first for the list of files, then for the file itself.
        hub.script("GET", "/api/models/test/whisper/tree/main", {{.body = listing.dump()}});
        hub.script("GET", "/test/whisper/resolve/main/" + model.fileName, std::move(served));
    }

    pelnor::test::FakeHttpServer::Reply file(std::string body) {
        return {.body = std::move(body), .contentType = "application/octet-stream"};
    }

    pelnor::test::FakeHttpServer hub;
    std::string content;
};

TEST_F(WhisperDownloadTest, DownloadInstallsTheCheckedModel) {
    serve(sha256(content), {file(content)});
    WhisperSpeechPlatform platform(model);
    auto request = *platform.assetInstallationRequest(platform.makeTranscriber("en-US", {})).get();
    ASSERT_NE(request, nullptr);
    const auto installed = request->downloadAndInstall().get();
    ASSERT_TRUE(installed) << installed.error().toStdString();
    EXPECT_EQ(pelnor::test::readFile(model.path()), content);
    // The ".partial" file next to the model must be gone once the model is in place.
    EXPECT_FALSE(fs::exists(model.path().string() + ".partial"));
    EXPECT_TRUE(WhisperRecognizer::isInstalled(platform, "en-US"));
}

TEST_F(WhisperDownloadTest, TwoRequestsAtOnceDownloadTheModelOnce) {
    serve(sha256(content), {file(content)});
    WhisperSpeechPlatform platform(model);
    // Both requests are made while the model is still missing, so neither is null. Their languages
    // differ, but they need the same file.
    auto first = *platform.assetInstallationRequest(platform.makeTranscriber("en-US", {})).get();
    auto second = *platform.assetInstallationRequest(platform.makeTranscriber("de-DE", {})).get();
    // Both downloads are started before either is waited for; waiting in between would let the
    // second find the model already installed.
    auto one = first->downloadAndInstall();
    auto other = second->downloadAndInstall();
    EXPECT_TRUE(one.get());
    EXPECT_TRUE(other.get());
    EXPECT_EQ(pelnor::test::readFile(model.path()), content);
    std::size_t fetched = 0;
    for (const auto& request : hub.requests()) {
        // The listing may be asked for more than once; only requests for the file itself count.
        fetched += request.path.find("/resolve/") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(fetched, 1u);
}

TEST_F(WhisperDownloadTest, AFailedDownloadLeavesNoModel) {
    struct Case {
        const char* name;
        bool rightDigest;
        std::vector<pelnor::test::FakeHttpServer::Reply> served;
    };
    const std::string shorter = content.substr(0, content.size() / 2);
    std::string altered = content;
    // Changing one byte keeps the size right, so only the digest can show the damage.
    altered[altered.size() / 2] ^= 0x55;
    std::vector<Case> cases;
    cases.push_back({"wrong digest", true, {file(altered)}});
    cases.push_back({"listed digest is another file's", false, {file(content)}});
    cases.push_back({"short body", true, {file(shorter)}});
    cases.push_back({"not found", true, {{.status = 404, .body = "no"}}});
    for (auto& c : cases) {
        // Each case starts without a model, so a file left by one case cannot be blamed on the
        // next.
        fs::remove_all(model.folder);
        // The hub's digest belongs either to the right content or to other data. In the second
        // case the served bytes are right and must still be refused, because they do not match the
        // listing.
        serve(c.rightDigest ? sha256(content) : sha256("something else"), std::move(c.served));
        WhisperSpeechPlatform platform(model);
        auto request =
            *platform.assetInstallationRequest(platform.makeTranscriber("en-US", {})).get();
        const auto installed = request->downloadAndInstall().get();
        EXPECT_FALSE(installed) << c.name;
        EXPECT_FALSE(fs::exists(model.path())) << c.name;
        EXPECT_FALSE(WhisperRecognizer::isInstalled(platform, "en-US")) << c.name;
    }
}

// The check runs in pelnor-hub-listing and says what the listing in this process says, with
// this process's hub address, repository mapping and offline switch.
TEST_F(WhisperDownloadTest, ReachableSaysWhatTheListingSays) {
    namespace ModelRegistry = pelnor::speech::ModelRegistry;
    QCoreApplication::addLibraryPath(QStringLiteral(PELNOR_PLUGIN_DIR));
    const auto listing = [&](bool withModel) {
        nlohmann::json entries = nlohmann::json::array();
        entries.push_back({{"type", "file"}, {"path", "README.md"}, {"size", 5}});
        if (withModel) {
            entries.push_back({{"type", "file"}, {"path", model.fileName}, {"size", 7}});
        }
        return pelnor::test::FakeHttpServer::Reply{.body = entries.dump()};
    };
    // Both askers, the listing in this process and reachable(), get the same reply, so their
    // answers can be compared. Cases without replies must not reach the fake hub at all.
    struct Case {
        const char* name;
        std::vector<pelnor::test::FakeHttpServer::Reply> replies; // one for each asker
        bool reached;
        std::string mapped = "test/whisper";
        bool offline = false;
        bool closed = false;
    };
    const std::vector<Case> cases = {
        {"listed", {listing(true), listing(true)}, true},
        {"not in the listing", {listing(false), listing(false)}, false},
        {"server error", {{.status = 500, .body = "down"}, {.status = 500, .body = "down"}}, false},
        {"html page",
         {{.body = "<html>", .contentType = "text/html"},
          {.body = "<html>", .contentType = "text/html"}},
         false},
        {"mapped repository", {listing(true), listing(true)}, true, "mirror/whisper"},
        {"offline", {}, false, "test/whisper", true},
        {"nothing listens", {}, false, "test/whisper", false, true},
    };
    for (const auto& c : cases) {
        // The requests are counted for each case, so those of the case before have to go.
        hub.clear_requests();
        if (!c.replies.empty()) {
            // The listing is scripted under the mapped name only, so an asker that ignores the
            // mapping does not find it.
            hub.script("GET", "/api/models/" + c.mapped + "/tree/main", c.replies);
        }
        ModelRegistry::setRepoOverrides(
            c.mapped == model.repository
                ? std::map<std::string, std::string>{}
                : std::map<std::string, std::string>{{model.repository, c.mapped}});
        ModelRegistry::setBaseURL(c.closed ? "http://127.0.0.1:9" : hub.url());
        pelnor::speech::ModelHub::setOfflineMode(c.offline);
        // Stays empty when the listing in this process finds the file; otherwise it holds the
        // error's text.
        std::optional<std::string> here;
        try {
            std::ignore = pelnor::speech::HubTreeLister::rootFile(
                model.repository, "main", model.fileName, *pelnor::speech::ModelHub::session());
        } catch (const std::exception& error) {
            here = error.what();
        }
        const auto reached = WhisperAssetRequest(model).reachable().get();
        EXPECT_EQ(reached.has_value(), c.reached) << c.name;
        // The two askers must agree: this process has an error exactly when the file is not
        // reachable.
        EXPECT_EQ(here.has_value(), !c.reached) << c.name;
        if (!reached && here) {
            // The same text, but for how long the HTTP client says a refused connection took.
            const auto untimed = [](std::string text) {
                return std::regex_replace(text, std::regex("after [0-9]+ ms"), "after N ms");
            };
            EXPECT_EQ(untimed(reached.error().toStdString()), untimed(*here)) << c.name;
        }
        // One request from each asker, also for the 500 replies, so neither tries again. Offline
        // or with a closed port nothing arrives.
        const std::size_t asked = c.offline || c.closed ? 0 : 2;
        EXPECT_EQ(hub.requests().size(), asked) << c.name;
    }
    // These settings belong to the whole process and would otherwise still apply in the tests that
    // run after this one.
    pelnor::speech::ModelHub::setOfflineMode(false);
    ModelRegistry::setRepoOverrides({});
}

TEST_F(WhisperSpeechPlatformTest, AModelThatDoesNotLoadFailsTheStart) {
    // One file is a model cut short, the other raw audio samples.
    for (const char* name : {"whisper-truncated.bin", "classic_speech_16k.f32"}) {
        installModel(name);
        auto subject = analyzer({});
        auto input = std::make_shared<AnalyzerInputStream>();
        const auto started = subject->start(input).get();
        ASSERT_FALSE(started) << name;
        EXPECT_EQ(started.error(), QString("Whisper 模型无法加载：ggml-tiny-test.bin / The Whisper "
                                           "model could not be loaded: ggml-tiny-test.bin"));
        // Finishing after a failed start must succeed, so a caller can clean up in the same way in
        // both cases.
        EXPECT_TRUE(subject->finalizeAndFinishThroughEndOfInput().get());
        // The stream has to be ended as well; if it stayed open, collect() would wait for its 60 s
        // and fail the test.
        EXPECT_TRUE(collect(*transcriber->results()).empty());
    }
}

TEST_F(WhisperSpeechPlatformTest, SpeechBecomesVolatileAndFinalTimedResults) {
    installModel();
    auto subject = analyzer({.volatileResults = true, .audioTimeRange = true});
    // The context words are set before the start.
    ASSERT_TRUE(subject->setContext({"Pelnor", "Corvela"}).get());
    EXPECT_EQ(subject->bestAvailableAudioFormat().get().value(),
              (AnalyzerAudioFormat{.sampleRate = 16000, .channels = 1}));
    auto input = std::make_shared<AnalyzerInputStream>();
    ASSERT_TRUE(subject->start(input).get());
    std::vector<float> audio(16000, 0.0f); // a second of silence first
    const std::vector<float> speech = readSpeech();
    audio.insert(audio.end(), speech.begin(), speech.end());
    // Into the first sentence (it begins 0.5 s into the speech): the utterance goes on, so
    // what comes first is volatile.
    const auto split = audio.begin() + 16000 + 2 * 16000;
    // The first three seconds: one of silence and two of speech. The input is not finished, so the
    // next result has to come while audio is still expected.
    feedInPieces(*input, std::vector<float>(audio.begin(), split));
    auto first = transcriber->results()->next();
    ASSERT_TRUE(first.wait_for(60s));
    ASSERT_TRUE(first.get() && *first.get());
    std::vector<TranscriptionResult> results{**first.get()};
    EXPECT_FALSE(results.front().isFinal);
    feedInPieces(*input, std::vector<float>(split, audio.end()));
    input->finish();
    ASSERT_TRUE(subject->finalizeAndFinishThroughEndOfInput().get());
    // The result taken above does not come out of the stream again, so it was put first by hand
    // and the rest follow it in order.
    for (auto& more : collect(*transcriber->results())) {
        results.push_back(std::move(more));
    }

    const double seconds = static_cast<double>(audio.size()) / 16000;
    std::size_t finals = 0;
    double lastEnd = 0;
    for (const auto& result : results) {
        ASSERT_FALSE(result.runs.empty());
        for (const auto& run : result.runs) {
            EXPECT_EQ(run.text, " Hello world");
            ASSERT_TRUE(run.range);
            // The speech begins at about 1.5 s, after the silence and its own first half second,
            // so the limit of 0.5 leaves a second of slack for an early start.
            EXPECT_GE(run.range->start, 0.5) << "the leading second of silence is not speech";
            EXPECT_LE(run.range->start, run.range->end);
            EXPECT_LE(run.range->end, seconds);
        }
        // Only finals have to follow each other without overlap. A volatile result may cover the
        // same audio as the final that replaces it.
        if (result.isFinal) {
            ++finals;
            EXPECT_GE(result.runs.front().range->start, lastEnd) << "finals follow each other";
            lastEnd = result.runs.back().range->end;
        }
    }
    EXPECT_GE(finals, 1u);
    // The stream must not end on a volatile result, or the last words would never be settled.
    EXPECT_TRUE(results.back().isFinal);
}

TEST_F(WhisperSpeechPlatformTest, WithoutOptionsOnlyUntimedFinals) {
    installModel();
    auto subject = analyzer({}, "zh-CN");
    auto input = std::make_shared<AnalyzerInputStream>();
    ASSERT_TRUE(subject->start(input).get());
    feedInPieces(*input, readSpeech());
    // A second of silence follows the speech before the input ends.
    feedInPieces(*input, std::vector<float>(16000, 0.0f));
    input->finish();
    ASSERT_TRUE(subject->finalizeAndFinishThroughEndOfInput().get());
    const auto results = collect(*transcriber->results());
    ASSERT_FALSE(results.empty());
    for (const auto& result : results) {
        // With both options off, no volatile result may appear and the runs have no time range.
        EXPECT_TRUE(result.isFinal);
        ASSERT_FALSE(result.runs.empty());
        EXPECT_FALSE(result.runs.front().range.has_value());
    }
}

TEST_F(WhisperSpeechPlatformTest, SilenceGivesNoResult) {
    installModel();
    // Volatile results are switched on so that even a passing guess about the silence would be
    // seen.
    auto subject = analyzer({.volatileResults = true, .audioTimeRange = true});
    auto input = std::make_shared<AnalyzerInputStream>();
    ASSERT_TRUE(subject->start(input).get());
    feedInPieces(*input, std::vector<float>(5 * 16000, 0.0f));
    input->finish();
    ASSERT_TRUE(subject->finalizeAndFinishThroughEndOfInput().get());
    EXPECT_TRUE(collect(*transcriber->results()).empty());
}

TEST_F(WhisperSpeechPlatformTest, CancelEndsTheSessionWithoutAFailure) {
    installModel();
    auto subject = analyzer({.volatileResults = true, .audioTimeRange = true});
    auto input = std::make_shared<AnalyzerInputStream>();
    ASSERT_TRUE(subject->start(input).get());
    const std::vector<float> speech = readSpeech();
    // Twenty copies of the speech queue far more audio than the first result needs, so the cancel
    // comes while there is still work to do.
    for (int i = 0; i < 20; ++i) {
        feedInPieces(*input, speech);
    }
    auto first = transcriber->results()->next();
    ASSERT_TRUE(first.wait_for(60s)) << "decoding is under way";
    ASSERT_TRUE(subject->cancelAndFinishNow().get());
    // The test never finished the input, so it was the cancel that did.
    EXPECT_TRUE(input->finished());
    std::optional<QString> failure;
    (void)collect(*transcriber->results(), &failure);
    // A cancelled stream ends like a complete one, with no error for the reader. Results that were
    // ready before the cancel may still come out, so their number is not checked.
    EXPECT_FALSE(failure);
    EXPECT_TRUE(transcriber->results()->ended());
    EXPECT_TRUE(subject->finalizeAndFinishThroughEndOfInput().get()) << "already finished";
    subject.reset(); // the session has ended: nothing to wait for
}

// The recognizer on the real analyzer: from start to the end of the event stream.
TEST_F(WhisperSpeechPlatformTest, RecognizerOnWhisper) {
    installModel();
    auto platform =
        std::make_shared<WhisperSpeechPlatform>(model, WhisperAnalyzer::Settings{.threads = 2});
    // The stop's time limit never runs out on this clock: the analyzer always gets to finish.
    auto clock = std::make_shared<pelnor::test::FakeClock>();
    auto subject = std::make_shared<WhisperRecognizer>(platform, clock);
    // waitFor() keeps the event loop running until the coroutine is done.
    ASSERT_TRUE(QCoro::waitFor(subject->start("en-US", {"Pelnor"})));
    const std::vector<float> speech = readSpeech();
    // As a 48 kHz stereo capture would deliver it: every sample three times, on both channels.
    for (std::size_t at = 0; at < speech.size(); at += 1600) {
        PcmBuffer captured{.sampleRate = 48000, .channels = 2};
        for (std::size_t i = at; i < std::min(at + 1600, speech.size()); ++i) {
            // Three copies for the rate (48000 / 16000) times two channels make 6 equal values.
            // 1600 samples become 9600 values, which are 4800 stereo frames or again 0.1 s.
            captured.samples.insert(captured.samples.end(), 6, speech[i]);
        }
        subject->feed(std::make_shared<const PcmBuffer>(std::move(captured)), {});
    }
    QCoro::waitFor(subject->stop());

    std::vector<TranscriptEvent> events;
    // The stop is complete by now, so the events only have to be read until the empty value that
    // marks the end.
    for (;;) {
        auto next = subject->events()->next();
        ASSERT_TRUE(next.wait_for(10s));
        auto event = next.get().value();
        if (!event) {
            break;
        }
        events.push_back(*event);
    }
    ASSERT_FALSE(events.empty());
    // The status comes before any text and names the language that was asked for.
    EXPECT_EQ(events.front(), TranscriptEvent{TranscriptEvent::Status{"[Whisper] ready (en-US)"}});
    std::size_t timed = 0;
    for (const auto& event : events) {
        if (event.is<TranscriptEvent::FinalTimed>()) {
            ++timed;
            const auto& final = event.as<TranscriptEvent::FinalTimed>();
            EXPECT_TRUE(final.text.startsWith("Hello world")) << final.text.toStdString();
            // The run keeps the leading space that Whisper puts before a word, while the event's
            // text above starts without it.
            EXPECT_EQ(final.runs.front().text, " Hello world");
        }
        // The recognizer asks for time ranges, so a final without times must not appear.
        EXPECT_FALSE(event.is<TranscriptEvent::Final>());
    }
    EXPECT_GE(timed, 1u);
    // The clock moves only here, after the last event. Moved earlier, it could have let the stop's
    // time limit run out.
    clock->advance(10s);
}

} // namespace
} // namespace corvela
