// The model store's own file downloads from a loopback server: a 256 MiB model streamed to
// disk through the 1 MiB write buffer, the same with the SHA-256 check of the finished file
// before it is installed, and the check alone (4 MiB reads). The "rssGrowthMiB" counter (the
// peak resident memory while the benchmark runs, beyond what was resident when it began with
// the server's copy of the file; the peak is reset first, so no earlier benchmark's counts)
// shows that the transfer never holds the file in memory. The server is a bare socket that writes
// its answer from memory, so that the client is what is measured; BM_BareSocketWritingToAFile is
// the limit in the same run: a bare socket client writing the same payload to a file and syncing
// it. The digest is taken as the bytes arrive, so the checked download is held to it too.
#include "recognition/ModelStore.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include "DownloadPayload.h"
#include "LoopbackListener.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;
using corvela::ModelStore;

using pelnor::bench::payload;
constexpr std::size_t kSize = pelnor::bench::kPayloadSize;

void application() {
    static int argc = 1;
    static char name[] = "bench_model_download";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// A figure of /proc/self/status ("VmRSS", "VmHWM") in MiB.
double statusMiB(std::string_view field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
            return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
        }
    }
    return 0;
}

// Makes the peak resident memory start again from what is resident now.
void resetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Server {
    pelnor::test::LoopbackListener listener{[](int connection, const std::string&) {
        pelnor::bench::sendAnswer(connection, "HTTP/1.1 200 OK", payload());
    }};
    fs::path folder =
        fs::temp_directory_path() / ("pelnor-bench-models-" + std::to_string(getpid()));

    Server() { fs::create_directories(folder); }
    ~Server() { fs::remove_all(folder); }

    QString source() const { return QString::fromStdString(listener.url() + "/model.gguf"); }
    QString destination() const { return QString::fromStdString((folder / "model.gguf").string()); }
};

void download(benchmark::State& state, bool checked) {
    application();
    payload(); // built before the memory baseline
    Server server;
    std::optional<QString> digest;
    if (checked) {
        std::ofstream(server.folder / "reference", std::ios::binary) << payload();
        digest =
            *ModelStore::sha256Hex(QString::fromStdString((server.folder / "reference").string()));
        fs::remove(server.folder / "reference");
    }
    resetPeakResident();
    const double baseline = statusMiB("VmRSS");
    pelnor::bench::modelStoreDownloads(state, server.source(), server.destination(), digest);
    state.counters["rssGrowthMiB"] = statusMiB("VmHWM") - baseline;
}

void BM_DownloadFile(benchmark::State& state) {
    download(state, false);
}
BENCHMARK(BM_DownloadFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DownloadFileWithDigestCheck(benchmark::State& state) {
    download(state, true);
}
BENCHMARK(BM_DownloadFileWithDigestCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareSocketWritingToAFile(benchmark::State& state) {
    payload();
    Server server;
    pelnor::bench::bareSocketDownloads(state, server.listener.url(), "/model.gguf",
                                       server.destination().toStdString());
}
BENCHMARK(BM_BareSocketWritingToAFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha256OfAModelFile(benchmark::State& state) {
    Server server;
    std::ofstream(server.destination().toStdString(), std::ios::binary) << payload();
    for (auto _ : state) {
        auto digest = ModelStore::sha256Hex(server.destination());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_Sha256OfAModelFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
