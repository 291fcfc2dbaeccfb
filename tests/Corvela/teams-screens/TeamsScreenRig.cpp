/*
 * Runs the whole controller for the Teams screen tests against a fake Microsoft service, and
 * builds the chats and messages that service hands out. A test calls start first, since it makes
 * the engine and fills in teams, which the other steps use. It may then put a finished sign-in in
 * place with storeSignIn, and load opens a screen on that engine.
 */
#include "TeamsScreenRig.h"

#include "settings/SecretStore.h"
#include "settings/Settings.h"
#include "teams/TeamsAddresses.h"

#include "WaitUntil.h"

#include <QJsonArray>

namespace corvela::test {

void TeamsScreenRig::TearDown() {
    // The screen goes first because it was given a plain pointer to the engine. A sign-in still
    // waiting is cancelled before the engine goes; teams is null if start did not get that far.
    screen.reset();
    if (teams) {
        teams->cancelSignIn();
    }
    engine.reset();
    home.runOutSleeps();
}

void TeamsScreenRig::start(bool registered, Browser kind) {
    Services services = home.services();
    services.settings->setValue("defaultLanguage", QStringLiteral("en"));
    // All settings are written before the engine is made, so it already finds the fake service's
    // address and the registration when it starts.
    services.settings->setValue(TeamsAddresses::kSetting.toString(), microsoft.base());
    if (registered) {
        services.settings->setValue("teamsClientID", QString(FakeMicrosoft::kClientID));
        services.settings->setValue("teamsTenantID", QString(FakeMicrosoft::kTenantID));
    }
    if (kind == Browser::StandIn) {
        services.webSignIn = std::make_shared<LoopbackWebSignIn>(browser);
    } else {
        waitingBrowser = std::make_shared<FakeWebSignIn>();
        services.webSignIn = waitingBrowser;
    }
    engine = std::make_unique<Engine>(std::move(services));
    engine->start();
    ASSERT_TRUE(pelnor::test::waitUntil([this] { return engine->teams() != nullptr; }));
    teams = engine->teams();
}

void TeamsScreenRig::storeSignIn() {
    const QString token = QStringLiteral("refresh-earlier");
    // The service and the secret store must hold the same token, or the first renewal would be
    // refused.
    microsoft.acceptRefreshToken(token);
    SecretStore& secrets = *engine->services().secrets;
    secrets.setValue(QStringLiteral("teams_refresh_token"), token);
    secrets.setValue(QStringLiteral("teams_account"), QStringLiteral("Ada Example"));
    secrets.setValue(QStringLiteral("teams_user_id"), QStringLiteral("u-me"));
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(home.clock->wall().time_since_epoch());
    secrets.setValue(QStringLiteral("teams_token_issued"), QString::number(now.count()));
    // The secrets were written past teams, which has to read them again before it counts as
    // connected.
    teams->reloadSignIn();
    ASSERT_TRUE(teams->connected());
}

void TeamsScreenRig::load(const QString& type, QVariantMap properties) {
    properties.insert(QStringLiteral("engine"), QVariant::fromValue(engine.get()));
    screen = std::make_unique<Screen>(QStringLiteral("Pelnor.Teams"), type, properties);
    ASSERT_TRUE(screen->ready());
}

void TeamsScreenRig::grab(const char* name) {
    screen->settle();
    screen->grab(QStringLiteral("teams"), QString::fromLatin1(name),
                 [this](const QString& lang) { switchLanguage(lang); });
}

void TeamsScreenRig::switchLanguage(const QString& lang) {
    engine->services().settings->setValue("defaultLanguage", lang);
    engine->applyAiSettings();
}

QJsonObject TeamsScreenRig::message(const QString& id, const QString& from, const QString& html,
                                    const QString& at) {
    QJsonObject row{{"id", id},
                    {"messageType", "message"},
                    {"deletedDateTime", QJsonValue::Null},
                    {"from", QJsonObject{{"user", QJsonObject{{"displayName", from}}}}},
                    {"body", QJsonObject{{"content", html}}}};
    // Without a time the key is left out altogether, not sent as an empty text.
    if (!at.isEmpty()) {
        row.insert("createdDateTime", at);
    }
    return row;
}

FakeMicrosoft::Chat TeamsScreenRig::chat(const QString& id, const QString& topic,
                                         const QString& kind, const QString& preview,
                                         const QString& at) {
    QJsonObject row{{"id", id}, {"chatType", kind}};
    if (!topic.isEmpty()) {
        row.insert("topic", topic);
    }
    // A text or a time alone is enough for a preview: a chat with only a time gets empty content,
    // and one with neither gets no preview.
    if (!preview.isEmpty() || !at.isEmpty()) {
        QJsonObject last{{"body", QJsonObject{{"content", preview}}}};
        if (!at.isEmpty()) {
            last.insert("createdDateTime", at);
        }
        row.insert("lastMessagePreview", last);
    }
    // The id u-me is the one storeSignIn saves, which makes Bo the other member.
    const QJsonArray members{QJsonObject{{"userId", "u-me"}, {"displayName", "Ada Example"}},
                             QJsonObject{{"userId", "u-bo"}, {"displayName", "Bo"}}};
    return {row, members, {}};
}

} // namespace corvela::test
