// The loopback server is a fixture of many tests; this checks it answers as scripted, over a
// real socket.
#include "FakeHttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace pelnor::test {
namespace {

// Sends one raw request and returns headers and body as they came, reading until the server
// closes. The requests therefore say "Connection: close"; on a connection kept open the read would
// go on waiting. A failed connect gives an empty string, in which no expected text is found.
std::string exchange(int port, const std::string& request) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return "";
    }
    (void)!write(fd, request.data(), request.size());
    std::string reply;
    char buffer[4096];
    ssize_t n;
    // The reply may arrive in pieces, so only the n bytes of each read are appended; 0 at the end
    // and -1 on an error both stop the loop.
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return reply;
}

TEST(FakeHttpServer, ScriptedRepliesInTurnAndCapturedRequests) {
    FakeHttpServer server;
    // The replies are used in turn, 500 and then 200 for the same POST. The path is scripted
    // without its query, and "?x=1" still matches.
    server.script("POST", "/v1/chat/completions",
                  {{.status = 500, .body = "{}"}, {.status = 200, .body = "{\"ok\":true}"}});
    std::string post =
        "POST /v1/chat/completions?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Authorization: Bearer k\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    EXPECT_NE(exchange(server.port(), post).find("500"), std::string::npos);
    auto second = exchange(server.port(), post);
    EXPECT_NE(second.find("200 OK"), std::string::npos);
    EXPECT_NE(second.find("{\"ok\":true}"), std::string::npos);
    auto third =
        exchange(server.port(), "GET /nothing HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_NE(third.find("404"), std::string::npos);

    auto requests = server.requests();
    // The request answered with 404 is recorded as well.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/v1/chat/completions");
    EXPECT_EQ(requests[0].query, "x=1");
    // Sent as "Authorization" and found in lower case, so case does not matter in header names.
    EXPECT_EQ(requests[0].header("authorization"), "Bearer k");
    EXPECT_EQ(requests[0].body, "{}");
}

// The reply is not decoded and keeps the size lines between chunks, so each chunk is looked for by
// itself.
TEST(FakeHttpServer, StreamsChunks) {
    FakeHttpServer server;
    server.script("GET", "/sse",
                  {{.contentType = "text/event-stream", .chunks = {"data: a\n", "data: b\n"}}});
    auto reply =
        exchange(server.port(), "GET /sse HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_NE(reply.find("Transfer-Encoding: chunked"), std::string::npos);
    EXPECT_NE(reply.find("data: a\n"), std::string::npos);
    EXPECT_NE(reply.find("data: b\n"), std::string::npos);
}

} // namespace
} // namespace pelnor::test
