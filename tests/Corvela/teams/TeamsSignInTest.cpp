#include "TeamsFixture.h"
#include "WaitUntil.h"

#include "languages/L10n.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkReply>
#include <QUrlQuery>

#include <gtest/gtest.h>

using pelnor::test::waitUntil;

namespace corvela::test {
namespace {

using namespace std::chrono_literals;

// This is the English text, so a test that compares with it sets the language to English first.
const QString kNotComplete = QStringLiteral("The sign-in did not complete");

TEST(TeamsSignIn, TheWholeSignInRunsThroughTheBrowserAndTheLoopbackListener) {
    TeamsFixture f;
    int busyChanges = 0;
    QObject::connect(f.teams.get(), &Teams::busyChanged, [&] { ++busyChanges; });
    f.signIn();
    EXPECT_EQ(f.teams->account(), "Ada Example");
    EXPECT_FALSE(f.teams->busy());
    // One change when the sign-in starts and one when it ends.
    EXPECT_EQ(busyChanges, 2);
    EXPECT_FALSE(f.teams->lastError());
    // The list is compared as a whole, so any further line would fail the test.
    EXPECT_EQ(f.logged, QStringList{"I [teams] connected"});

    // The authorize page got its query items in order, with an S256 challenge.
    ASSERT_EQ(f.browser.opened.size(), 1);
    const QUrl page = f.browser.opened.front();
    EXPECT_EQ(page.path(), "/" + QString(FakeMicrosoft::kTenantID) + "/oauth2/v2.0/authorize");
    QStringList names;
    // queryItems() keeps the order of the address, which makes the order of the names testable.
    for (const auto& [name, value] : QUrlQuery(page).queryItems()) {
        names.append(name);
    }
    EXPECT_EQ(names,
              (QStringList{"client_id", "response_type", "redirect_uri", "response_mode", "scope",
                           "code_challenge", "code_challenge_method", "state", "prompt"}));
    const QUrlQuery query(page);
    // By default some characters stay percent-encoded, so the scope and the redirect address are
    // read fully decoded.
    EXPECT_EQ(query.queryItemValue("scope", QUrl::FullyDecoded), Teams::kScope);
    EXPECT_EQ(query.queryItemValue("state").size(), 16);
    // A SHA-256 hash has 32 bytes, which is 43 characters in base64url without padding.
    EXPECT_EQ(query.queryItemValue("code_challenge").size(), 43);
    const QUrl redirect(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
    // The registered address has no port, while the listener's address has one. The port is
    // therefore left out of the comparison and only checked to be present.
    EXPECT_EQ(redirect.scheme() + "://" + redirect.host() + redirect.path(),
              Teams::kRegisteredRedirectUri);
    EXPECT_GT(redirect.port(), 0);

    // The code was redeemed with its verifier and the same redirect address.
    const auto tokens = f.microsoft.tokenRequests();
    ASSERT_EQ(tokens.size(), 1u);
    const auto form = FakeMicrosoft::fields(tokens[0].body);
    EXPECT_EQ(form.value("grant_type"), "authorization_code");
    // The full address, port included, has to be the one sent to the authorize page.
    EXPECT_EQ(form.value("redirect_uri"), redirect.toString());
    EXPECT_EQ(form.value("code_verifier").size(), 64);
    EXPECT_EQ(form.value("client_id"), FakeMicrosoft::kClientID);

    // The profile was read with the new token; the sign-in is stored.
    const auto profile = f.microsoft.graphRequests();
    ASSERT_EQ(profile.size(), 1u);
    EXPECT_EQ(profile[0].path, "/v1.0/me");
    EXPECT_EQ(profile[0].query, "$select=id,displayName,userPrincipalName");
    EXPECT_EQ(f.secrets.value("teams_refresh_token"), f.microsoft.currentRefreshToken());
    EXPECT_EQ(f.secrets.value("teams_account"), "Ada Example");
    EXPECT_EQ(f.secrets.value("teams_user_id"), "u-me");
    // The clock does not move in this test, so the time of issue is the fake clock's own time in
    // seconds, not that of the machine.
    EXPECT_EQ(f.secrets.value("teams_token_issued"), "1700000000");
    // The file is read directly below, so the settings must have been written out by then.
    f.settings.sync();
    QFile settingsFile(f.dir.filePath("Pelnor.json"));
    ASSERT_TRUE(settingsFile.open(QIODevice::ReadOnly));
    const QByteArray settingsText = settingsFile.readAll();
    EXPECT_FALSE(settingsText.contains("refresh-")) << settingsText.toStdString();
    EXPECT_FALSE(settingsText.contains("access-"));
    // Shows that the file really holds the settings; with an empty file the two checks before
    // would pass without proving anything.
    EXPECT_TRUE(settingsText.contains("teamsClientID"));

    // The browser got the short page, and the listener is gone.
    ASSERT_FALSE(f.browser.visits.isEmpty());
    EXPECT_EQ(f.browser.visits.back().status, 200);
    QNetworkAccessManager probe;
    // Asks for the redirect address a second time. A refused connection means that nothing listens
    // on the port any more, where a listener still running would answer with some status.
    QNetworkReply* again = probe.get(QNetworkRequest(f.browser.visits.back().url));
    ASSERT_TRUE(waitUntil([&] { return again->isFinished(); }));
    EXPECT_EQ(again->error(), QNetworkReply::ConnectionRefusedError);
    delete again;
    f.expectNoSecretsLogged();
}

TEST(TeamsSignIn, OtherLocalRequestsToTheListenerAreTurnedAwayAndTheSignInGoesOn) {
    TeamsFixture f;
    f.browser.strayRequests = {"/favicon.ico", "/auth?code=planted&state=guess", "/auth?code=x",
                               "/"};
    f.signIn();
    QList<int> statuses;
    // The first visit is the sign-in page itself. The visits after it went to the listener.
    for (const auto& visit : f.browser.visits.mid(1)) {
        statuses.append(visit.status);
    }
    // An unknown path gets 404. The right path with a wrong or missing state gets 400 and leaves
    // the sign-in open. Only the real redirect, which comes last, gets 200.
    EXPECT_EQ(statuses, (QList<int>{404, 400, 400, 404, 200}));
    const auto form = FakeMicrosoft::fields(f.microsoft.tokenRequests().at(0).body);
    // The code "planted" came in first and must not be the one that is redeemed.
    EXPECT_EQ(form.value("code"), f.microsoft.lastCodeIssued());
}

TEST(TeamsSignIn, ARedirectWithAnotherStateIsRefusedAndNoCodeIsRedeemed) {
    TeamsFixture f;
    // Only the state is exchanged. The code stays a real one, so the check of the state alone has
    // to stop it.
    f.browser.changeRedirect = [](QUrl url) {
        QUrlQuery query(url);
        query.removeAllQueryItems("state");
        query.addQueryItem("state", "forged-state-000");
        url.setQuery(query);
        return url;
    };
    auto signIn = f.teams->signIn();
    ASSERT_TRUE(waitUntil([&] { return f.browser.finished; }));
    EXPECT_EQ(f.browser.visits.back().status, 400);
    // A refused redirect does not end the sign-in, as the real one could still arrive.
    EXPECT_TRUE(f.teams->busy());
    // The user gives up in the app: the sign-in ends as cancelled, with nothing kept.
    f.teams->cancelSignIn();
    // Lets the task run to its end before the results are checked.
    QCoro::waitFor(std::move(signIn));
    EXPECT_FALSE(f.teams->busy());
    EXPECT_FALSE(f.teams->lastError());
    EXPECT_FALSE(f.teams->account());
    EXPECT_TRUE(f.microsoft.tokenRequests().empty());
    // Looks at the store's backend directly, so an entry under any name would be found.
    EXPECT_TRUE(f.backend->entries().empty());
    EXPECT_EQ(f.logged, QStringList{"I [teams] sign-in cancelled"});
}

TEST(TeamsSignIn, ASignInLeftOpenEndsAsCancelledAfterItsTimeOut) {
    TeamsFixture f(TeamsFixture::Web::Fake);
    auto signIn = f.teams->signIn();
    // No script is set, so the page stays open and only the time-out can end the sign-in.
    ASSERT_TRUE(f.fakeWeb.waiting());
    f.clock->advance(Teams::kSignInTimeout - 1s);
    // Gives a time-out that came too early the chance to run; without this the next check could
    // pass too soon.
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.teams->busy());
    // Now exactly kSignInTimeout has passed, so the limit itself already counts as too late.
    f.clock->advance(1s);
    QCoro::waitFor(std::move(signIn));
    EXPECT_FALSE(f.teams->busy());
    EXPECT_FALSE(f.teams->lastError());
    EXPECT_EQ(f.logged, QStringList{"I [teams] sign-in cancelled"});
}

TEST(TeamsSignIn, AReplayedCodeIsRefusedAndTheEarlierSignInStays) {
    TeamsFixture f;
    f.signIn();
    const QString stored = f.secrets.value("teams_refresh_token");
    // The page hands out the code that was redeemed already, as a captured code would come.
    f.microsoft.replayCode = f.microsoft.lastCodeIssued();
    // Removes the "connected" line of the first sign-in, so that the list below holds only the
    // second one.
    f.logged.clear();
    f.run(f.teams->signIn());
    EXPECT_EQ(f.teams->lastError(), "AADSTS54005: OAuth2 Authorization code was already redeemed.");
    EXPECT_EQ(f.logged, QStringList{"W [teams] sign-in failed: AADSTS54005: OAuth2 Authorization "
                                    "code was already redeemed."});
    // The refresh token of the first sign-in must survive, so a failed attempt may not clear or
    // replace it.
    EXPECT_EQ(f.secrets.value("teams_refresh_token"), stored);
    EXPECT_FALSE(f.teams->busy());
}

TEST(TeamsSignIn, ACodeRedeemedWithAnotherVerifierIsRefused) {
    TeamsFixture f(TeamsFixture::Web::Fake);
    // A code that was issued for another sign-in's challenge.
    f.fakeWeb.setScript([&](const QUrl& page, const QString& state) -> FakeWebSignIn::Reply {
        QUrlQuery query(page);
        query.removeAllQueryItems("code_challenge");
        query.addQueryItem("code_challenge", Teams::codeChallenge("another verifier"));
        QUrl other = page;
        other.setQuery(query);
        QNetworkAccessManager network;
        QNetworkRequest request(other);
        // The redirect must not be followed. Its Location header is the callback address that the
        // script has to return.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = network.get(request);
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        const QUrl location = QUrl::fromEncoded(reply->rawHeader("Location"));
        delete reply;
        EXPECT_EQ(QUrlQuery(location).queryItemValue("state"), state);
        return location;
    });
    f.run(f.teams->signIn());
    EXPECT_TRUE(f.teams->lastErrorText().startsWith("AADSTS501481"));
    EXPECT_FALSE(f.teams->account());
}

TEST(TeamsSignIn, CallbacksThatCarryNoUsableCodeEndInLastError) {
    L10n::setLang("en");
    // Each case makes the page end in a different way without a usable code. The first two fail on
    // the state, the third has the right state but no code, the fourth carries an error from the
    // service, and the last never shows a page.
    const struct {
        const char* name;
        std::function<FakeWebSignIn::Reply(const QUrl&, const QString&)> reply;
        QString error;
    } cases[] = {
        {"another state",
         [](const QUrl&, const QString&) { return QUrl("http://127.0.0.1:1/auth?code=c&state=x"); },
         kNotComplete},
        {"no state",
         [](const QUrl&, const QString&) { return QUrl("http://127.0.0.1:1/auth?code=c"); },
         kNotComplete},
        {"no code",
         [](const QUrl&, const QString& state) {
             return QUrl("http://127.0.0.1:1/auth?state=" + state);
         },
         kNotComplete},
        {"provider error",
         [](const QUrl&, const QString& state) {
             // Built with fromEncoded, so the description arrives encoded, with "%3A" for the
             // colon and "+" for the spaces. The error number in it has to be recognised and
             // turned into the hint below.
             return QUrl::fromEncoded("http://127.0.0.1:1/auth?error=invalid_request&"
                                      "error_description=AADSTS50011%3A+The+redirect+URI+x&state=" +
                                      state.toLatin1());
         },
         "The redirect URI in the registration does not match. Check it against step 1 of the "
         "guide."},
        {"page not shown",
         [](const QUrl&, const QString&) -> FakeWebSignIn::Reply {
             return std::unexpected(WebSignInError::CouldNotStart);
         },
         "The sign-in page could not be opened"},
    };
    for (const auto& c : cases) {
        // A new fixture for each case, so the log and the store start out empty.
        TeamsFixture f(TeamsFixture::Web::Fake);
        f.fakeWeb.setScript(c.reply);
        f.run(f.teams->signIn());
        EXPECT_EQ(f.teams->lastError(), c.error) << c.name;
        EXPECT_EQ(f.logged, QStringList{"W [teams] sign-in failed: " + c.error}) << c.name;
        EXPECT_FALSE(f.teams->busy()) << c.name;
        // None of these callbacks may lead to a request for a token, even where a code is present.
        EXPECT_TRUE(f.microsoft.tokenRequests().empty()) << c.name;
        EXPECT_TRUE(f.backend->entries().empty()) << c.name;
    }
}

TEST(TeamsSignIn, ASecondSignInWhileOneRunsOrOneWithoutRegistrationDoesNothing) {
    TeamsFixture f(TeamsFixture::Web::Fake);
    auto first = f.teams->signIn();
    ASSERT_TRUE(f.teams->busy());
    // This wait ends only because the second call returns at once. No script answers the page, so
    // a second sign-in that really started would go on waiting.
    f.run(f.teams->signIn());
    EXPECT_EQ(f.fakeWeb.pages().size(), 1);
    EXPECT_TRUE(f.logged.isEmpty());
    // The second call must not end or reset the first one.
    EXPECT_TRUE(f.teams->busy());
    f.teams->cancelSignIn();
    QCoro::waitFor(std::move(first));

    // With false the two IDs are missing from the settings, and the sign-in stops before any page
    // is opened.
    TeamsFixture unregistered(TeamsFixture::Web::Fake, false);
    unregistered.run(unregistered.teams->signIn());
    EXPECT_TRUE(unregistered.fakeWeb.pages().isEmpty());
    EXPECT_FALSE(unregistered.teams->busy());
    EXPECT_TRUE(unregistered.logged.isEmpty());
}

TEST(TeamsSignIn, TheProfileNamesTheAccountAndAReplyWithoutRefreshTokenStoresNothing) {
    L10n::setLang("en");
    // The account is named by displayName, else by userPrincipalName, else simply "Teams". The
    // second case has a null name and no ID, so it ends as "Teams" with an empty user ID. In the
    // third the profile is complete, but the missing refresh token makes the sign-in fail.
    const struct {
        QJsonObject profile;
        bool refreshToken;
        QString account;
        QString userID;
        QString error;
    } cases[] = {
        {{{"id", "u-1"}, {"userPrincipalName", "bo@example.test"}},
         true,
         "bo@example.test",
         "u-1",
         {}},
        {{{"displayName", QJsonValue::Null}}, true, "Teams", "", {}},
        {{{"id", "u-1"}, {"displayName", "Bo"}},
         false,
         {},
         {},
         "Microsoft returned no refresh token"},
    };
    for (const auto& c : cases) {
        TeamsFixture f;
        f.microsoft.profile = c.profile;
        f.microsoft.omitRefreshToken = !c.refreshToken;
        f.run(f.teams->signIn());
        EXPECT_EQ(f.teams->lastErrorText(), c.error);
        EXPECT_EQ(f.teams->accountText(), c.account);
        if (c.refreshToken) {
            EXPECT_EQ(f.secrets.value("teams_user_id"), c.userID);
        } else {
            EXPECT_TRUE(f.backend->entries().empty());
            // The refresh token is checked before the profile is read, so no Graph request goes
            // out.
            EXPECT_TRUE(f.microsoft.graphRequests().empty());
        }
    }
}

TEST(TeamsSignIn, FailureTextsHintAtTheCommonRegistrationErrors) {
    L10n::setLang("en");
    const QString consent = "An administrator has not approved this app reading chats yet. On "
                            "the registration's API permissions page, choose Grant admin consent "
                            "(step 2 of the guide).";
    const QString account = "This account is not in the organization that registered the app";
    const QString app = "Microsoft cannot find this app or organization. Check the two IDs.";
    // A known number in the description chooses the hint even when the error is just "x", and
    // consent_required does so without any number. Other descriptions are decoded, cut off at
    // "Trace ID", trimmed and limited to 240 characters, so 300 times "é" becomes 240. If nothing
    // is left, as with "   Trace ID: 1", the error name itself is shown.
    const struct {
        QString error;
        QString description;
        QString text;
    } cases[] = {
        {"invalid_client", "AADSTS65001: consent", consent},
        {"x", "AADSTS90094%3A+needs+admin", consent},
        {"consent_required", "nothing known", consent},
        {"x", "AADSTS50020 guest", account},
        {"x", "AADSTS90072", account},
        {"x", "AADSTS700016", app},
        {"x", "AADSTS90002", app},
        {"x", "AADSTS900023", app},
        {"x", "  Something went wrong.\r\nTrace ID: 12 Correlation ID: 34",
         "Something went wrong."},
        {"x", QString(300, u'é') + "Trace ID", QString(240, u'é')},
        {"token", "", "token"},
        {"invalid_grant", "   Trace ID: 1", "invalid_grant"},
        {"x", "100%+sure", "100%+sure"}, // a broken encoding is kept as it came
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Teams::failureText(c.error, c.description).text(), c.text)
            << c.description.toStdString();
    }
    // The hints follow the language, so the same error gives the Chinese text here.
    L10n::setLang("zh");
    EXPECT_EQ(
        Teams::failureText("consent_required", "").text(),
        "管理员还没有批准这个应用读取聊天。请在应用注册的「API 权限」页点「代表组织授予管理员同"
        "意」（向导第 2 步）。");
    // The language outlives the test, so English is put back for the tests that follow.
    L10n::setLang("en");
}

TEST(TeamsSignIn, PkceValuesFollowTheirEncoding) {
    // The pair is the worked example of the PKCE standard, so the result is compared with a value
    // that does not come from this code.
    EXPECT_EQ(Teams::codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // Base64 turns 3 bytes into 4 characters, so 48 bytes give 64 and 12 bytes give 16. Both sizes
    // divide by 3, so no padding is needed.
    const QString verifier = Teams::randomBase64URL(48);
    EXPECT_EQ(verifier.size(), 64);
    EXPECT_EQ(Teams::randomBase64URL(12).size(), 16);
    EXPECT_NE(verifier, Teams::randomBase64URL(48));
    // These three characters belong to plain base64 and have a meaning of their own in addresses
    // and forms.
    EXPECT_FALSE(verifier.contains(u'+') || verifier.contains(u'/') || verifier.contains(u'='));
}

} // namespace
} // namespace corvela::test
