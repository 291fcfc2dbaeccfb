/*
 * Builds a Teams object on a fake service, a fake clock and an in-memory secret store, and offers
 * the steps that tests share: planting an earlier sign-in, making a live one and searching the log
 * for leaked values. The service address and the IDs go into the settings before make() runs, so
 * the first Teams finds them there. A further Teams from make() works on the same settings,
 * secrets and log.
 */
#include "TeamsFixture.h"

#include <QUrlQuery>

namespace corvela::test {

TeamsFixture::TeamsFixture(Web web, bool registered) : web(web) {
    settings.setValue(TeamsAddresses::kSetting.toString(), microsoft.base());
    if (registered) {
        settings.setValue(QStringLiteral("teamsClientID"), QString(FakeMicrosoft::kClientID));
        settings.setValue(QStringLiteral("teamsTenantID"), QString(FakeMicrosoft::kTenantID));
    }
    teams = make();
}

std::unique_ptr<Teams> TeamsFixture::make() {
    // The cast gives both branches of the choice one type, WebSignIn&, which the two sign-in
    // classes do not share by themselves. The callbacks capture this, so the fixture must outlive
    // every Teams made here; its own is the last member and is destroyed first.
    return std::make_unique<Teams>(Teams::Services{
        .settings = settings,
        .secrets = secrets,
        .network = network,
        .webSignIn = web == Web::Fake ? static_cast<WebSignIn&>(fakeWeb) : loopback,
        .clock = clock,
        .requestUpload = [this] { ++uploads; },
        .log =
            [this](pelnor::LogLevel level, std::string_view line) {
                // Every level other than Info is marked "W ".
                const char* letter = level == pelnor::LogLevel::Info ? "I " : "W ";
                logged.append(QString::fromLatin1(letter) + QString::fromUtf8(line));
            },
        .legacyFilePath = dir.filePath(QStringLiteral("teams.json")),
    });
}

void TeamsFixture::storeEarlierSignIn(const QString& refreshToken) {
    microsoft.acceptRefreshToken(refreshToken);
    secrets.setValue(QStringLiteral("teams_refresh_token"), refreshToken);
    secrets.setValue(QStringLiteral("teams_account"), QStringLiteral("Ada Example"));
    secrets.setValue(QStringLiteral("teams_user_id"), QStringLiteral("u-me"));
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(clock->wall().time_since_epoch());
    secrets.setValue(QStringLiteral("teams_token_issued"), QString::number(now.count()));
    // The constructor made teams before these entries existed, so it has to read them again.
    teams->reloadSignIn();
}

void TeamsFixture::signIn() {
    run(teams->signIn());
    ASSERT_TRUE(teams->connected()) << teams->lastErrorText().toStdString() << "\n"
                                    << logText().toStdString();
}

void TeamsFixture::expectNoSecretsLogged() const {
    QStringList secretsSeen;
    for (const auto& request : microsoft.server.requests()) {
        // A token request carries its fields as a form in the body, the other requests in the
        // query.
        const auto fields =
            FakeMicrosoft::fields(request.path.ends_with("/token") ? request.body : request.query);
        for (const char* name :
             {"code", "code_verifier", "refresh_token", "state", "code_challenge"}) {
            if (!fields.value(name).isEmpty()) {
                secretsSeen.append(fields.value(name));
            }
        }
        const std::string bearer = request.header("authorization");
        if (!bearer.empty()) {
            // Cuts off "Bearer " (7 characters), so that the token is searched for by itself.
            secretsSeen.append(QString::fromStdString(bearer).mid(7));
        }
    }
    secretsSeen.append(microsoft.currentRefreshToken());
    for (const QString& secret : secretsSeen) {
        // Every string contains the empty string, so an empty value would fail the check below.
        if (!secret.isEmpty()) {
            EXPECT_FALSE(logText().contains(secret)) << secret.toStdString();
        }
    }
    // The prefixes also catch a token that no request has carried yet.
    EXPECT_FALSE(logText().contains(QStringLiteral("access-")));
    EXPECT_FALSE(logText().contains(QStringLiteral("refresh-")));
}

} // namespace corvela::test
