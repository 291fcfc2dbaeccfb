// Fuzz target of the model hub's tree listing: a hub on loopback answers every listing request
// with the input, its first line as the "Link" header and the rest as the body. The lister must
// end (pages and folders are bounded) with files or an error.
#include "hub/download/HubTreeLister.h"

#include "FakeHttpServer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>

namespace {

using pelnor::test::FakeHttpServer;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "hub listing fuzz: %s\n", what);
        std::abort();
    }
}

std::mutex pageMutex;
std::string link;
std::string body;

FakeHttpServer& hub() {
    static FakeHttpServer* server = [] {
        auto* made = new FakeHttpServer;
        made->fallback([](const FakeHttpServer::Request&) {
            const std::lock_guard lock(pageMutex);
            FakeHttpServer::Reply reply{.body = body};
            if (!link.empty()) {
                reply.headers.emplace("Link", link);
            }
            return reply;
        });
        for (const char* name : {"MODEL_REGISTRY_URL", "https_proxy", "http_proxy", "HTTPS_PROXY",
                                 "HTTP_PROXY", "ALL_PROXY", "all_proxy", "HF_TOKEN",
                                 "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) {
            ::unsetenv(name);
        }
        ::setenv("REGISTRY_URL", made->url().c_str(), 1);
        return made;
    }();
    return *server;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FakeHttpServer& server = hub();
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        const std::lock_guard lock(pageMutex);
        const auto end = input.find('\n');
        link = end == std::string::npos ? std::string() : input.substr(0, end);
        // A header value holds no line breaks; the server would refuse to send one.
        std::erase_if(link, [](char c) { return c == '\r' || c == '\0'; });
        body = end == std::string::npos ? input : input.substr(end + 1);
    }
    const pelnor::speech::HubSession session;
    try {
        const auto files = pelnor::speech::HubTreeLister::listTree(
            "org/repo", "main", "", session, [](const std::string&, bool) { return true; });
        for (const auto& file : files) {
            check(!file.path.empty(), "a listed file without a path");
        }
    } catch (const std::exception&) {
        // A refused listing is an answer; only a crash, hang or sanitizer report is a finding.
    }
    server.clear_requests();
    return 0;
}
