#pragma once

#include "session/ai/AiConcern.h"

#include "AnsweringAlert.h"
#include "FakeClock.h"
#include "FakeHttpServer.h"
#include "WaitUntil.h"
#include "platform/ondevice/OnDeviceModel.h"
#include "platform/secrets/MemorySecretBackend.h"
#include "settings/ApiClient.h"
#include "settings/SecretStore.h"
#include "settings/Settings.h"

#include <QNetworkAccessManager>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

using pelnor::test::waitUntil;

namespace pelnor {
class KnowledgeBase;
class NotesEngine;
class QuestionsEngine;
} // namespace pelnor

namespace corvela::test {

// The AI concern over real parts: settings with the registered defaults in a temporary
// folder, the secret store on a memory backend, the real notes and questions engines and
// knowledge base, the real API client against a loopback model server, and the fake clock.
// The on-device model is the test's.
class AiTestRig {
public:
    explicit AiTestRig(std::shared_ptr<OnDeviceModel> onDeviceModel);
    ~AiTestRig();

    // The loopback server's OpenAI-compatible base URL.
    QString serverBase() const;
    // Makes "openai" at `endpoint` the chosen provider with `key`; `verified` stores the
    // signature of the pair as tested.
    void chooseOpenAi(const QString& endpoint, const QString& key, bool verified);
    // Answers the model list with `status` (and `body`).
    void answerModels(int status, std::string body = R"({"data":[{"id":"m1"}]})");

    // Runs one health check to its end.
    void checkHealth();
    // The probes the server received so far.
    int probes() const;

    QTemporaryDir home;
    std::shared_ptr<pelnor::test::FakeClock> clock;
    pelnor::test::FakeHttpServer server;
    Settings settings;
    std::shared_ptr<MemorySecretBackend> secretBackend;
    SecretStore secrets;
    QNetworkAccessManager network;
    ApiClient api;
    AnsweringAlert alert;
    std::shared_ptr<OnDeviceModel> onDeviceModel;
    std::shared_ptr<pelnor::NotesEngine> notes;
    std::shared_ptr<pelnor::QuestionsEngine> questions;
    std::shared_ptr<pelnor::KnowledgeBase> knowledgeBase;

    QStringList statusLines;
    QStringList translatorTargets;
    bool demo = false;
    bool eventActive = false;
    int embeddingRuns = 0;
    int uploads = 0;

    std::unique_ptr<AiConcern> ai;
};

} // namespace corvela::test
