/*
 * Checks the provider catalog, the services a storefront offers, the values derived from stored
 * settings and the consent rules tied to an endpoint's host. The tests write raw settings keys,
 * mostly suffixed with a provider id, and then read the result back through AiProvider and
 * AiConsent. Signatures and the state read from them must go through the same Settings, because
 * the signing secret belongs to the installation behind it. Consent works on the host alone, so
 * the host is parsed and lower-cased first, and then judged for locality and compared with the
 * stored record.
 */
#include "settings/AiProvider.h"
#include "settings/AiConsent.h"
#include "settings/ApiClient.h"
#include "settings/SecretStore.h"
#include "settings/VerificationSecret.h"

#include "TestHome.h"
#include "platform/secrets/MemorySecretBackend.h"

#include <QFile>

#include <gtest/gtest.h>

namespace corvela {
namespace {

// Reduces entries to their ids in the order given, so one comparison covers both membership and
// order.
QStringList ids(const QList<AiProvider>& entries) {
    QStringList list;
    for (const AiProvider& entry : entries) {
        list.append(entry.id);
    }
    return list;
}

// Members are built in declaration order, so backend has to stand before secrets, which takes it
// as an argument. Two fixtures in one test act as two installations with different signing
// secrets.
struct Fixture {
    Settings settings{test::freshFolder("catalog") + QStringLiteral("/Pelnor.json")};
    std::shared_ptr<MemorySecretBackend> backend = std::make_shared<MemorySecretBackend>();
    SecretStore secrets{backend, test::freshFolder("legacy") + "/secrets.json", {}};
};

TEST(AiProvider, TheCatalogHasTenEntriesInPickerOrderAndFindFallsBackToOpenAi) {
    EXPECT_EQ(ids(AiProvider::all()),
              (QStringList{"openai", "azure", "anthropic", "deepseek", "minimax", "glm",
                           "dashscope", "kimi", "local", "apple"}));
    EXPECT_EQ(AiProvider::find("kimi").name, "Kimi (Moonshot)");
    // An unknown or empty id yields the openai entry, so a caller can't recognise a miss from an
    // empty result.
    EXPECT_EQ(AiProvider::find("nope").id, "openai");
    EXPECT_EQ(AiProvider::find("").id, "openai");
    // Ids are matched with their case: "Kimi" is the display spelling, not the id "kimi", and so
    // falls back.
    EXPECT_EQ(AiProvider::find("Kimi").id, "openai");
    // Key hints: a two-letter prefix with its hyphen and an ellipsis, six bytes; ten for
    // Anthropic's longer prefix.
    EXPECT_EQ(AiProvider::find("openai").keyHint.toUtf8().size(), 6);
    EXPECT_EQ(AiProvider::find("anthropic").keyHint.toUtf8().size(), 10);
    EXPECT_TRUE(AiProvider::find("local").baseUrl.startsWith("http://localhost:1234/"));
    EXPECT_TRUE(AiProvider::find("azure").baseUrl.startsWith("https://YOUR-RESOURCE"));
}

TEST(AiProvider, TheStorefrontDecidesWhichServicesAreOffered) {
    Fixture f;
    // Nine is the ten catalog entries less "apple", which is listed when the second argument is
    // true.
    EXPECT_EQ(ids(AiProvider::offered(f.settings, false)).size(), 9); // no on-device model
    EXPECT_TRUE(ids(AiProvider::offered(f.settings, true)).contains("apple"));
    EXPECT_EQ(AiProvider::initialServiceId(f.settings), "openai"); // "apple" is no service

    // Under CHN openai, azure and anthropic drop out as well as apple. The six left keep their
    // catalog order, which makes deepseek the first.
    f.settings.setValue("storefrontCountry", QStringLiteral("CHN"));
    EXPECT_EQ(ids(AiProvider::offeredServices(f.settings)),
              (QStringList{"deepseek", "minimax", "glm", "dashscope", "kimi", "local"}));
    // A stored choice that can't be used gives way to the first offered service. "apple" fails
    // because it is no service at all, "anthropic" because this storefront does not offer it;
    // "glm" is on the list and is kept.
    f.settings.setValue("apiProvider", QStringLiteral("apple"));
    EXPECT_EQ(AiProvider::initialServiceId(f.settings), "deepseek");
    f.settings.setValue("apiProvider", QStringLiteral("anthropic"));
    EXPECT_EQ(AiProvider::initialServiceId(f.settings), "deepseek");
    f.settings.setValue("apiProvider", QStringLiteral("glm"));
    EXPECT_EQ(AiProvider::initialServiceId(f.settings), "glm");

    // The country code is compared with its case, so "chn" restricts nothing and all nine services
    // return.
    f.settings.setValue("storefrontCountry", QStringLiteral("chn"));
    EXPECT_EQ(ids(AiProvider::offeredServices(f.settings)).size(), 9);
}

TEST(AiProvider, EffectiveEndpointAndModelFollowTheStoredOverrides) {
    Fixture f;
    const AiProvider openai = AiProvider::find("openai");
    const AiProvider deepseek = AiProvider::find("deepseek");
    const AiProvider kimi = AiProvider::find("kimi");

    // Another provider's default stored under deepseek's key does not count as an override;
    // following it would send deepseek's key to the openai endpoint.
    f.settings.setValue("apiBaseUrl_deepseek", openai.baseUrl);
    EXPECT_EQ(AiProvider::effectiveBaseUrl(deepseek, f.settings), deepseek.baseUrl);
    // openai's override lives under the plain key without a suffix. It comes back exactly as
    // stored, blanks and slash included, so code that needs a tidy address has to trim it.
    f.settings.setValue("apiBaseUrl", QStringLiteral(" https://proxy.example/v1/ "));
    EXPECT_EQ(AiProvider::effectiveBaseUrl(openai, f.settings), " https://proxy.example/v1/ ");
    f.settings.setValue("apiBaseUrl_deepseek", QStringLiteral("https://ds.example/v1"));
    EXPECT_EQ(AiProvider::effectiveBaseUrl(deepseek, f.settings), "https://ds.example/v1");

    // kimi has no default model, so the result is empty until one is stored; openai falls back to
    // its own default.
    EXPECT_EQ(AiProvider::effectiveModel(kimi, f.settings), "");
    EXPECT_EQ(AiProvider::effectiveModel(openai, f.settings), "gpt-5.6-terra");
    f.settings.setValue("apiModel_kimi", QStringLiteral("kimi-k3"));
    EXPECT_EQ(AiProvider::effectiveModel(kimi, f.settings), "kimi-k3");

    // openai and local put the id in front, kimi behind the prefix. Stored keys are looked up by
    // these names, so changing the scheme would leave existing keys unfound.
    EXPECT_EQ(AiProvider::secretName(openai), "openai_api_key");
    EXPECT_EQ(AiProvider::secretName(AiProvider::find("local")), "local_api_key");
    EXPECT_EQ(AiProvider::secretName(kimi), "api_key_kimi");
}

TEST(AiProvider, TheSignatureIgnoresBlanksAndSlashesAroundTheEndpointAndKey) {
    Fixture f;
    const QString plain = apiVerificationSignature("https://api.example/v1", "sk-1", f.settings);
    // SHA-256 gives 32 bytes, written as 64 lower-case hex digits.
    EXPECT_EQ(plain.size(), 64);
    EXPECT_EQ(plain, plain.toLower());
    EXPECT_EQ(apiVerificationSignature("  https://api.example/v1/ \n", " sk-1\n", f.settings),
              plain);
    // Trimming must not hide a real change: a different path is a different endpoint and needs its
    // own check.
    EXPECT_NE(apiVerificationSignature("https://api.example/v2", "sk-1", f.settings), plain);
}

TEST(AiProvider, TheSignatureIsKeyedWithTheInstallationsSecret) {
    // An installation whose secret is the bytes 0, 1, ... 31.
    const QString folder = test::freshFolder("known-secret");
    QByteArray secret;
    // Values stop at 31, which fits a char whether the platform makes it signed or unsigned.
    for (char byte = 0; byte < 32; ++byte) {
        secret.append(byte);
    }
    // The secret has to be on disk, flushed by close(), before anything signs with these settings;
    // otherwise the signature would not come from these known bytes.
    QFile file(VerificationSecret::pathBeside(folder + "/Pelnor.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(secret), 32);
    file.close();
    const Settings known(folder + "/Pelnor.json");
    // HMAC-SHA-256 of "a\nb" under that secret.
    EXPECT_EQ(apiVerificationSignature("a", "b", known),
              "203016a4ddf61e48573e46dd19df038b87689dbff0d9be3a7fd3535ef6e94e59");

    // Neither fixture is given a secret, yet the same input signs differently, so a signature
    // copied between installations proves nothing.
    Fixture one;
    Fixture two;
    EXPECT_NE(apiVerificationSignature("a", "b", one.settings),
              apiVerificationSignature("a", "b", two.settings));
}

TEST(AiProvider, TheVerificationStateFollowsTheStoredSignature) {
    Fixture f;
    const AiProvider glm = AiProvider::find("glm");
    const QString endpoint = "https://glm.example/v4";
    EXPECT_EQ(AiProvider::verificationState(glm, endpoint, "k1", f.settings), AiProvider::Unknown);
    f.settings.setValue("apiVerifiedSig_glm", apiVerificationSignature(endpoint, "k1", f.settings));
    // The stored signature was made for "k1" without blanks; it still matches because signing
    // trims the key.
    EXPECT_EQ(AiProvider::verificationState(glm, endpoint, " k1 ", f.settings),
              AiProvider::Verified);
    EXPECT_EQ(AiProvider::verificationState(glm, endpoint, "  ", f.settings), AiProvider::Unknown);
    // A leading "!" records that the check failed for exactly this endpoint and key. With "k2" the
    // signature no longer matches, so the answer is Unknown and not Failed.
    f.settings.setValue("apiVerifiedSig_glm",
                        "!" + apiVerificationSignature(endpoint, "k1", f.settings));
    EXPECT_EQ(AiProvider::verificationState(glm, endpoint, "k1", f.settings), AiProvider::Failed);
    EXPECT_EQ(AiProvider::verificationState(glm, endpoint, "k2", f.settings), AiProvider::Unknown);
    // Even a signature that matches its inputs is ignored for apple.
    f.settings.setValue("apiVerifiedSig_apple", apiVerificationSignature("", "", f.settings));
    EXPECT_EQ(AiProvider::verificationState(AiProvider::find("apple"), "", "", f.settings),
              AiProvider::Unknown);
}

TEST(AiProvider, ASignatureMadeElsewhereReadsAsNotChecked) {
    Fixture f;
    Fixture other;
    const AiProvider glm = AiProvider::find("glm");
    // The plain SHA-256 of "a\nb", as signatures were once stored, and another installation's.
    const QString unsalted = "7e18f737311b2dc3b2f269dd78396b0351f14fb66efa879f768cb23181883c78";
    // Each foreign signature is tried bare and with "!". The failure mark must not be believed on
    // its own either: the part after it has to match this installation's signature before the
    // state is Failed.
    for (const QString& stored : {unsalted, apiVerificationSignature("a", "b", other.settings)}) {
        f.settings.setValue("apiVerifiedSig_glm", stored);
        EXPECT_EQ(AiProvider::verificationState(glm, "a", "b", f.settings), AiProvider::Unknown);
        f.settings.setValue("apiVerifiedSig_glm", "!" + stored);
        EXPECT_EQ(AiProvider::verificationState(glm, "a", "b", f.settings), AiProvider::Unknown);
    }
}

TEST(AiProvider, TheMigrationMarksStoredKeysVerifiedOnce) {
    Fixture f;
    // Sets up the cases side by side: kimi has a stored key, local is the selected provider with
    // the old apiVerified flag and no key, and glm already has a signature entry. openai has
    // nothing.
    ASSERT_TRUE(f.secrets.setValue("api_key_kimi", "sk-kimi"));
    f.settings.setValue("apiProvider", QStringLiteral("local"));
    f.settings.setValue("apiVerified", true);
    f.settings.setValue("apiVerifiedSig_glm", QStringLiteral("kept"));
    AiProvider::migrateVerificationFlags(f.settings, f.secrets);

    const AiProvider kimi = AiProvider::find("kimi");
    const AiProvider local = AiProvider::find("local");
    // No endpoint override is stored, so the migrated signature has to match the default base URL.
    EXPECT_EQ(AiProvider::verificationState(kimi, kimi.baseUrl, "sk-kimi", f.settings),
              AiProvider::Verified);
    EXPECT_EQ(AiProvider::verificationState(local, local.baseUrl, "", f.settings),
              AiProvider::Verified);
    EXPECT_FALSE(f.settings.isStored("apiVerifiedSig_openai")); // no key
    EXPECT_EQ(f.settings.string("apiVerifiedSig_glm"), "kept");
    EXPECT_TRUE(f.settings.boolean("apiVerificationMigrated"));

    // The second run must do nothing, since apiVerificationMigrated is now set. A key stored after
    // the first run has never been tested, and marking it verified would let it skip the check.
    ASSERT_TRUE(f.secrets.setValue("openai_api_key", "sk-new"));
    AiProvider::migrateVerificationFlags(f.settings, f.secrets);
    EXPECT_FALSE(f.settings.isStored("apiVerifiedSig_openai"));
}

TEST(AiConsent, LocalityComesFromTheParsedHost) {
    const struct {
        const char* endpoint;
        bool local;
    } cases[] = {
        {"http://192.168.1.20:8080/v1", true},
        {"http://[fd12:3456::1]:1234/v1", true},
        {"http://[fe80::1]/v1", true},
        {"http://studio.local:1234/v1", true},
        {"http://gpu-box:1234/v1", true},
        {"http://169.254.10.2/v1", true},
        {"http://10.1.2.3/v1", true},
        {"http://172.16.0.1/v1", true},
        {"http://172.31.255.1/v1", true},
        {"http://localhost:1234/v1", true},
        {"http://LOCALHOST:1234/v1", true},
        {"http://127.0.0.1:1234/v1", true},
        {"http://[::1]:1234/v1", true},
        {"http://172.32.0.1/v1", false},
        {"https://8.8.8.8/v1", false},
        {"http://1.2.3/v1", false},
        {"https://api.openai.com/v1", false},
        {"http://localhost.evil.example/v1", false},
        {"http://192.168.1.1.evil.example/v1", false},
        {"http://127.0.0.1@evil.example/v1", false},
        {"http://10.0.0.1.nip.example/v1", false},
        {"http://[2001:db8::1]/v1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AiConsent::isLocalNetworkHost(AiConsent::host(c.endpoint)), c.local)
            << c.endpoint;
    }
    // An endpoint without a usable host must not pass as local, because local endpoints skip the
    // consent question.
    EXPECT_FALSE(AiConsent::isLocalNetworkHost(""));
    EXPECT_FALSE(AiConsent::isLocalNetworkHost("[]"));
    // A bare name without a scheme is accepted too. Trimming and lower-casing give the one form in
    // which hosts are recorded and compared.
    EXPECT_EQ(AiConsent::host(" API.Example.COM "), "api.example.com");
}

TEST(AiConsent, TheStateComesFromTheRecordForTheCurrentHost) {
    const QString remote = "https://API.Example.com/v1";
    // A record is the allowed host, or "!" and the refused host. apple and local endpoints need no
    // consent whatever the record says, as "!x" shows. A record for another host counts as no
    // answer, so moving to a new endpoint asks again, even after a refusal.
    const struct {
        std::optional<QString> record;
        const char* provider;
        QString endpoint;
        AiConsent::State state;
    } cases[] = {
        {std::nullopt, "apple", "", AiConsent::NotNeeded},
        {QStringLiteral("!x"), "local", "http://127.0.0.1:1234/v1", AiConsent::NotNeeded},
        {std::nullopt, "openai", remote, AiConsent::NotAsked},
        {QStringLiteral("api.example.com"), "openai", remote, AiConsent::Allowed},
        {QStringLiteral("!api.example.com"), "openai", remote, AiConsent::Refused},
        {QStringLiteral("other.example.com"), "openai", remote, AiConsent::NotAsked},
        {QStringLiteral("!other.example.com"), "openai", remote, AiConsent::NotAsked},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AiConsent::state(c.record, c.provider, c.endpoint), c.state)
            << c.provider << " " << c.record.value_or("none").toStdString();
    }
}

TEST(AiConsent, AllowAndRefuseStoreTheHostAndLogTheProvider) {
    Fixture f;
    const AiProvider kimi = AiProvider::find("kimi");
    EXPECT_FALSE(AiConsent::consentAllows(kimi, f.settings));
    // The host is stored in lower case, without scheme or path. consentAllows takes no endpoint
    // argument, so it judges kimi by the endpoint the settings give, here the default one.
    AiConsent::allow(kimi, "https://API.MOONSHOT.CN/v1", f.settings);
    EXPECT_EQ(f.settings.string("aiConsent_kimi"), "api.moonshot.cn");
    EXPECT_TRUE(AiConsent::consentAllows(kimi, f.settings));
    // The refusal replaces the earlier permission under the same key, so the latest answer is the
    // one that counts.
    AiConsent::refuse(kimi, kimi.baseUrl, f.settings);
    EXPECT_EQ(f.settings.string("aiConsent_kimi"), "!api.moonshot.cn");
    EXPECT_FALSE(AiConsent::consentAllows(kimi, f.settings));
    EXPECT_TRUE(AiConsent::consentAllows(AiProvider::find("local"), f.settings));
    const QString log = test::loggedText();
    EXPECT_TRUE(log.contains("I [consent] allowed: kimi\n"));
    EXPECT_TRUE(log.contains("I [consent] not allowed: kimi\n"));
}

} // namespace
} // namespace corvela
