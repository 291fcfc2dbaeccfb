// Download throughput from a loopback model hub: one large file streamed to disk and synced
// before it counts as complete, and the same file through the whole repository download,
// listing and digest check included; the model
// store's own downloader of the same file from the same server (streamed and synced; then with
// its digest check); and, in the same run, the limit both clients are held to:
// BM_BareSocketWritingToAFile, a bare socket client that writes the same payload to a file and
// syncs it. Compare each client's bytes per second with that one. The hub here is a bare socket
// server that writes its answers from memory, so that the client is what is measured (the test
// suite's server library tops out near 350 MB/s on its own).
#include "hub/download/DownloadConfig.h"
#include "hub/download/RepositoryDownload.h"
#include "hub/download/ResumableDownload.h"
#include "hub/http/HubHttp.h"
#include "hub/http/HubSession.h"
#include "hub/models/Repo.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <unistd.h>

#include "DownloadPayload.h"
#include "LoopbackListener.h"

#include <map>

#include <cstdlib>
#include <filesystem>
#include <format>

namespace {

namespace fs = std::filesystem;
using namespace pelnor::speech;

using pelnor::bench::payload;
constexpr std::size_t kSize = pelnor::bench::kPayloadSize;

std::string sha256(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out += std::format("{:02x}", digest[i]);
    }
    return out;
}

// Answers GET requests for fixed paths from memory, one connection at a time.
class LoopbackServer {
public:
    explicit LoopbackServer(std::map<std::string, const std::string*> bodies)
        : bodies_(std::move(bodies)),
          listener_([this](int connection, const std::string& head) { serve(connection, head); }) {}
    std::string url() const { return listener_.url(); }

private:
    void serve(int connection, const std::string& head) {
        auto start = head.find(' ') + 1;
        std::string path = head.substr(start, head.find(' ', start) - start);
        auto it = bodies_.find(path);
        const std::string empty;
        const std::string& body = it == bodies_.end() ? empty : *it->second;
        pelnor::bench::sendAnswer(
            connection, it == bodies_.end() ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 200 OK", body);
    }

    std::map<std::string, const std::string*> bodies_;
    pelnor::test::LoopbackListener listener_;
};

struct Hub {
    std::string listing = nlohmann::json::array({{{"type", "file"},
                                                  {"path", "big/model.onnx"},
                                                  {"size", kSize},
                                                  {"lfs", {{"oid", sha256(payload())}}}}})
                              .dump();
    LoopbackServer server{
        {{"/api/models/" + Repo::sortformer.remotePath() + "/tree/main/big", &listing},
         {"/" + Repo::sortformer.remotePath() + "/resolve/main/big/model.onnx", &payload()}}};
    fs::path folder = fs::temp_directory_path() / ("pelnor-bench-" + std::to_string(getpid()));

    Hub() {
        fs::create_directories(folder);
        setenv("REGISTRY_URL", server.url().c_str(), 1);
    }
    ~Hub() { fs::remove_all(folder); }
};

void BM_BareSocketWritingToAFile(benchmark::State& state) {
    Hub hub;
    pelnor::bench::bareSocketDownloads(state, hub.server.url(),
                                       "/" + Repo::sortformer.remotePath() +
                                           "/resolve/main/big/model.onnx",
                                       (hub.folder / "model.onnx").string());
}
BENCHMARK(BM_BareSocketWritingToAFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StreamOneLargeFile(benchmark::State& state) {
    Hub hub;
    HubSession session;
    auto url = *Url::parse(hub.server.url() + "/" + Repo::sortformer.remotePath() +
                           "/resolve/main/big/model.onnx");
    for (auto _ : state) {
        fs::path partial = hub.folder / "model.onnx.partial";
        state.PauseTiming();
        DownloadUtils::removePartialFile(partial);
        state.ResumeTiming();
        auto done = DownloadUtils::resumableDownload(
            1, "big/model.onnx", DownloadUtils::authorizedRequest(url, 60), partial,
            DownloadUtils::validatorFile(partial), static_cast<std::int64_t>(kSize), 0, 0, session,
            {});
        benchmark::DoNotOptimize(done);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_StreamOneLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RepositoryDownloadOfOneLargeFile(benchmark::State& state) {
    Hub hub;
    DownloadConfig config;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(hub.folder / "big");
        state.ResumeTiming();
        DownloadUtils::downloadRepo(Repo::sortformer, "big", hub.folder, config, {}, {});
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_RepositoryDownloadOfOneLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void modelStoreDownload(benchmark::State& state, bool checked) {
    static int argc = 1;
    static char name[] = "bench_hub_download";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    Hub hub;
    const QString source = QString::fromStdString(
        hub.server.url() + "/" + Repo::sortformer.remotePath() + "/resolve/main/big/model.onnx");
    const QString destination = QString::fromStdString((hub.folder / "model.onnx").string());
    std::optional<QString> digest;
    if (checked) {
        digest = QString::fromStdString(sha256(payload()));
    }
    pelnor::bench::modelStoreDownloads(state, source, destination, digest);
}

void BM_ModelStoreDownloadOfTheSameFile(benchmark::State& state) {
    modelStoreDownload(state, false);
}
BENCHMARK(BM_ModelStoreDownloadOfTheSameFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ModelStoreDownloadWithDigestCheck(benchmark::State& state) {
    modelStoreDownload(state, true);
}
BENCHMARK(BM_ModelStoreDownloadWithDigestCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
