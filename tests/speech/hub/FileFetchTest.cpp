#include "hub/download/FileFetch.h"
#include "hub/download/DownloadError.h"
#include "hub/http/HubHttp.h"
#include "hub/http/ModelHub.h"

#include "FakeHttpServer.h"
#include "InstantClock.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>

namespace pelnor::speech {
namespace {

using pelnor::test::FakeHttpServer;

class FileFetch : public testing::Test {
protected:
    FileFetch() {
        env.clearHubVariables().set("REGISTRY_URL", server.url()).set("HF_TOKEN", "tok");
        ModelHub::setClock(clock);
    }
    ~FileFetch() override { ModelHub::setClock(nullptr); }

    Url url() const { return *Url::parse(server.url() + "/vocab.json"); }

    DownloadError attemptError() {
        try {
            HubSession session;
            (void)DownloadUtils::fetchFileAttempt("vocab.json", session,
                                                  DownloadUtils::authorizedRequest(url(), 30));
        } catch (const DownloadError& e) {
            return e;
        }
        ADD_FAILURE() << "no DownloadError";
        return DownloadError::invalidResponse();
    }

    test::ScopedEnv env;
    std::shared_ptr<test::InstantClock> clock = std::make_shared<test::InstantClock>();
    FakeHttpServer server;
};

TEST_F(FileFetch, JudgesTheAnswerLikeADownload) {
    server.script("GET", "/vocab.json",
                  {{.status = 200, .body = ""},
                   {.status = 200, .body = "{}", .contentType = "text/html; charset=UTF-8"},
                   {.status = 200, .body = "  <!doctype html><html>"},
                   {.status = 404, .body = "{\"ok\":true}"},
                   {.status = 429, .body = "slow"}});
    EXPECT_EQ(attemptError().reason(), "empty file");
    EXPECT_EQ(attemptError().reason(), "server returned Content-Type: text/html; charset=utf-8");
    EXPECT_EQ(attemptError().reason(), "response body begins with HTML markup");
    EXPECT_EQ(attemptError().kind(), DownloadError::Kind::downloadFailed);
    auto limited = attemptError();
    EXPECT_EQ(limited.kind(), DownloadError::Kind::rateLimited);
    EXPECT_EQ(limited.message(), "Rate limited while fetching vocab.json (HTTP 429)");
}

TEST_F(FileFetch, RetriesAndHonoursRetryAfter) {
    server.script("GET", "/vocab.json",
                  {{.status = 503, .headers = {{"Retry-After", "3"}}},
                   {.status = 500},
                   {.status = 200, .body = "{\"a\":1}"}});
    auto body = ModelHub::fetchFile(url(), "vocab.json", 4, 1.0).get();
    ASSERT_TRUE(body.has_value()) << body.error().description();
    EXPECT_EQ(*body, "{\"a\":1}");
    EXPECT_EQ(clock->delays(), (std::vector<double>{3.0, 2.0}));
    EXPECT_EQ(server.requests().at(2).header("authorization"), "Bearer tok");
}

TEST_F(FileFetch, AuthorisedRequestHandsBackAnyAnswer) {
    server.script("GET", "/vocab.json", {{.status = 404, .body = "missing"}});
    auto answer = ModelHub::fetchWithAuth(url()).get();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->first, "missing");
    EXPECT_EQ(answer->second.statusCode, 404);
}

TEST_F(FileFetch, OfflineBlocksBoth) {
    ModelHub::setOfflineMode(true);
    auto fetched = ModelHub::fetchFile(url(), "vocab.json", 4, 1.0).get();
    auto authorised = ModelHub::fetchWithAuth(url()).get();
    ModelHub::setOfflineMode(false);
    ASSERT_FALSE(fetched.has_value());
    EXPECT_STREQ(fetched.error().as<DownloadError>()->what(),
                 "Sonvera offline mode: fetchFile(vocab.json) blocked");
    ASSERT_FALSE(authorised.has_value());
    EXPECT_EQ(authorised.error().as<DownloadError>()->operation(),
              "fetchWithAuth(" + url().text + ")");
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace pelnor::speech
