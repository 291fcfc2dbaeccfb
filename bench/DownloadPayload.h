#pragma once

// What the download benchmarks share: the file they serve from memory, the answer that carries
// it over a bare loopback socket, and the model store's download of it, so that the hub's
// download and the model store's are measured on the same bytes in the same way.
#include "recognition/ModelStore.h"

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include "LoopbackListener.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelnor::bench {

inline constexpr std::size_t kPayloadSize = 256u << 20;

// 256 MiB of bytes that neither repeat soon nor compress, made once.
inline const std::string& payload() {
    static const std::string bytes = [] {
        std::string data(kPayloadSize, '\0');
        for (std::size_t i = 0; i < data.size(); ++i) {
            data[i] = static_cast<char>((i * 2654435761u) >> 24);
        }
        return data;
    }();
    return bytes;
}

// Writes an HTTP/1.1 answer (`status` its status line) with `body` to `connection`, which the
// server closes after it.
inline void sendAnswer(int connection, std::string_view status, const std::string& body) {
    const std::string head = std::string(status) +
                             "\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\nConnection: close\r\n\r\n";
    using pelnor::test::LoopbackListener;
    if (LoopbackListener::send(connection, head.data(), head.size())) {
        LoopbackListener::send(connection, body.data(), body.size());
    }
}

// The model store downloads the payload from `source` to `destination` once an iteration,
// checking it against `digest` where one is given.
inline void modelStoreDownloads(benchmark::State& state, const QString& source,
                                const QString& destination, std::optional<QString> digest) {
    for (auto _ : state) {
        auto result = QCoro::waitFor(corvela::ModelStore::downloadFile(
            source, destination, {}, pelnor::system_clock(), digest));
        if (!result) {
            state.SkipWithError(result.error().localizedDescription.toStdString());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPayloadSize);
}

} // namespace pelnor::bench
