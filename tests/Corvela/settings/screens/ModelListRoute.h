#pragma once

#include "FakeHttpServer.h"

namespace corvela::test {

// A chat-completions service's model list on a loopback server that knows the one key
// "sk-right": a wrong key gets the service's 401 error, the right one two models.
inline void serveModelListForOneKey(pelnor::test::FakeHttpServer& server) {
    using pelnor::test::FakeHttpServer;
    server.on("GET", "/v1/models", [](const FakeHttpServer::Request& request) {
        if (request.header("authorization") != "Bearer sk-right") {
            return FakeHttpServer::Reply{.status = 401,
                                         .body = R"({"error":{"message":"Incorrect API key"}})"};
        }
        return FakeHttpServer::Reply{.body = R"({"data":[{"id":"m-large"},{"id":"m-small"}]})"};
    });
}

} // namespace corvela::test
