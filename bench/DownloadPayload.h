#pragma once

// What the download benchmarks share: the file they serve from memory, the answer that carries
// it over a bare loopback socket, the model store's download of it, and the limit both clients
// are held to: a bare socket client that writes the body to a file in 1 MiB writes and syncs
// it, with no HTTP library, no digest and no progress in between.
#include "recognition/ModelStore.h"

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include "LoopbackListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// One GET of `path` from the loopback server at `port`, its body written to `file` (created
// afresh) and synced; the body's length, or -1 on any failure.
inline std::int64_t bareSocketDownload(int port, const std::string& path, const std::string& file) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::int64_t body = -1;
    if (socket >= 0 && out >= 0 &&
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        std::vector<char> buffer(1u << 20);
        std::size_t filled = 0;
        bool headDone = false;
        bool ok = ::send(socket, request.data(), request.size(), MSG_NOSIGNAL) ==
                  static_cast<ssize_t>(request.size());
        for (ssize_t got = 0;
             ok && (got = ::recv(socket, buffer.data() + filled, buffer.size() - filled, 0)) > 0;) {
            filled += static_cast<std::size_t>(got);
            if (!headDone) {
                const std::string_view seen(buffer.data(), filled);
                const std::size_t end = seen.find("\r\n\r\n");
                if (end == std::string_view::npos) {
                    continue;
                }
                headDone = true;
                body = 0;
                filled -= end + 4;
                std::memmove(buffer.data(), buffer.data() + end + 4, filled);
            }
            if (filled == buffer.size()) {
                ok = ::write(out, buffer.data(), filled) == static_cast<ssize_t>(filled);
                body += static_cast<std::int64_t>(filled);
                filled = 0;
            }
        }
        if (ok && headDone && filled > 0) {
            ok = ::write(out, buffer.data(), filled) == static_cast<ssize_t>(filled);
            body += static_cast<std::int64_t>(filled);
        }
        if (!ok || !headDone || ::fsync(out) != 0) {
            body = -1;
        }
    }
    if (out >= 0) {
        ::close(out);
    }
    if (socket >= 0) {
        ::close(socket);
    }
    return body;
}

// The bare client downloads the payload from the server at `url` ("http://127.0.0.1:port")
// and `path` to `file` once an iteration.
inline void bareSocketDownloads(benchmark::State& state, const std::string& url,
                                const std::string& path, const std::string& file) {
    const int port = std::stoi(url.substr(url.rfind(':') + 1));
    for (auto _ : state) {
        // Each download starts from no file, as the hub's stream does: truncating the last
        // iteration's synced file would charge its freed blocks to this one.
        state.PauseTiming();
        ::unlink(file.c_str());
        state.ResumeTiming();
        if (bareSocketDownload(port, path, file) != static_cast<std::int64_t>(kPayloadSize)) {
            state.SkipWithError("the bare download failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPayloadSize);
}

} // namespace pelnor::bench
