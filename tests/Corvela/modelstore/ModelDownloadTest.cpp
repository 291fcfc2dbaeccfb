/*
 * Drives ModelStore against local HTTP servers that replay scripted replies, first through its
 * single-file download and then through the downloads of whole models. A test scripts the replies
 * for each path, lets QCoro::waitFor run the event loop until the task ends, and then checks the
 * files, the progress values, the store's state and the requests the servers saw. Bytes go to a
 * ".part" file beside the target, so several tests plant an older file and check that a failure
 * leaves it as it was. Tests that must act in the middle of a download hold the server back with a
 * ReplyGate, which has to be opened before the task is awaited.
 */
#include "FakeClock.h"
#include "FakeHttpServer.h"
#include "ModelStoreFixture.h"
#include "RawHttpServer.h"
#include "ReplyGate.h"
#include "WaitUntil.h"

#include "languages/L10n.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <limits>
#include <mutex>

namespace corvela::test {

namespace {

namespace fs = std::filesystem;
using Server = pelnor::test::FakeHttpServer;
using Reply = pelnor::test::FakeHttpServer::Reply;
using pelnor::test::ReplyGate;

// Written out because the expected fractions, the chunk sizes and the file-size limit below are
// all counted in this unit.
constexpr std::size_t kMiB = 1'048'576;
const ModelStore::Device kDevice{.preciseAllowed = true, .belowHardwareLine = false};

// A clock that moves one second on each reading, so that every whole MiB may be reported.
class SteppingClock final : public pelnor::Clock {
public:
    // The counter is atomic and mutable because this is a const method that may be called from
    // more than one thread. Two readings are always at least a second apart, well beyond the 0.25
    // s within which a further report is held back.
    std::chrono::system_clock::time_point wall() const override {
        return std::chrono::system_clock::time_point(std::chrono::seconds(++seconds_));
    }
    // Ready at once, so code that waits on this clock goes straight on.
    pelnor::Future<void> sleep(std::chrono::nanoseconds) override {
        return pelnor::Future<void>::ready_with({});
    }

private:
    mutable std::atomic<long> seconds_{1'700'000'000};
};

// The body is sent whole, with its length known; replies that use .chunks instead are the ones for
// a body of unknown length.
Reply file(std::string body) {
    return Reply{.body = std::move(body), .contentType = "application/octet-stream"};
}

// The pattern repeats every 251 bytes, a prime, so it never lines up with MiB or buffer
// boundaries: a piece that is lost, doubled or put in the wrong place changes the content. Offsets
// 0, 1, 2 give 0, 7, 14, and offset 36 gives 252 % 251 = 1.
std::string bytes(std::size_t count) {
    std::string body(count, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        body[i] = static_cast<char>(i * 7 % 251);
    }
    return body;
}

// The base class has already pointed the models folder at a fresh temporary one when the members
// here are initialised, which is why folder can be built from models() in its initialiser. The
// constructor body then creates it, since fetch() writes straight into it.
class Downloads : public ModelStoreTest {
protected:
    Downloads() { fs::create_directories(folder); }

    // Blocks the test while the event loop runs, and returns the download's own result. The target
    // is always the same path, so a test that fetches twice replaces or removes the earlier file
    // itself. Without a digest the content is not checked.
    std::expected<void, ModelStoreError> fetch(const std::string& url,
                                               std::optional<QString> digest = std::nullopt) {
        return QCoro::waitFor(ModelStore::downloadFile(
            QString::fromStdString(url), QString::fromStdString(target.string()),
            [this](double fraction) {
                // The lock lets the callback come from a thread other than the test's; reported()
                // takes the same one.
                std::lock_guard lock(mutex);
                reports.push_back(fraction);
            },
            clock, std::move(digest)));
    }

    // In the test's own folder: tests run in parallel.
    std::string sha256Of(const std::string& content) const {
        auto file = folder / "digest-input";
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before the digest is read from it.
        std::ofstream(file, std::ios::binary) << content;
        auto digest = ModelStore::sha256Hex(QString::fromStdString(file.string()));
        fs::remove(file);
        // A file that cannot be read gives an empty string, which then fails the comparison in the
        // calling test.
        return digest ? digest->toStdString() : std::string();
    }

    // Returns a copy, so the caller can look at the values without holding the lock.
    std::vector<double> reported() {
        std::lock_guard lock(mutex);
        return reports;
    }

    // The store's progress values, one per change.
    static void track(ModelStore& store, std::vector<std::optional<double>>& seen) {
        // The lambda reads the value back from the store when the signal arrives, so an absent
        // progress is recorded as nullopt. It keeps a reference to seen, which must therefore live
        // as long as signals can come.
        QObject::connect(&store, &ModelStore::progressChanged, &store,
                         [&] { seen.push_back(store.progress()); });
    }

    // The two servers stand for two separate hosts, which lets a test tell from the request lists
    // which host a file was asked of. The last value is the first path segment of the basic
    // model's files on the first server.
    ModelStore::Sources sources() const {
        return {QString::fromStdString(server.url()), QString::fromStdString(code.url()), "voices"};
    }

    Server server;
    Server code;
    std::shared_ptr<pelnor::Clock> clock = std::make_shared<SteppingClock>();
    // Declared before target, which is built from it; members are initialised in the order of
    // declaration.
    fs::path folder = models() / "files";
    fs::path target = folder / "model.gguf";
    std::mutex mutex;
    std::vector<double> reports;
};

// The body is 3.5 MiB, so the whole MiB marks fall at 1/3.5, 2/3.5 and 3/3.5, about 0.29, 0.57 and
// 0.86. The older content at the target shows that a finished download replaces what was there.
TEST_F(Downloads, AFileIsStreamedIntoPlaceWithProgressPerWholeMebibyte) {
    const std::string body = bytes(3 * kMiB + kMiB / 2);
    server.script("GET", "/m/model.gguf", {file(body)});
    std::ofstream(target) << "old";

    ASSERT_TRUE(fetch(server.url() + "/m/model.gguf"));
    EXPECT_EQ(pelnor::test::readFile(target), body);
    EXPECT_FALSE(fs::exists(target.string() + ".part"));
    // Never the last partial MiB, never 1.0.
    const std::vector<double> expected{1 / 3.5, 2 / 3.5, 3 / 3.5};
    ASSERT_EQ(reported().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(reported()[i], expected[i]);
    }
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("User-Agent"), "Pelnor/2.0");

    // On a clock that stands still, the first MiB is reported and nothing within 0.25 s after.
    clock = std::make_shared<pelnor::test::FakeClock>();
    reports.clear();
    ASSERT_TRUE(fetch(server.url() + "/m/model.gguf"));
    ASSERT_EQ(reported().size(), 1u);
    EXPECT_DOUBLE_EQ(reported()[0], 1 / 3.5);
}

// Three whole MiB marks go by, but a chunked reply announces no total, so there is nothing to
// divide by and no fraction is reported. The file must still arrive complete.
TEST_F(Downloads, ABodyOfUnknownLengthIsNotReported) {
    const std::string body = bytes(3 * kMiB);
    server.script("GET", "/m/model.gguf",
                  {Reply{.contentType = "application/octet-stream",
                         .chunks = {body.substr(0, kMiB), body.substr(kMiB)}}});
    ASSERT_TRUE(fetch(server.url() + "/m/model.gguf"));
    EXPECT_EQ(pelnor::test::readFile(target), body);
    EXPECT_TRUE(reported().empty());
}

// Each row fails at a different stage, and the columns say what is left behind. A transfer that
// breaks off keeps its partial file; an HTTP error or a refused connection never has one; a wrong
// digest removes it. The installed file stays in every row.
TEST_F(Downloads, AFailedDownloadKeepsTheInstalledFile) {
    const std::string body = bytes(2 * kMiB);
    // The header promises 2 MiB and the body has 1 MiB and 10 bytes, so the connection ends before
    // the announced length is reached.
    pelnor::speech::test::RawHttpServer shortBody({{
        .head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                "Content-Length: 2097152\r\n",
        .pieces = {body.substr(0, kMiB + 10)},
    }});
    // The server is destroyed at the end of the block, which leaves a port number that was just in
    // use and on which it no longer listens.
    int closedPort = 0;
    {
        Server gone;
        closedPort = gone.port();
    }
    server.script("GET", "/404/model.gguf",
                  {Reply{.status = 404, .body = "nope", .contentType = "text/plain"}});
    server.script("GET", "/cut/model.gguf",
                  {Reply{.contentType = "application/octet-stream",
                         .chunks = {body.substr(0, kMiB), body.substr(kMiB)},
                         .beforeChunk = [](std::size_t index) { return index == 0; }}});
    server.script("GET", "/digest/model.gguf", {file(body)});

    // Errors in the "network" domain leave description empty: the wording comes from elsewhere, so
    // only its presence is checked.
    struct Row {
        const char* name;
        std::string url;
        std::optional<QString> digest;
        QString domain;
        int code;
        QString description; // when the text is ours
        bool partialLeft;
    };
    const Row rows[] = {
        {"HTTP 404", server.url() + "/404/model.gguf", std::nullopt, "Pelnor", 10,
         "HTTP error downloading model.gguf", false},
        {"chunked body cut off", server.url() + "/cut/model.gguf", std::nullopt, "network", 0, "",
         true},
        {"shorter than its length", shortBody.url() + "/model.gguf", std::nullopt, "network", 0, "",
         true},
        {"no server", "http://127.0.0.1:" + std::to_string(closedPort) + "/model.gguf",
         std::nullopt, "network", 0, "", false},
        {"wrong digest", server.url() + "/digest/model.gguf", QString(64, 'a'), "Pelnor", 11,
         "The downloaded file failed its check and was removed. Try again", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A partial file left by the row before would otherwise decide the last check of this one.
        fs::remove(target.string() + ".part");
        std::ofstream(target) << "good";
        auto result = fetch(row.url, row.digest);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().domain, row.domain);
        EXPECT_EQ(result.error().code, row.code);
        EXPECT_FALSE(result.error().localizedDescription.isEmpty());
        if (!row.description.isEmpty()) {
            EXPECT_EQ(result.error().localizedDescription, row.description);
        }
        EXPECT_EQ(pelnor::test::readFile(target), "good");
        EXPECT_EQ(fs::exists(target.string() + ".part"), row.partialLeft);
    }
}

// The digest is taken of the bytes as they arrive, in whatever pieces the transport hands
// over; it must be the installed file's.
TEST_F(Downloads, AFileWithItsDigestIsInstalled) {
    // The chunked reply below splits these MiB + 3 bytes into 7, MiB - 10 and 6 bytes. The pieces
    // are uneven and the last one crosses the MiB mark, so a digest that depended on the piece
    // size would not match.
    const std::string body = bytes(kMiB + 3);
    server.script("GET", "/m/model.gguf", {file(body)});
    server.script(
        "GET", "/chunked/model.gguf",
        {Reply{.contentType = "application/octet-stream",
               .chunks = {body.substr(0, 7), body.substr(7, kMiB - 10), body.substr(kMiB - 3)}}});
    for (const char* path : {"/m/model.gguf", "/chunked/model.gguf"}) {
        SCOPED_TRACE(path);
        // Without this the second path could pass on the file that the first one installed.
        fs::remove(target);
        ASSERT_TRUE(fetch(server.url() + path, QString::fromStdString(sha256Of(body))));
        EXPECT_EQ(pelnor::test::readFile(target), body);
    }
}

TEST_F(Downloads, TheDigestIsTheKnownSha256) {
    // The published test vector of "abc", and the empty file.
    EXPECT_EQ(sha256Of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // A file that does not exist gives an error, not the digest of empty content.
    auto missing = ModelStore::sha256Hex(QString::fromStdString((folder / "none").string()));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().domain, "file");
}

TEST_F(Downloads, AWriteErrorFailsTheDownloadAndKeepsTheInstalledFile) {
    // A file-size limit of 2 MiB stands in for a full disk: the third MiB cannot be written.
    server.script("GET", "/m/model.gguf", {file(bytes(3 * kMiB))});
    std::ofstream(target) << "good";
    // The limit holds for the whole process, not just for this download, so the old one is put
    // back right after the fetch and before any assertion can leave the test.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Going past the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
    // the write fails with an error instead, and that is the path under test.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges.
    limited.rlim_cur = 2 * kMiB;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    auto result = fetch(server.url() + "/m/model.gguf");
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().domain, "file");
    EXPECT_TRUE(result.error().localizedDescription.startsWith("Cannot write model.gguf.part"))
        << result.error().localizedDescription.toStdString();
    EXPECT_EQ(pelnor::test::readFile(target), "good");
}

// With both files in place each step is passed without a transfer: 0.0 at the start, 0.2 after the
// projector's share, 1.0 after the model's, and no value once the download is over.
TEST_F(Downloads, APreciseDownloadWithBothFilesPresentMakesNoRequest) {
    put("Qwen3-ASR-0.6B-GGUF/Qwen3-ASR-0.6B-Q8_0.gguf");
    put("Qwen3-ASR-0.6B-GGUF/mmproj-Qwen3-ASR-0.6B-Q8_0.gguf");
    ModelStore store(kDevice, sources(), clock);
    std::vector<std::optional<double>> seen;
    track(store, seen);
    QSignalSpy downloading(&store, &ModelStore::downloadingChanged);

    QCoro::waitFor(store.downloadPreciseModel("0.6B"));
    EXPECT_EQ(seen, (std::vector<std::optional<double>>{0.0, 0.2, 1.0, std::nullopt}));
    EXPECT_EQ(downloading.count(), 2); // the key, then none
    EXPECT_TRUE(server.requests().empty());
    const QString log = loggedText();
    EXPECT_TRUE(log.contains("[models] downloading Qwen3-ASR 0.6B (~970 MB)"));
    EXPECT_TRUE(log.contains("[models] download finished: installed=true error=nil"));
}

TEST_F(Downloads, APreciseDownloadFetchesTheProjectorThenTheModel) {
    // At 3.5 MiB the three reports become 0.2 + 0.8 × 1/3.5 = 0.428, then 0.657 and 0.885, and
    // these are published as 0.42, 0.65 and 0.88. The projector is only a few bytes long, so it
    // reaches no MiB mark and adds no value of its own.
    const std::string model = bytes(3 * kMiB + kMiB / 2);
    server.script("GET",
                  "/ggml-org/Qwen3-ASR-1.7B-GGUF/resolve/main/mmproj-Qwen3-ASR-1.7B-Q8_0.gguf",
                  {file("projector")});
    server.script("GET", "/ggml-org/Qwen3-ASR-1.7B-GGUF/resolve/main/Qwen3-ASR-1.7B-Q8_0.gguf",
                  {file(model)});
    ModelStore store(kDevice, sources(), clock);
    std::vector<std::optional<double>> seen;
    track(store, seen);

    QCoro::waitFor(store.downloadPreciseModel("1.7B"));
    // The list keeps the order of arrival, so the next two checks also prove that the projector
    // comes first.
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(server.requests()[0].path.ends_with("/mmproj-Qwen3-ASR-1.7B-Q8_0.gguf"));
    EXPECT_TRUE(server.requests()[1].path.ends_with("/Qwen3-ASR-1.7B-Q8_0.gguf"));
    EXPECT_EQ(pelnor::test::readFile(models() / "Qwen3-ASR-1.7B-GGUF/Qwen3-ASR-1.7B-Q8_0.gguf"),
              model);
    EXPECT_EQ(store.installedSizes(), QSet<QString>{"1.7B"});
    EXPECT_EQ(store.lastError(), std::nullopt);
    EXPECT_EQ(store.downloading(), std::nullopt);
    // The projector is the first 0.2; the model's MiB reports fill the other 0.8.
    EXPECT_EQ(seen, (std::vector<std::optional<double>>{0.0, 0.42, 0.65, 0.88, 1.0, std::nullopt}));
}

TEST_F(Downloads, APreciseModelThatIsNotFoundLeavesTheSizeUninstalled) {
    const std::string base = "/ggml-org/Qwen3-ASR-0.6B-GGUF/resolve/main/";
    server.script("GET", base + "mmproj-Qwen3-ASR-0.6B-Q8_0.gguf", {file("projector")});
    // Replies are used up in order: the first attempt gets the 404, the second one the file.
    server.script("GET", base + "Qwen3-ASR-0.6B-Q8_0.gguf",
                  {Reply{.status = 404, .body = "Entry not found", .contentType = "text/plain"},
                   file("model")});
    ModelStore store(kDevice, sources(), clock);

    QCoro::waitFor(store.downloadPreciseModel("0.6B"));
    EXPECT_EQ(store.lastError(), "HTTP error downloading Qwen3-ASR-0.6B-Q8_0.gguf");
    // The projector alone does not make the size installed; both files are needed.
    EXPECT_TRUE(store.installedSizes().isEmpty());
    EXPECT_EQ(store.progress(), std::nullopt);
    EXPECT_TRUE(exists("Qwen3-ASR-0.6B-GGUF/mmproj-Qwen3-ASR-0.6B-Q8_0.gguf"));
    EXPECT_TRUE(loggedText().contains(
        "[models] download finished: installed=false error=HTTP error downloading "
        "Qwen3-ASR-0.6B-Q8_0.gguf"));

    // The next attempt skips the projector it already has.
    server.clear_requests();
    QCoro::waitFor(store.downloadPreciseModel("0.6B"));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(server.requests()[0].path.ends_with("/Qwen3-ASR-0.6B-Q8_0.gguf"));
    EXPECT_EQ(store.installedSizes(), QSet<QString>{"0.6B"});
    // A successful attempt also clears the error that the failed one left.
    EXPECT_EQ(store.lastError(), std::nullopt);
}

// Three files make up this model: the tokens and the model from the first server, the voice
// detector from the second. The change of the installed state is signalled once for the set, not
// once for each file.
TEST_F(Downloads, TheBasicModelComesFromBothServers) {
    const std::string repo =
        "/voices/sherpa-onnx-sense-voice-zh-en-ja-ko-yue-2024-07-17/resolve/main/";
    server.script("GET", repo + "tokens.txt", {file("tokens")});
    server.script("GET", repo + "model.int8.onnx", {file("model")});
    code.script("GET", "/k2-fsa/sherpa-onnx/releases/download/asr-models/silero_vad.onnx",
                {file("vad")});
    ModelStore store(kDevice, sources(), clock);
    QSignalSpy installed(&store, &ModelStore::basicInstalledChanged);

    QCoro::waitFor(store.downloadBasicModel());
    EXPECT_TRUE(store.basicInstalled());
    EXPECT_EQ(installed.count(), 1);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(server.requests()[0].path.ends_with("/tokens.txt"));
    EXPECT_TRUE(server.requests()[1].path.ends_with("/model.int8.onnx"));
    EXPECT_EQ(code.requests().size(), 1u);
    EXPECT_EQ(pelnor::test::readFile(models() / "sense-voice/silero_vad.onnx"), "vad");
    const QString log = loggedText();
    EXPECT_TRUE(log.contains("[models] downloading the basic recognition model (~240 MB)"));
    EXPECT_TRUE(log.contains("[models] basic model download finished: installed=true error=nil"));
}

TEST_F(Downloads, AModelFolderThatCannotBeMadeFailsTheDownload) {
    // An ordinary file sits where the model's folder should be, so creating the folder fails. This
    // happens before any request goes out, as the two empty lists at the end show.
    put("sense-voice", "a file in the folder's place");
    ModelStore store(kDevice, sources(), clock);
    QCoro::waitFor(store.downloadBasicModel());
    ASSERT_TRUE(store.lastError());
    EXPECT_TRUE(store.lastError()->startsWith("Cannot create the folder "));
    EXPECT_FALSE(store.basicInstalled());
    EXPECT_EQ(store.downloading(), std::nullopt);
    EXPECT_EQ(store.progress(), std::nullopt);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(code.requests().empty());
}

// The caller passes no digest here: the store has its own for this model, and the scripted body
// cannot match it. The test runs once on an empty folder and once over an installed model, which
// has to survive the failed replacement.
TEST_F(Downloads, ASearchModelThatFailsItsCheckIsNeverInstalled) {
    server.script("GET",
                  "/gpustack/bge-m3-GGUF/resolve/2d48f1737679ad900d5c26c5aad5410e9c70fdca/"
                  "bge-m3-Q4_K_M.gguf",
                  {file("almost the model")});
    for (bool earlierModel : {false, true}) {
        SCOPED_TRACE(earlierModel ? "over a good model" : "no model before");
        fs::remove_all(models() / "search");
        if (earlierModel) {
            // A sparse file with the right number of bytes already counts as installed, although
            // its content is all zeros. So searchInstalled() goes by size here, and the digest
            // matters only while downloading.
            sparse(kSearch, ModelStore::kSearchModelBytes);
        }
        // A new store for each round, so that it starts from the files as this round has laid them
        // out.
        ModelStore store(kDevice, sources(), clock);
        QCoro::waitFor(store.downloadSearchModel());
        EXPECT_EQ(store.lastError(),
                  "The downloaded file failed its check and was removed. Try again");
        EXPECT_EQ(store.searchInstalled(), earlierModel);
        EXPECT_EQ(exists(kSearch), earlierModel);
        EXPECT_FALSE(exists(kSearch + ".part"));
        if (earlierModel) {
            EXPECT_EQ(fs::file_size(models() / kSearch),
                      static_cast<std::uintmax_t>(ModelStore::kSearchModelBytes));
        }
    }
    const QString log = loggedText();
    EXPECT_TRUE(log.contains("[models] downloading the search model (~440 MB)"));
    EXPECT_TRUE(log.contains("[models] search model: installed=false error=The downloaded file "
                             "failed its check and was removed. Try again"));
}

TEST_F(Downloads, TheCheckMessageFollowsTheInterfaceLanguage) {
    L10n::setLang("zh");
    EXPECT_EQ(ModelStoreError::checkFailed().localizedDescription,
              "下载的文件校验不符，已删除，请重试");
    // The language is shared by the whole process, and the other tests compare English messages.
    // The check above is an EXPECT, so the test reaches this line even when that check fails.
    L10n::setLang("en");
    EXPECT_EQ(ModelStoreError::checkFailed().code, 11);
}

TEST_F(Downloads, OneDownloadOfAModelRunsAtATime) {
    // Holds the projector's reply back on the server side, which keeps the download running for as
    // long as the test needs it to.
    ReplyGate gate;
    const std::string base = "/ggml-org/Qwen3-ASR-0.6B-GGUF/resolve/main/";
    server.script(
        "GET", base + "mmproj-Qwen3-ASR-0.6B-Q8_0.gguf",
        {Reply{.contentType = "application/octet-stream",
               .chunks = {"projector"},
               .beforeChunk = [side = gate.side()](std::size_t) { return side.block(); }}});
    server.script("GET", base + "Qwen3-ASR-0.6B-Q8_0.gguf", {file("model")});
    ModelStore store(kDevice, sources(), clock);
    ModelStore other(kDevice, sources(), clock);

    auto running = store.downloadPreciseModel("0.6B");
    // Returns once the server is about to send the held chunk, so the request has certainly been
    // made when the state is looked at.
    gate.waitUntilReached();
    ASSERT_EQ(store.downloading(), "0.6B");

    // Another download of this store, and the same model in another store, are refused.
    QCoro::waitFor(store.downloadBasicModel());
    QCoro::waitFor(other.downloadPreciseModel("0.6B"));
    EXPECT_EQ(store.downloading(), "0.6B");
    EXPECT_EQ(other.downloading(), std::nullopt);
    EXPECT_EQ(other.progress(), std::nullopt);
    // Still only the projector's request: the two refused downloads asked the server for nothing.
    EXPECT_EQ(server.requests().size(), 1u);

    // While it runs, reported fractions are published rounded down to whole percent.
    struct Row {
        double reported;
        double published;
    };
    // Values outside 0 to 1 are clamped and NaN counts as 0. The 0.29 row guards the rounding:
    // 0.29 × 100 is slightly below 29 in binary floating point, so a plain floor would publish
    // 0.28. The NaN row comes last and leaves 0.0 behind, which the check after the loop relies
    // on.
    const Row rows[] = {{1.37, 1.0},   {0.999, 0.99},
                        {-1, 0.0},     {0.29, 0.29},
                        {0.5049, 0.5}, {std::numeric_limits<double>::quiet_NaN(), 0.0}};
    for (const Row& row : rows) {
        store.setProgress(row.reported);
        ASSERT_TRUE(store.progress());
        EXPECT_DOUBLE_EQ(*store.progress(), row.published) << row.reported;
    }
    QSignalSpy unchanged(&store, &ModelStore::progressChanged);
    // Rounds down to 0.0, the value already published, so no signal is sent.
    store.setProgress(0.001);
    EXPECT_EQ(unchanged.count(), 0);

    gate.open();
    QCoro::waitFor(std::move(running));
    EXPECT_EQ(store.installedSizes(), QSet<QString>{"0.6B"});
    EXPECT_EQ(store.downloading(), std::nullopt);

    // A fraction that arrives after the finish changes nothing.
    store.setProgress(0.5);
    EXPECT_EQ(store.progress(), std::nullopt);

    // Once the first has finished, the other store may download the model.
    QCoro::waitFor(other.downloadPreciseModel("0.6B"));
    EXPECT_EQ(other.installedSizes(), QSet<QString>{"0.6B"});
}

TEST_F(Downloads, ACancelledDownloadEndsWithoutAnErrorAndLeavesNoPartialFile) {
    // The model comes slowly: its first MiB, then nothing until the test lets the rest go.
    ReplyGate gate;
    const std::string base = "/ggml-org/Qwen3-ASR-0.6B-GGUF/resolve/main/";
    server.script("GET", base + "mmproj-Qwen3-ASR-0.6B-Q8_0.gguf", {file("projector")});
    const std::string body = bytes(3 * kMiB);
    server.script(
        "GET", base + "Qwen3-ASR-0.6B-Q8_0.gguf",
        {Reply{.contentType = "application/octet-stream",
               .chunks = {body.substr(0, kMiB), body.substr(kMiB, kMiB), body.substr(2 * kMiB)},
               .beforeChunk =
                   [side = gate.side()](std::size_t index) { return index == 0 || side.block(); }},
         file(body)});
    ModelStore store(kDevice, sources(), clock);
    store.cancelDownload(); // nothing runs: nothing to stop, and nothing kept for the next

    // Hides the fixture's member of the same name: this is the model's own folder.
    const fs::path folder = ModelStore::modelFolder("0.6B").toStdString();
    const fs::path model = folder / "Qwen3-ASR-0.6B-Q8_0.gguf";
    const fs::path partial = folder / "Qwen3-ASR-0.6B-Q8_0.gguf.part";
    // The projector's end comes back through the event loop before the model is asked for.
    ASSERT_NO_FATAL_FAILURE(cancelWhileWriting(store, store.downloadPreciseModel("0.6B"), partial,
                                               gate, QStringLiteral("0.6B")));
    // A cancel leaves the size uninstalled and removes the partial file, unlike a connection that
    // breaks off, which keeps it.
    EXPECT_TRUE(store.installedSizes().isEmpty());
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_FALSE(fs::exists(model));
    EXPECT_TRUE(fs::exists(folder / "mmproj-Qwen3-ASR-0.6B-Q8_0.gguf"))
        << "the file finished before the cancel stays";
    EXPECT_TRUE(loggedText().contains("[models] download cancelled: 0.6B"));

    // The next download starts afresh and is not cancelled by the last one's cancel.
    QCoro::waitFor(store.downloadPreciseModel("0.6B"));
    EXPECT_EQ(store.installedSizes(), QSet<QString>{"0.6B"});
    // The whole body is compared, so a file that still held the cancelled attempt's first MiB
    // twice would fail here.
    EXPECT_EQ(pelnor::test::readFile(model.string()), body);
}

// A model being downloaded is marked across all stores, as the refusal in the test for one
// download at a time shows. A store that goes away in the middle must give that mark up, or the
// model could not be downloaded again in this process.
TEST_F(Downloads, AStoreClosedDuringADownloadLetsTheModelBeDownloadedAgain) {
    ReplyGate gate;
    const std::string base = "/ggml-org/Qwen3-ASR-0.6B-GGUF/resolve/main/";
    server.script("GET", base + "mmproj-Qwen3-ASR-0.6B-Q8_0.gguf",
                  {Reply{.contentType = "application/octet-stream",
                         .chunks = {"projector"},
                         .beforeChunk = [side = gate.side()](std::size_t) { return side.block(); }},
                   file("projector")});
    server.script("GET", base + "Qwen3-ASR-0.6B-Q8_0.gguf", {file("model")});
    // Held by pointer so that the test can destroy the store while its task is still running.
    auto closing = std::make_unique<ModelStore>(kDevice, sources(), clock);
    auto running = closing->downloadPreciseModel("0.6B");
    gate.waitUntilReached();
    // The order matters: the store goes first and only then is the reply let through, so the rest
    // of the download runs without its store. The task must still come to an end, or the wait
    // below would hang.
    closing.reset();
    gate.open();
    QCoro::waitFor(std::move(running));

    ModelStore store(kDevice, sources(), clock);
    QCoro::waitFor(store.downloadPreciseModel("0.6B"));
    EXPECT_EQ(store.installedSizes(), QSet<QString>{"0.6B"});
}

} // namespace

} // namespace corvela::test
