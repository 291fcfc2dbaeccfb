/*
 * Runs the Teams client against a fake Microsoft server and a clock the tests move by hand,
 * covering token renewal and Graph requests. Most tests store an earlier sign-in, ask for a token
 * or a Graph resource, and then compare the result with what the server received, what the secrets
 * hold or what was logged. The access token is cached in the client between calls, so a test's
 * order of requests and clock steps decides whether the next call reaches the token endpoint. The
 * server's behaviour has to be set before the request meant to meet it.
 */
#include "TeamsFixture.h"
#include "WaitUntil.h"

#include "languages/L10n.h"

#include <gtest/gtest.h>

using pelnor::test::waitUntil;

namespace corvela::test {
namespace {

using namespace std::chrono_literals;
using Kind = TeamsFailure::Kind;

// Counts what the token endpoint received. A count that stays the same over a call shows that the
// call used a cached token.
std::size_t tokenCount(const TeamsFixture& f) {
    return f.microsoft.tokenRequests().size();
}

TEST(TeamsTokens, AnAccessTokenServesUntilSixtySecondsBeforeItsLifetimeEnds) {
    const struct {
        const char* name;
        // The lifetime in seconds that the token reply claims; nullopt stands for a reply without
        // one. The cache serves for 60 s less: 600 gives 540 s, a missing value counts as an hour
        // and gives 3540 s, and 1e300 is cut to a day, 86400 - 60 = 86340 s.
        std::optional<double> expiresIn;
        std::chrono::seconds lifetime;
    } cases[] = {
        {"given", 600, 540s},
        {"missing", std::nullopt, 3540s},
        // Past what the clock can count: a day at most.
        {"beyond any clock", 1e300, 86'340s},
    };
    for (const auto& c : cases) {
        TeamsFixture f(TeamsFixture::Web::Fake);
        f.microsoft.expiresIn = c.expiresIn;
        f.storeEarlierSignIn();
        ASSERT_TRUE(f.run(f.teams->accessToken()));
        // Checks both sides of the limit. For the 600 s token the call at 539 s is still served
        // from the cache, and the one at exactly 540 s renews.
        f.clock->advance(c.lifetime - 1s);
        ASSERT_TRUE(f.run(f.teams->accessToken()));
        EXPECT_EQ(tokenCount(f), 1u) << c.name;
        f.clock->advance(1s);
        ASSERT_TRUE(f.run(f.teams->accessToken()));
        EXPECT_EQ(tokenCount(f), 2u) << c.name;
        // The first request had only the stored sign-in to go by, so it must carry that refresh
        // token.
        const auto form = FakeMicrosoft::fields(f.microsoft.tokenRequests()[0].body);
        EXPECT_EQ(form.value("grant_type"), "refresh_token");
        EXPECT_EQ(form.value("refresh_token"), "refresh-earlier");
        EXPECT_EQ(form.value("scope"), Teams::kScope);
    }
}

TEST(TeamsTokens, ARotatedRefreshTokenIsStoredOnlyOnceTheStoredOneIsAWeekOld) {
    const struct {
        // A week is 604800 s, so the two ages lie one second either side of it.
        std::chrono::seconds age;
        bool stored;
    } cases[] = {{604'799s, false}, {604'801s, true}};
    for (const auto& c : cases) {
        TeamsFixture f(TeamsFixture::Web::Fake);
        f.storeEarlierSignIn();
        // Read before the clock moves, so that a rewritten issue time can be told from one left
        // alone.
        const QString issued = f.secrets.value("teams_token_issued");
        f.clock->advance(c.age);
        ASSERT_TRUE(f.run(f.teams->accessToken()));
        const QString token = f.secrets.value("teams_refresh_token");
        // Below a week the secrets keep the earlier token although the service has issued a newer
        // one. Token and issue time must change together, or the age would be measured from the
        // wrong token.
        EXPECT_EQ(token == f.microsoft.currentRefreshToken(), c.stored) << c.age.count();
        EXPECT_EQ(token == "refresh-earlier", !c.stored);
        EXPECT_EQ(f.secrets.value("teams_token_issued") != issued, c.stored);
        EXPECT_EQ(f.secrets.value("teams_account"), "Ada Example");
    }
    // A missing issue time counts as the epoch, so the new token is stored.
    TeamsFixture f(TeamsFixture::Web::Fake);
    // The clock is not advanced in this part, so the age of the sign-in cannot be what causes the
    // new token to be stored.
    f.storeEarlierSignIn();
    f.secrets.setValue("teams_token_issued", "");
    ASSERT_TRUE(f.run(f.teams->accessToken()));
    EXPECT_EQ(f.secrets.value("teams_refresh_token"), f.microsoft.currentRefreshToken());
}

TEST(TeamsTokens, ARefusedRefreshSignsOutAndKeepsNothing) {
    // The failure's description is compared as English text below.
    L10n::setLang("en");
    TeamsFixture f(TeamsFixture::Web::Fake);
    f.storeEarlierSignIn();
    f.microsoft.tokenLifetime = 10s; // Graph holds the token expired long before the cache
    // This request has to succeed first: it leaves an access token in the cache, which the later
    // sign-out must drop.
    ASSERT_TRUE(f.run(f.teams->listChats()));
    f.microsoft.revokeRefreshTokens();
    f.clock->advance(3600s);
    const auto result = f.run(f.teams->graphGET("/me"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::NotConnected);
    EXPECT_EQ(result.error().description(), "Teams is not connected");
    // Only the last two lines are compared, in order: the reason the service gave, then the
    // disconnect it led to.
    EXPECT_EQ(f.logged.mid(f.logged.size() - 2),
              (QStringList{"W [teams] the sign-in is no longer valid: AADSTS70000: The provided "
                           "grant has expired due to it being revoked.",
                           "I [teams] disconnected"}));
    EXPECT_FALSE(f.teams->account());
    EXPECT_FALSE(f.teams->connected());
    // Compares the whole backend, so a leftover account name or issue time would fail here. The
    // refresh token's entry stays, holding "-" in place of the token.
    EXPECT_EQ(f.backend->entries(),
              (std::map<std::string, std::string>{{"teams_refresh_token", "-"}}));
    // No cached token is left to send: the next request fails before reaching Graph.
    const auto graphBefore = f.microsoft.graphRequests().size();
    EXPECT_EQ(f.run(f.teams->graphGET("/me")).error().kind, Kind::NotConnected);
    EXPECT_EQ(f.microsoft.graphRequests().size(), graphBefore);
    f.expectNoSecretsLogged();
}

TEST(TeamsTokens, ARenewalThatReturnsAfterADisconnectKeepsNothing) {
    TeamsFixture f(TeamsFixture::Web::Fake);
    f.storeEarlierSignIn();
    f.clock->advance(8 * 24h); // old enough for a rotated refresh token to be stored
    // A QCoro task runs at once up to its first suspension, so the renewal is already under way
    // when the disconnect comes. Its reply is handled only once waitFor runs the event loop.
    auto renewal = f.teams->accessToken();
    f.teams->disconnect();
    const auto result = QCoro::waitFor(std::move(renewal));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::NotConnected);
    // Shows that the renewal did go out, so the empty result comes from dropping its reply and not
    // from never asking.
    EXPECT_EQ(f.microsoft.tokenRequests().size(), 1u);
    EXPECT_EQ(f.backend->entries(),
              (std::map<std::string, std::string>{{"teams_refresh_token", "-"}}));
    EXPECT_FALSE(f.teams->account());
    f.storeEarlierSignIn("refresh-again");
    EXPECT_TRUE(f.run(f.teams->accessToken())); // a new sign-in renews for itself
    // A second request proves that the late reply's access token was not cached for the next
    // sign-in to pick up.
    EXPECT_EQ(f.microsoft.tokenRequests().size(), 2u);
}

TEST(TeamsTokens, ARefreshThatFailsOtherwiseReachesTheCallerAndKeepsTheSignIn) {
    // One fixture serves all three failures. No renewal succeeds, so nothing is cached and each
    // call has to try the token endpoint again.
    TeamsFixture f(TeamsFixture::Web::Fake);
    f.storeEarlierSignIn();
    f.microsoft.tokenOutage = true;
    const auto outage = f.run(f.teams->accessToken());
    ASSERT_FALSE(outage);
    // An answer with an error status is a sign-in failure; a server that cannot be reached,
    // further down, is a transport failure.
    EXPECT_EQ(outage.error().kind, Kind::SignIn);
    EXPECT_TRUE(outage.error().message.text().endsWith("(HTTP 503)"))
        << outage.error().message.text().toStdString();

    // A token endpoint that sends the request elsewhere: the form with the refresh token is
    // not sent again.
    pelnor::test::FakeHttpServer elsewhere;
    f.microsoft.tokenOutage = false;
    // Status 307 asks for the same method and body at the new address, so a client that followed
    // it would hand the refresh token to another server.
    f.microsoft.server.script(
        "POST", f.microsoft.tokenPath(),
        {{.status = 307, .body = "", .headers = {{"Location", elsewhere.url() + "/token"}}}});
    const auto moved = f.run(f.teams->accessToken());
    ASSERT_FALSE(moved);
    EXPECT_TRUE(moved.error().message.text().endsWith("(HTTP 307)"));
    EXPECT_TRUE(elsewhere.requests().empty());

    // Nothing listens on the service address any more.
    f.settings.setValue(TeamsAddresses::kSetting.toString(), QStringLiteral("http://127.0.0.1:1"));
    const auto unreachable = f.run(f.teams->accessToken());
    ASSERT_FALSE(unreachable);
    EXPECT_EQ(unreachable.error().kind, Kind::Transport);
    EXPECT_EQ(unreachable.error().description(), "cannot connect");
    // Checked after all three failures: none of them may cost the user the sign-in, unlike a
    // refused grant.
    EXPECT_EQ(f.secrets.value("teams_refresh_token"), "refresh-earlier");
    EXPECT_TRUE(f.teams->connected());
}

TEST(TeamsTokens, WithoutRegistrationOrSignInThereIsNoToken) {
    // With false the fixture has no app registration. The stored sign-in is then not enough to get
    // a token.
    TeamsFixture unregistered(TeamsFixture::Web::Fake, false);
    unregistered.storeEarlierSignIn();
    EXPECT_EQ(unregistered.run(unregistered.teams->accessToken()).error().kind, Kind::NotConnected);
    TeamsFixture signedOut(TeamsFixture::Web::Fake);
    EXPECT_EQ(signedOut.run(signedOut.teams->graphGET("/me")).error(),
              TeamsFailure::notConnected());
    EXPECT_TRUE(signedOut.microsoft.server.requests().empty());
}

TEST(TeamsGraph, PathsKeepTheirQueryCharactersAndNextLinksMustStayOnTheGraphHost) {
    TeamsFixture f(TeamsFixture::Web::Fake);
    f.storeEarlierSignIn();
    ASSERT_TRUE(f.run(f.teams->graphGET(Teams::kProfileRequest)));
    // A full address on the service's own host is accepted. Its %2C must arrive as it was, neither
    // decoded to a comma nor encoded again to %252C.
    ASSERT_TRUE(f.run(f.teams->graphGET(f.microsoft.base() + "/v1.0/me?$skiptoken=a%2Cb")));
    const auto requests = f.microsoft.graphRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].query, "$select=id,displayName,userPrincipalName");
    EXPECT_EQ(requests[1].query, "$skiptoken=a%2Cb"); // used unchanged

    pelnor::test::FakeHttpServer elsewhere;
    // Links that must be refused: another port, another scheme, added user information, and
    // localhost in place of 127.0.0.1. The last would reach the same server, so hosts are compared
    // by name and not by where they lead.
    const QString links[] = {
        QString::fromStdString(elsewhere.url()) + "/v1.0/me",
        "https://127.0.0.1:" + QString::number(f.microsoft.server.port()) + "/v1.0/me",
        "http://user@127.0.0.1:" + QString::number(f.microsoft.server.port()) + "/v1.0/me",
        "HTTP://localhost:" + QString::number(f.microsoft.server.port()) + "/v1.0/me",
    };
    for (const QString& link : links) {
        const auto result = f.run(f.teams->graphGET(link));
        ASSERT_FALSE(result) << link.toStdString();
        // Status 0 marks a failure raised before any answer came.
        EXPECT_EQ(result.error(), TeamsFailure::http(0, "unexpected link")) << link.toStdString();
    }
    EXPECT_TRUE(elsewhere.requests().empty());
    // Still the two requests from the start of the test, so no refused link was sent.
    EXPECT_EQ(f.microsoft.graphRequests().size(), 2u);
}

TEST(TeamsGraph, ErrorAnswersBecomeHttpFailuresAndRedirectsAreNotFollowed) {
    TeamsFixture f(TeamsFixture::Web::Fake);
    f.storeEarlierSignIn();
    pelnor::test::FakeHttpServer elsewhere;
    // Longer than the 200 characters a failure keeps of a service's message, so the expected text
    // below is cut.
    const std::string longMessage(300, 'm');
    // Scripted paths include /v1.0, while the cases below leave it out because the client adds it
    // to a bare path.
    f.microsoft.server.script(
        "GET", "/v1.0/forbidden",
        {{.status = 403,
          .body = R"({"error":{"code":"Forbidden","message":")" + longMessage + "\"}}"}});
    f.microsoft.server.script(
        "GET", "/v1.0/moved",
        {{.status = 302, .body = "", .headers = {{"Location", elsewhere.url() + "/v1.0/me"}}}});
    f.microsoft.server.script(
        "GET", "/v1.0/html",
        {{.body = "<html>Sign in to the network</html>", .contentType = "text/html"}});
    f.microsoft.server.script("GET", "/v1.0/broken", {{.body = R"({"value":[)"}});
    // Valid JSON but not an object, which is treated like an answer that is not JSON.
    f.microsoft.server.script("GET", "/v1.0/array", {{.body = "[]"}});
    f.microsoft.server.script(
        "GET", "/v1.0/gateway",
        {{.status = 502, .body = "<html>Bad gateway</html>", .contentType = "text/html"}});
    const struct {
        const char* path;
        // The status is kept even when the body cannot be read, so a 200 can be a failure too. The
        // path /nowhere is not scripted and gets the fake's own 404 message.
        TeamsFailure failure;
    } cases[] = {
        {"/forbidden", TeamsFailure::http(403, QString(200, u'm'))},
        {"/moved", TeamsFailure::http(302, "answer is not JSON")},
        {"/html", TeamsFailure::http(200, "answer is not JSON")},
        {"/broken", TeamsFailure::http(200, "answer is not JSON")},
        {"/array", TeamsFailure::http(200, "answer is not JSON")},
        {"/gateway", TeamsFailure::http(502, "answer is not JSON")},
        {"/nowhere", TeamsFailure::http(404, "Resource not found.")},
    };
    for (const auto& c : cases) {
        const auto result = f.run(f.teams->graphGET(c.path));
        ASSERT_FALSE(result) << c.path;
        EXPECT_EQ(result.error(), c.failure) << c.path;
    }
    EXPECT_EQ(TeamsFailure::http(403, QString(200, u'm')).description(),
              "Microsoft 403: " + QString(200, u'm'));
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(TeamsGraph, ATokenTheServiceHoldsExpiredIsRenewedOnceAndTheRequestRepeated) {
    TeamsFixture f(TeamsFixture::Web::Fake);
    f.storeEarlierSignIn();
    f.microsoft.tokenLifetime = 100s; // shorter than the lifetime the token reply claims
    ASSERT_TRUE(f.run(f.teams->graphGET("/me")));
    // Past the 100 s the service allows but within the lifetime the cache goes by, so the client
    // sends the old token and learns of its expiry from a refusal.
    f.clock->advance(200s);
    const auto result = f.run(f.teams->graphGET("/me"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->value("displayName").toString(), "Ada Example");
    EXPECT_EQ(tokenCount(f), 2u);
    const auto graph = f.microsoft.graphRequests();
    // One request before the clock moved, one refused, one repeated with the renewed token.
    ASSERT_EQ(graph.size(), 3u);
    EXPECT_NE(graph[1].header("authorization"), graph[2].header("authorization"));

    // A token that the caller gave is not renewed.
    const auto given = f.run(f.teams->graphGET("/me", QStringLiteral("not-a-token")));
    ASSERT_FALSE(given);
    EXPECT_EQ(given.error().status, 401);
    EXPECT_EQ(tokenCount(f), 2u);
}

TEST(TeamsGraph, ThrottledRequestsWaitOutRetryAfterOnTheClockAndGoAgain) {
    TeamsFixture f(TeamsFixture::Web::Fake);
    f.storeEarlierSignIn();
    // Fetches the token beforehand, so that the request and sleep counts below change only through
    // Graph calls.
    ASSERT_TRUE(f.run(f.teams->accessToken()));
    // Gives Retry-After in its date form. It is a function because the earlier case advances the
    // clock: a date worked out with the table would lie only 23 s ahead by the time it is used.
    const auto inThirtySeconds = [&f] {
        const auto at = std::chrono::duration_cast<std::chrono::seconds>(
            (f.clock->wall() + 30s).time_since_epoch());
        return QDateTime::fromSecsSinceEpoch(at.count(), QTimeZone::UTC)
            .toString(Qt::RFC2822Date)
            .toLatin1();
    };
    const struct {
        std::function<QByteArray()> header;
        std::chrono::seconds wait;
    } cases[] = {{[] { return QByteArray("7"); }, 7s},
                 {inThirtySeconds, 30s},
                 {[] { return QByteArray(); }, Teams::kDefaultRetryAfter}};
    for (const auto& c : cases) {
        f.microsoft.throttle(1, c.header());
        const auto before = f.microsoft.graphTimes().size();
        auto task = f.teams->graphGET("/me");
        // Each request leaves its time-out on the clock; one sleep more is the pause.
        ASSERT_TRUE(waitUntil([&] {
            // In the first case one token request and one Graph request have left two time-outs,
            // so three pending sleeps mean that the pause has begun. Advancing the clock sooner
            // would use up time the pause has not started to count.
            return f.microsoft.graphTimes().size() == before + 1 &&
                   f.clock->pending_sleeps() == f.microsoft.server.requests().size() + 1;
        }));
        f.clock->advance(c.wait);
        const auto result = QCoro::waitFor(std::move(task));
        ASSERT_TRUE(result) << c.wait.count();
        const auto times = f.microsoft.graphTimes();
        ASSERT_EQ(times.size(), before + 2);
        // The times come from the same clock, so the gap is exactly the pause, with no tolerance
        // needed.
        EXPECT_EQ(times[before + 1] - times[before], c.wait);
    }

    // A pause longer than the longest one kept, or a fourth refusal, reaches the caller.
    f.microsoft.throttle(1, "3600");
    EXPECT_EQ(f.run(f.teams->graphGET("/me")).error().status, 429);
    // Four refusals use up the first attempt and three repeats. The zero wait lets them follow
    // each other without the clock being advanced.
    f.microsoft.throttle(4, "0");
    const auto before = f.microsoft.graphTimes().size();
    EXPECT_EQ(f.run(f.teams->graphGET("/me")).error(),
              TeamsFailure::http(429, "Too many requests"));
    EXPECT_EQ(f.microsoft.graphTimes().size(), before + 4);
}

TEST(TeamsGraph, TheServiceSettingIsTakenOnlyOverHttpsOrOnThisComputer) {
    EXPECT_TRUE(TeamsAddresses::under("https://graph.test.example/"));
    EXPECT_TRUE(TeamsAddresses::under("http://127.0.0.1:8080"));
    EXPECT_TRUE(TeamsAddresses::under("http://localhost:8080"));
    // Plain http is refused for a remote host, and so are an address with a query and a scheme
    // other than http or https.
    EXPECT_FALSE(TeamsAddresses::under("http://graph.test.example"));
    EXPECT_FALSE(TeamsAddresses::under("https://graph.test.example?x=1"));
    EXPECT_FALSE(TeamsAddresses::under("ftp://127.0.0.1"));
    const auto under = TeamsAddresses::under("https://graph.test.example/");
    // The trailing slash of the setting is dropped, so no double slash appears before v1.0.
    EXPECT_EQ(under->graphRoot.toString(), "https://graph.test.example/v1.0");
    EXPECT_EQ(under->token("t.example").toString(),
              "https://graph.test.example/t.example/oauth2/v2.0/token");
    const auto microsoft = TeamsAddresses::microsoft();
    EXPECT_EQ(microsoft.authorize("t.example").toString(),
              "https://login.microsoftonline.com/t.example/oauth2/v2.0/authorize");
    // The $ and & of the query survive while the space becomes %20.
    EXPECT_EQ(microsoft.graph("/me/chats?$top=50&$orderby=a desc")->toString(QUrl::FullyEncoded),
              "https://graph.microsoft.com/v1.0/me/chats?$top=50&$orderby=a%20desc");

    // A refused setting sends nothing anywhere, and says so once.
    TeamsFixture f(TeamsFixture::Web::Fake);
    f.settings.setValue(TeamsAddresses::kSetting.toString(), "http://192.0.2.1");
    f.storeEarlierSignIn();
    // Two different calls meet the refused setting, yet the whole log compared below holds a
    // single warning.
    EXPECT_EQ(f.run(f.teams->listChats()).error(), TeamsFailure::http(0, "bad address"));
    EXPECT_EQ(f.run(f.teams->accessToken()).error(), TeamsFailure::http(0, "bad address"));
    EXPECT_EQ(f.logged, QStringList{"W [teams] the service address setting is refused: it must "
                                    "be https, or http on this computer"});
    EXPECT_TRUE(f.microsoft.server.requests().empty());
}

} // namespace
} // namespace corvela::test
