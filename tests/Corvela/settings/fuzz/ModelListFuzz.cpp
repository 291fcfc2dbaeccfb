// Fuzz target of a provider's model list: a provider on loopback answers the listing request
// with the input, its first byte picking the status and the rest the body. The client gives
// the listed ids or a failure with a message, and the key never shows in that message.
#include "settings/ApiClient.h"

#include "FakeHttpServer.h"
#include "runtime/Clock.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

using corvela::AiProvider;
using corvela::ApiClient;
using pelnor::test::FakeHttpServer;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "model list fuzz: %s\n", what);
        std::abort();
    }
}

std::mutex replyMutex;
FakeHttpServer::Reply reply;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_model_list";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static FakeHttpServer* server = [] {
        auto* made = new FakeHttpServer;
        made->fallback([](const FakeHttpServer::Request&) {
            const std::lock_guard lock(replyMutex);
            return reply;
        });
        return made;
    }();
    static QNetworkAccessManager network;
    static ApiClient client(network, pelnor::system_clock());
    if (size == 0) {
        return 0;
    }
    static constexpr std::array statuses = {200, 201, 204, 301, 400, 401, 403,
                                            404, 405, 413, 422, 429, 500, 501};
    {
        const std::lock_guard lock(replyMutex);
        reply = {.status = statuses[data[0] % statuses.size()],
                 .body = std::string(reinterpret_cast<const char*>(data) + 1, size - 1)};
    }
    const QString key = QStringLiteral("sk-fuzz-9f8e7d6c5b4a");
    AiProvider entry = AiProvider::find(data[0] % 2 == 0 ? "openai" : "anthropic");
    const QString endpoint = QString::fromStdString(server->url()) + QStringLiteral("/v1");
    entry.baseUrl = endpoint;
    const auto models = QCoro::waitFor(client.listModels(endpoint, key, entry));
    server->clear_requests();
    if (models) {
        return 0;
    }
    const QString message = corvela::errorMessage(models.error());
    check(!message.isEmpty(), "a failure without a message");
    check(!message.contains(key) ||
              std::string_view(reinterpret_cast<const char*>(data), size).find(key.toStdString()) !=
                  std::string_view::npos,
          "the key in a failure's message");
    return 0;
}
