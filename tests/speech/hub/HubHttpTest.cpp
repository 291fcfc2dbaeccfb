#include "hub/http/HubHttp.h"
#include "hub/download/DownloadError.h"
#include "hub/http/HubSession.h"
#include "hub/http/ModelRegistry.h"
#include "hub/http/UrlError.h"

#include "FakeHttpServer.h"
#include "RawHttpServer.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace pelnor::speech {
namespace {

namespace fs = std::filesystem;
using pelnor::test::FakeHttpServer;
using test::ScopedEnv;

HubResponse responseWith(std::vector<std::pair<std::string, std::string>> headers, int status = 200,
                         std::int64_t length = -1) {
    HubResponse response;
    response.statusCode = status;
    response.headers = std::move(headers);
    response.expectedContentLength = length;
    return response;
}

DownloadError downloadErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const DownloadError& e) {
        return e;
    }
    ADD_FAILURE() << "no DownloadError thrown";
    return DownloadError::invalidResponse();
}

TEST(HubToken, FirstSetVariableWinsUnchanged) {
    ScopedEnv env;
    env.clearHubVariables();
    EXPECT_EQ(DownloadUtils::hubToken(), std::nullopt);
    env.set("HUGGINGFACEHUB_API_TOKEN", "third");
    EXPECT_EQ(DownloadUtils::hubToken(), "third");
    env.set("HUGGING_FACE_HUB_TOKEN", "second");
    EXPECT_EQ(DownloadUtils::hubToken(), "second");
    env.set("HF_TOKEN", "");
    EXPECT_EQ(DownloadUtils::hubToken(), "");
}

TEST(HubToken, SentOnlyToTheHubsOrigin) {
    ScopedEnv env;
    env.clearHubVariables().set("REGISTRY_URL", "http://127.0.0.1:4000").set("HF_TOKEN", "");
    auto onHub = DownloadUtils::authorizedRequest(*Url::parse("http://127.0.0.1:4000/x"), 10);
    EXPECT_EQ(onHub.header("Authorization"), "Bearer ");
    EXPECT_EQ(onHub.timeout, 10);
    for (const char* elsewhere :
         {"http://127.0.0.1:4001/x", "https://127.0.0.1:4000/x", "http://evil.test:4000/x"}) {
        EXPECT_EQ(
            DownloadUtils::authorizedRequest(*Url::parse(elsewhere), 10).header("Authorization"),
            std::nullopt)
            << elsewhere;
    }
    env.unset("HF_TOKEN");
    EXPECT_EQ(DownloadUtils::authorizedRequest(*Url::parse("http://127.0.0.1:4000/x"), 10)
                  .header("Authorization"),
              std::nullopt);
}

TEST(HubToken, NeverSentOverPlainHttpToARemoteHub) {
    ScopedEnv env;
    env.clearHubVariables().set("HF_TOKEN", "s3cr3t");
    for (const char* local :
         {"http://localhost:4000", "http://127.0.0.1:4000", "http://[::1]:4000",
          "http://10.1.2.3:4000", "http://192.168.1.5", "https://hub.example.com"}) {
        env.set("REGISTRY_URL", local);
        EXPECT_EQ(DownloadUtils::authorizedRequest(*Url::parse(std::string(local) + "/x"), 10)
                      .header("Authorization"),
                  "Bearer s3cr3t")
            << local;
    }
    for (const char* remote : {"http://hub.example.com", "http://10.example.com:4000",
                               "http://172.217.1.1", "HTTP://Hub.Example.com"}) {
        SCOPED_TRACE(remote);
        env.set("REGISTRY_URL", remote);
        try {
            (void)DownloadUtils::authorizedRequest(*Url::parse(std::string(remote) + "/x"), 10);
            ADD_FAILURE() << "the token went out";
        } catch (const DownloadError& e) {
            EXPECT_EQ(e.kind(), DownloadError::Kind::insecureToken);
            EXPECT_EQ(std::string(e.what()).find("s3cr3t"), std::string::npos);
        }
    }
    // Without a token there is nothing to keep: anonymous requests go anywhere.
    env.unset("HF_TOKEN");
    EXPECT_EQ(DownloadUtils::authorizedRequest(*Url::parse("http://hub.example.com/x"), 10)
                  .header("Authorization"),
              std::nullopt);
}

TEST(HtmlSniff, RecognisesPagesAfterTrimmingAndLowercasing) {
    EXPECT_TRUE(DownloadUtils::looksLikeHTML("   \n<!DOCTYPE HTML><html>"));
    EXPECT_TRUE(DownloadUtils::looksLikeHTML("<?xml version=\"1.0\"?>"));
    EXPECT_TRUE(DownloadUtils::looksLikeHTML("<HTML>"));
    EXPECT_FALSE(DownloadUtils::looksLikeHTML("<div>"));
    EXPECT_FALSE(DownloadUtils::looksLikeHTML("[{\"path\":\"a\"}]"));
    EXPECT_FALSE(DownloadUtils::looksLikeHTML(std::string(600, ' ') + "<html>"));
}

TEST(JsonGuard, RejectsMarkupWithASnippet) {
    EXPECT_NO_THROW(DownloadUtils::ensureJSONResponse("[]", "a"));
    auto tag = downloadErrorOf([] { DownloadUtils::ensureJSONResponse("  <div>oops</div>", "p"); });
    EXPECT_EQ(tag.kind(), DownloadError::Kind::htmlErrorResponse);
    EXPECT_EQ(tag.path(), "p");
    EXPECT_EQ(tag.snippet(), "<div>oops</div>");
    // 150 two-byte characters: the snippet keeps 100 characters.
    std::string page = "<html>";
    for (int i = 0; i < 150; ++i) {
        page += "é";
    }
    EXPECT_EQ(downloadErrorOf([&] { DownloadUtils::ensureJSONResponse(page, "p"); }).snippet(),
              page.substr(0, 6 + 94 * 2));
    // Cut inside a character at byte 512: strict decoding fails, and only the sniff decides.
    std::string cut = "<" + std::string(510, 'a') + "é";
    EXPECT_NO_THROW(DownloadUtils::ensureJSONResponse(cut, "p"));
    std::string cutPage = "<html>" + std::string(505, 'a') + "é";
    auto cutError = downloadErrorOf([&] { DownloadUtils::ensureJSONResponse(cutPage, "p"); });
    EXPECT_EQ(cutError.snippet(), "");
}

TEST(DownloadedFileCheck, ReasonsInOrder) {
    fs::path dir = fs::temp_directory_path() / ("hubcheck-" + std::to_string(getpid()));
    fs::create_directories(dir);
    auto write = [&](const std::string& name, const std::string& content) {
        std::ofstream(dir / name, std::ios::binary) << content;
        return dir / name;
    };
    auto html = responseWith({{"content-type", "Text/HTML; charset=UTF-8"}});
    auto reason = [&](const fs::path& file, const HubResponse* response, std::int64_t size) {
        return downloadErrorOf(
                   [&] { DownloadUtils::validateDownloadedFile(file, response, "m.bin", size); })
            .reason();
    };
    auto good = write("good", "0123456789");
    EXPECT_EQ(reason(good, &html, 10), "server returned Content-Type: text/html; charset=utf-8");
    EXPECT_EQ(reason(write("empty", ""), nullptr, -1), "empty file");
    EXPECT_EQ(reason(dir / "missing", nullptr, 0), "empty file");
    EXPECT_EQ(reason(write("page", "\n<!doctype html>"), nullptr, 0),
              "response body begins with HTML markup");
    EXPECT_EQ(reason(good, nullptr, 11), "size mismatch (expected 11 bytes, got 10)");
    EXPECT_NO_THROW(DownloadUtils::validateDownloadedFile(good, nullptr, "m.bin", 10));
    EXPECT_NO_THROW(DownloadUtils::validateDownloadedFile(good, nullptr, "m.bin", 0));
    EXPECT_NO_THROW(DownloadUtils::validateDownloadedFile(good, nullptr, "m.bin", -1));
    fs::remove_all(dir);
}

TEST(ResponseRule, ValidatorStartAndTotal) {
    EXPECT_EQ(DownloadUtils::resumeValidator(responseWith({{"etag", "\"abc\""}})), "\"abc\"");
    EXPECT_EQ(DownloadUtils::resumeValidator(
                  responseWith({{"etag", "W/\"weak\""}, {"last-modified", "Tue, 1 Jul 2025"}})),
              "Tue, 1 Jul 2025");
    EXPECT_EQ(DownloadUtils::resumeValidator(responseWith({})), std::nullopt);

    auto ranged = responseWith({{"content-range", "bytes 100-199/2000"}}, 206, 100);
    EXPECT_EQ(DownloadUtils::responseStart(ranged, 100).expectedTotal, 2000);
    EXPECT_EQ(DownloadUtils::responseStart(ranged, 100).offset, 100);
    EXPECT_EQ(DownloadUtils::contentRangeStart(ranged), 100);
    auto unknownTotal = responseWith({{"content-range", "bytes 100-199/*"}}, 206, 100);
    EXPECT_EQ(DownloadUtils::responseStart(unknownTotal, 100).expectedTotal, 200);
    auto whole = responseWith({}, 200, 50);
    EXPECT_EQ(DownloadUtils::responseStart(whole, 100).offset, 0);
    EXPECT_EQ(DownloadUtils::responseStart(whole, 100).expectedTotal, 50);
    EXPECT_EQ(DownloadUtils::responseStart(responseWith({}), 0).expectedTotal, -1);
}

TEST(RetryAfter, SecondsAndDates) {
    const double now = 1'700'000'000;
    auto after = [&](const std::string& value) {
        return DownloadUtils::retryAfter(responseWith({{"retry-after", value}}), now);
    };
    EXPECT_EQ(after("120"), 120.0);
    EXPECT_EQ(after("-5"), 0.0);
    EXPECT_EQ(after("1.5"), 1.5);
    EXPECT_EQ(after("nan"), 0.0);
    EXPECT_EQ(after(" 5"), std::nullopt);
    EXPECT_EQ(after("5s"), std::nullopt);
    EXPECT_EQ(after("soon"), std::nullopt);
    // 1700000000 is Tue, 14 Nov 2023 22:13:20 GMT.
    EXPECT_EQ(after("Tue, 14 Nov 2023 22:13:50 GMT"), 30.0);
    // The two older forms that HTTP still asks a client to read.
    EXPECT_EQ(after("Tuesday, 14-Nov-23 22:13:50 GMT"), 30.0);
    EXPECT_EQ(after("Tue Nov 14 22:13:50 2023"), 30.0);
    EXPECT_EQ(after("Mon, 13 Nov 2023 22:13:20 GMT"), 0.0);
    EXPECT_EQ(DownloadUtils::retryAfter(responseWith({}), now), std::nullopt);
}

TEST(HubSession, LoadsBodiesAndReportsTransportFailures) {
    ScopedEnv env;
    env.clearHubVariables();
    FakeHttpServer server;
    server.script("GET", "/page", {{.body = "[1,2]", .headers = {{"X-Test", "yes"}}}});
    HubSession session;
    auto [body, response] = session.data(
        HubRequest{*Url::parse(server.url() + "/page"), 5, {{"Accept", "application/json"}}});
    EXPECT_EQ(body, "[1,2]");
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.header("x-test"), "yes");
    EXPECT_EQ(response.expectedContentLength, 5);
    EXPECT_EQ(server.requests().at(0).header("accept"), "application/json");

    try {
        (void)session.data(HubRequest{*Url::parse("http://127.0.0.1:1/"), 5, {}});
        FAIL() << "expected a transport error";
    } catch (const UrlError& e) {
        EXPECT_EQ(e.code(), UrlError::cannotConnectToHost);
    }
}

TEST(HubSession, TransfersOnManyThreadsAtOnce) {
    // The files of a repository download on threads of their own through one session, each
    // transfer on a connection of its own.
    ScopedEnv env;
    env.clearHubVariables();
    FakeHttpServer server;
    server.script("GET", "/file", {{.body = "data"}});
    HubSession session;
    constexpr int kThreads = 16;
    constexpr int kTransfers = 100;
    std::atomic<int> answered = 0;
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < kTransfers; ++i) {
                    auto [body, response] =
                        session.data(HubRequest{*Url::parse(server.url() + "/file"), 5, {}});
                    if (body == "data" && response.statusCode == 200) {
                        ++answered;
                    }
                }
            });
        }
    }
    EXPECT_EQ(answered, kThreads * kTransfers);
}

TEST(HubSession, AuthorizationDoesNotFollowARedirectToAnotherOrigin) {
    ScopedEnv env;
    env.clearHubVariables();
    FakeHttpServer target;
    target.script("GET", "/file", {{.body = "data"}});
    FakeHttpServer hub;
    hub.script("GET", "/resolve",
               {{.status = 302, .headers = {{"Location", target.url() + "/file"}}}});
    HubSession session;
    auto [body, response] = session.data(
        HubRequest{*Url::parse(hub.url() + "/resolve"), 5, {{"Authorization", "Bearer secret"}}});
    EXPECT_EQ(body, "data");
    EXPECT_EQ(response.url.origin(), Url::parse(target.url())->origin());
    EXPECT_EQ(hub.requests().at(0).header("authorization"), "Bearer secret");
    EXPECT_EQ(target.requests().at(0).header("authorization"), "");
}

// Proxies are libcurl's to read: its rules keep the proxy's credentials, take either case of
// the names and honour "no_proxy".
TEST(HubSession, ProxiesComeFromTheEnvironmentAsLibcurlReadsThem) {
    ScopedEnv env;
    env.clearHubVariables();
    test::RawHttpServer proxy(
        {{.head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", .pieces = {"ok"}}});
    const int port = Url::parse(proxy.url())->port;
    env.set("http_proxy", "http://ada:se%2Fcret@127.0.0.1:" + std::to_string(port));
    HubSession session;
    EXPECT_EQ(session.data(HubRequest{*Url::parse("http://hub.invalid/file.bin"), 5, {}}).first,
              "ok");
    ASSERT_EQ(proxy.requests().size(), 1u);
    const std::string request = proxy.requests().at(0);
    EXPECT_TRUE(request.starts_with("GET http://hub.invalid/file.bin HTTP/1.1")) << request;
    EXPECT_NE(request.find("Proxy-Authorization: Basic YWRhOnNlL2NyZXQ="), std::string::npos)
        << request;

    FakeHttpServer direct;
    direct.script("GET", "/x", {{.body = "direct"}});
    env.set("no_proxy", "127.0.0.1");
    EXPECT_EQ(session.data(HubRequest{*Url::parse(direct.url() + "/x"), 5, {}}).first, "direct");
    EXPECT_EQ(proxy.requests().size(), 1u);
}

} // namespace
} // namespace pelnor::speech
