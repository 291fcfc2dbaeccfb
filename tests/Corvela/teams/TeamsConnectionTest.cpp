/*
 * Checks how Teams keeps its app registration and its sign-in, which live in different places: the
 * registration in the settings, the refresh token and account in the secret store. Tests change
 * one of them through Teams or behind its back, then compare its state with the stored entries,
 * the log, the signals and the number of uploads asked for. The order of steps matters where a
 * store can refuse a write, because the state shown must match what is still stored.
 */
#include "TeamsFixture.h"

#include <QCoreApplication>
#include <QFile>

namespace corvela::test {
namespace {

const QString kClient = QStringLiteral("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9");
const QString kTenant = QStringLiteral("contoso.example");

QString entry(TeamsFixture& f, const char* name) {
    return f.secrets.value(QString::fromLatin1(name));
}

TEST(TeamsConnection, SetAppStoresTrimmedLowerCaseIdsOnceAndIgnoresTheSamePairInAnotherCase) {
    TeamsFixture f(TeamsFixture::Web::Fake, /*registered=*/false);
    EXPECT_FALSE(f.teams->config());
    // Blanks and case are normalised before the ids are checked and stored, so the registration
    // equals the lower-case constants.
    f.teams->setApp("  " + kClient.toUpper() + "\n", " CONTOSO.Example ");
    ASSERT_TRUE(f.teams->config());
    EXPECT_EQ(*f.teams->config(), (TeamsConfig{kClient, kTenant}));
    EXPECT_EQ(f.settings.string("teamsClientID"), kClient);
    EXPECT_EQ(f.settings.string("teamsTenantID"), kTenant);
    EXPECT_EQ(f.logged, QStringList{"I [teams] app registration set"});
    f.teams->setApp(kClient.toUpper(), kTenant.toUpper());
    // The same pair in capitals counts as unchanged. If it did not, it would be treated as another
    // registration and end an existing sign-in.
    EXPECT_EQ(f.logged.size(), 1);
    // An id that is no GUID and a tenant of a single label are each ignored, leaving the earlier
    // pair in force.
    f.teams->setApp("not-a-guid", kTenant);
    f.teams->setApp(kClient, "contoso");
    EXPECT_EQ(*f.teams->config(), (TeamsConfig{kClient, kTenant}));
    EXPECT_EQ(f.logged.size(), 1);
}

TEST(TeamsConnection, TenantsAreGuidsOrLowerCaseDomainsOfTwoOrMoreLabels) {
    // A GUID passes in either case but a domain must already be lower case. Labels may hold a
    // hyphen inside, not at an end. The last case is a GUID one digit short, and having no dot it
    // is no domain either.
    const struct {
        const char* tenant;
        bool valid;
    } cases[] = {
        {"contoso.example", true},
        {"a.b.c", true},
        {"x-1.example", true},
        {"7E7E7E7E-1111-4222-8333-444444444444", true},
        {"contoso", false},
        {"-contoso.example", false},
        {"contoso-.example", false},
        {"con_toso.example", false},
        {"Contoso.example", false},
        {"contoso..example", false},
        {"", false},
        {"7e7e7e7e-1111-4222-8333-44444444444", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Teams::isValidTenant(c.tenant), c.valid) << c.tenant;
    }
}

TEST(TeamsConnection, ConfigFromDefaultsTakesTheValuesAsStored) {
    TeamsFixture f(TeamsFixture::Web::Fake, false);
    f.settings.setValue("teamsClientID", kClient.toUpper());
    f.settings.setValue("teamsTenantID", kTenant);
    // Unlike setApp, reading the stored values neither trims nor lowers them: the capitals come
    // back as they are, and a leading blank makes the tenant invalid, so there is no registration
    // at all.
    EXPECT_EQ(f.teams->configFromDefaults(), (TeamsConfig{kClient.toUpper(), kTenant}));
    f.settings.setValue("teamsTenantID", QStringLiteral(" contoso.example"));
    EXPECT_FALSE(f.teams->configFromDefaults());
}

TEST(TeamsConnection, AnotherRegistrationForgetsTheSignInButAFirstOneKeepsIt) {
    // With no registration before, there is nothing the stored sign-in could conflict with, so it
    // is kept and becomes usable.
    TeamsFixture first(TeamsFixture::Web::Fake, false);
    first.storeEarlierSignIn();
    first.teams->setApp(kClient, kTenant);
    EXPECT_EQ(first.teams->account(), "Ada Example");
    EXPECT_TRUE(first.teams->connected());
    EXPECT_EQ(first.logged, QStringList{"I [teams] app registration set"});

    TeamsFixture f(TeamsFixture::Web::Fake);
    f.storeEarlierSignIn();
    ASSERT_TRUE(f.teams->connected());
    f.teams->setApp(kClient, kTenant);
    // The old sign-in is forgotten before the new registration is set, so its token is not left
    // paired with another app.
    EXPECT_EQ(f.logged, (QStringList{"I [teams] disconnected", "I [teams] app registration set"}));
    EXPECT_FALSE(f.teams->account());
    EXPECT_FALSE(f.teams->lastError());
    EXPECT_FALSE(f.teams->connected());
    EXPECT_EQ(entry(f, "teams_refresh_token"), "-");
}

TEST(TeamsConnection, DisconnectLeavesADashForTheTokenRemovesTheRestAndAsksForAnUpload) {
    TeamsFixture f(TeamsFixture::Web::Fake);
    f.storeEarlierSignIn();
    int accountSignals = 0;
    QObject::connect(f.teams.get(), &Teams::accountChanged, [&] { ++accountSignals; });
    f.teams->disconnect();
    // Comparing the whole store shows that the other entries are gone and not merely emptied. The
    // dash counts as no sign-in, as the failed load below confirms.
    EXPECT_EQ(f.backend->entries(),
              (std::map<std::string, std::string>{{"teams_refresh_token", "-"}}));
    EXPECT_FALSE(f.teams->loadStoredSignIn());
    EXPECT_FALSE(f.teams->account());
    EXPECT_TRUE(f.teams->config());
    EXPECT_EQ(accountSignals, 1);
    EXPECT_EQ(f.logged, QStringList{"I [teams] disconnected"});
    EXPECT_EQ(f.uploads, 0); // from a task of its own, after this step
    // The upload waits for the event loop, so it appears once events are processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.uploads, 1);
}

// The refresh token that stays stored signs the next launch in again: nothing may look signed
// out, and the refusal is shown.
TEST(TeamsConnection, ASignOutThatTheSecretStoreRefusesKeepsTheSignInAndSaysSo) {
    // The store fails in two ways: as a whole, or for the token entry alone. In the second case
    // the other entries could still be removed, which would leave half a sign-in behind.
    for (const bool unreachable : {false, true}) {
        SCOPED_TRACE(unreachable ? "store unreachable" : "token write refused");
        TeamsFixture f(TeamsFixture::Web::Fake);
        f.storeEarlierSignIn();
        const auto before = f.backend->entries();
        if (unreachable) {
            f.backend->setFailing(true);
        } else {
            f.backend->failWritesOf("teams_refresh_token");
        }
        EXPECT_FALSE(f.teams->disconnect());
        // The store must work again before its entries are compared with the earlier copy.
        f.backend->setFailing(false);
        EXPECT_EQ(f.backend->entries(), before) << "no entry of the sign-in is half removed";
        EXPECT_EQ(f.teams->account(), "Ada Example");
        EXPECT_TRUE(f.teams->connected());
        EXPECT_EQ(f.teams->lastError(),
                  "The secret store refused to remove the sign-in; still signed in");
        EXPECT_EQ(f.logged, QStringList{"W [teams] sign-out refused by the secret store"});
        QCoreApplication::processEvents();
        EXPECT_EQ(f.uploads, 0) << "nothing changed to upload";
    }

    // Nor does another registration take over the sign-in it could not forget.
    TeamsFixture f(TeamsFixture::Web::Fake);
    f.storeEarlierSignIn();
    f.backend->failWritesOf("teams_refresh_token");
    // Taken before the attempt, for comparison. Since the old token could not be removed, the new
    // registration must be given up both in memory and in the settings.
    const auto registered = f.teams->config();
    f.teams->setApp(QStringLiteral("11111111-2222-4333-8444-555555555555"), kTenant);
    EXPECT_EQ(f.teams->config(), registered);
    EXPECT_EQ(f.settings.string("teamsClientID"), registered->clientID);
    EXPECT_TRUE(f.teams->connected());
}

TEST(TeamsConnection, TheLegacyFileMovesIntoTheSecretStoreOnce) {
    // The file goes once its sign-in is stored, or when it has nothing to add: a sign-in already
    // stored wins over it, and a blank token is worth nothing. It stays when it cannot be read as
    // an object of texts or when the store refuses the token. A file without an account name gives
    // the name "Teams".
    const struct {
        const char* name;
        QByteArray file;
        bool alreadyStored;
        bool storeFails;
        QString account;
        bool fileKept;
    } cases[] = {
        {"no account", R"({"refreshToken":"refresh-old","userID":"u-1"})", false, false, "Teams",
         false},
        {"whole", R"({"refreshToken":"refresh-old","account":"Bo","userID":"u-1"})", false, false,
         "Bo", false},
        {"already stored", R"({"refreshToken":"refresh-old","account":"Bo"})", true, false,
         "Ada Example", false},
        {"blank token", R"({"refreshToken":" ","account":"Bo"})", false, false, {}, false},
        {"not json", "{refreshToken", false, false, {}, true},
        {"not all texts", R"({"refreshToken":"refresh-old","userID":7})", false, false, {}, true},
        // The file is all there is of the sign-in while the store refuses it.
        {"store fails", R"({"refreshToken":"refresh-old"})", false, true, {}, true},
    };
    for (const auto& c : cases) {
        TeamsFixture f(TeamsFixture::Web::Fake);
        if (c.alreadyStored) {
            f.storeEarlierSignIn();
        }
        const QString path = f.dir.filePath("teams.json");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.file);
        // Closing flushes the buffered bytes, so the file is complete before it is read.
        file.close();
        if (c.storeFails) {
            f.backend->failWritesOf("teams_refresh_token");
        }
        // Another Teams is made now that the file is in place, and its account shows what became
        // of the file.
        auto teams = f.make();
        // A missing account and an empty one compare equal here; both mean that no sign-in was
        // taken over.
        EXPECT_EQ(teams->account().value_or(QString()), c.account) << c.name;
        EXPECT_EQ(QFile::exists(path), c.fileKept) << c.name;
        if (!c.alreadyStored && !c.account.isEmpty()) {
            EXPECT_EQ(entry(f, "teams_refresh_token"), "refresh-old") << c.name;
        }
    }
}

TEST(TeamsConnection, SplitFindsTheTwoIdsByTheirLabels) {
    const QString a = "AAAAAAAA-1111-4111-8111-111111111111";
    const QString b = "bbbbbbbb-2222-4222-8222-222222222222";
    const QString c = "cccccccc-3333-4333-8333-333333333333";
    using Ids = std::pair<std::optional<QString>, std::optional<QString>>;
    // One id is written in capitals, so the expected values also show that results are lowered.
    const auto lower = [](const QString& id) { return std::optional(id.toLower()); };
    // Labelled ids are taken first and an id labelled as an object is set aside. Two unlabelled
    // ids are read as client, then tenant, and one left over fills the missing role. With "Client
    // a x b y c" two remain for one role, so the tenant stays empty; one or three ids without
    // labels give nothing. A domain counts only after a tenant label.
    const struct {
        QString text;
        Ids ids;
    } cases[] = {
        {"Application (client) ID: " + a + "\nObject ID: " + c + "\nDirectory (tenant) ID: " + b,
         {lower(a), lower(b)}},
        {"应用程序(客户端) ID " + a + "\n目录(租户) ID " + b, {lower(a), lower(b)}},
        {a + "\n" + b, {lower(a), lower(b)}},
        {a, {std::nullopt, std::nullopt}},
        {a + " " + b + " " + c, {std::nullopt, std::nullopt}},
        {"Client ID " + a + "\n" + b, {lower(a), lower(b)}},
        {"Tenant " + b + " then " + a, {lower(a), lower(b)}},
        {"Client " + a + " x " + b + " y " + c, {lower(a), std::nullopt}},
        {"Object ID " + c + " and " + a + " " + b, {lower(a), lower(b)}},
        {"Corvela Teams\nClient ID " + a + "\nTenant ID " + b, {lower(a), lower(b)}},
        {"no ids here", {std::nullopt, std::nullopt}},
        // A tenant given by its domain name, as the share text gives it.
        {"Corvela Teams\nClient ID " + a + "\nTenant ID contoso.onmicrosoft.com",
         {lower(a), QString("contoso.onmicrosoft.com")}},
        {"Directory (tenant) ID: Contoso.OnMicrosoft.com",
         {std::nullopt, QString("contoso.onmicrosoft.com")}},
        // Other domain names and dotted numbers neither label nor count as IDs.
        {"Publisher domain: contoso.com\nApplication (client) ID: " + a +
             "\nEndpoint v2.0\nDirectory (tenant) ID: " + b,
         {lower(a), lower(b)}},
        {"See login.example.com: " + a + " and " + b, {lower(a), lower(b)}},
        {"Client ID " + a + "\nTenant ID contoso", {lower(a), std::nullopt}},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(TeamsConfig::split(k.text), k.ids) << k.text.toStdString();
    }
}

TEST(TeamsConnection, ReloadSignInFollowsTheStoredValuesAndKeepsTheTokenWhenNothingChanged) {
    TeamsFixture f(TeamsFixture::Web::Fake);
    f.storeEarlierSignIn();
    ASSERT_TRUE(f.run(f.teams->graphGET("/me")).has_value());
    // The first Graph request needed an access token, so one token request is the baseline for the
    // counts below.
    ASSERT_EQ(f.microsoft.tokenRequests().size(), 1u);
    int changes = 0;
    QObject::connect(f.teams.get(), &Teams::accountChanged, [&] { ++changes; });
    QObject::connect(f.teams.get(), &Teams::configChanged, [&] { ++changes; });

    f.teams->reloadSignIn();
    ASSERT_TRUE(f.run(f.teams->graphGET("/me")).has_value());
    EXPECT_EQ(f.microsoft.tokenRequests().size(), 1u); // the cached token served
    EXPECT_EQ(changes, 0);

    // Another device signed in as someone else: the cached token belongs to the old account.
    f.secrets.setValue("teams_account", "Bo Other");
    // The fake must know this refresh token, or the renewal for the new account would be refused.
    f.microsoft.acceptRefreshToken("refresh-bo");
    f.secrets.setValue("teams_refresh_token", "refresh-bo");
    f.teams->reloadSignIn();
    EXPECT_EQ(f.teams->account(), "Bo Other");
    ASSERT_TRUE(f.run(f.teams->graphGET("/me")).has_value());
    // A second token request proves that the cached access token was dropped with the old account.
    EXPECT_EQ(f.microsoft.tokenRequests().size(), 2u);

    f.settings.remove("teamsTenantID");
    f.teams->reloadSignIn();
    EXPECT_FALSE(f.teams->config());
    EXPECT_FALSE(f.teams->connected());
    // One signal for the account and one for the registration; the reload without changes sent
    // none.
    EXPECT_EQ(changes, 2);
    // Following values that changed elsewhere is silent and asks for no upload, since they are
    // already stored.
    EXPECT_TRUE(f.logged.isEmpty());
    EXPECT_EQ(f.uploads, 0);
}

} // namespace
} // namespace corvela::test
