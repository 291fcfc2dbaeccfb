// The model store's own file downloads from a loopback server: a 256 MiB model streamed to
// disk through the 1 MiB write buffer, the same with the SHA-256 check of the finished file
// before it is installed, and the check alone (4 MiB reads). The "rssGrowthMiB" counter (peak
// resident memory beyond the server's copy of the file) shows that the transfer never holds
// the file in memory. The server is a bare socket that writes its answer from memory, so that
// the client is what is measured.
#include "recognition/ModelStore.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include "LoopbackListener.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

namespace {

namespace fs = std::filesystem;
using corvela::ModelStore;

constexpr std::size_t kSize = 256u << 20;

const std::string& payload() {
    static const std::string bytes = [] {
        std::string data(kSize, '\0');
        for (std::size_t i = 0; i < data.size(); ++i) {
            data[i] = static_cast<char>((i * 2654435761u) >> 24);
        }
        return data;
    }();
    return bytes;
}

void application() {
    static int argc = 1;
    static char name[] = "bench_model_download";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

double maxRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct Server {
    pelnor::test::LoopbackListener listener{[](int connection, const std::string&) {
        const std::string& body = payload();
        std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nConnection: close\r\n\r\n";
        using pelnor::test::LoopbackListener;
        if (LoopbackListener::send(connection, head.data(), head.size())) {
            LoopbackListener::send(connection, body.data(), body.size());
        }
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
    const double baseline = maxRssMiB();
    for (auto _ : state) {
        auto result = QCoro::waitFor(ModelStore::downloadFile(server.source(), server.destination(),
                                                              {}, pelnor::system_clock(), digest));
        if (!result) {
            state.SkipWithError(result.error().localizedDescription.toStdString());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
    state.counters["rssGrowthMiB"] = maxRssMiB() - baseline;
}

void BM_DownloadFile(benchmark::State& state) {
    download(state, false);
}
BENCHMARK(BM_DownloadFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DownloadFileWithDigestCheck(benchmark::State& state) {
    download(state, true);
}
BENCHMARK(BM_DownloadFileWithDigestCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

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
