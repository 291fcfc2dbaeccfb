#pragma once

#include "session/Services.h"

#include "FakeHttpServer.h"

#include <QString>

namespace corvela {
class SecretStore;
class Settings;
} // namespace corvela

namespace corvela::test {

// The language-model service a test's user chose: the provider, its endpoint (in the tests
// most often a loopback server's OpenAI-compatible base URL), the key kept in the secret store,
// and whether the user tested that key at that endpoint.
struct ChosenProvider {
    QString id = QStringLiteral("openai");
    QString endpoint;
    QString key = QStringLiteral("sk-test");
    // Stores the signature of the endpoint and key as a passed key test does.
    bool tested = true;
};

// The OpenAI-compatible base URL of the loopback `server`.
QString openAiEndpoint(const pelnor::test::FakeHttpServer& server);

// Makes `chosen` the chosen provider in these settings and secrets.
void chooseProvider(Settings& settings, SecretStore& secrets, const ChosenProvider& chosen);
// The same in the services of a controller that is not built yet.
void chooseProvider(Services& services, const ChosenProvider& chosen);

} // namespace corvela::test
