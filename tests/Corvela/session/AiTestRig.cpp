/*
 * Assembles an AiConcern from real settings, secrets, engines and API client, with a fake clock
 * and a loopback server in place of the outside world. The links given to the concern write into
 * the rig's public counters and lists, or read its flags, so a test steers and observes the
 * concern through plain fields.
 */
#include "AiTestRig.h"

#include "ChosenProvider.h"
#include "kb/KnowledgeBase.h"
#include "notes/NotesEngine.h"
#include "questions/QuestionsEngine.h"
#include "settings/AppLog.h"
#include "settings/DefaultSettings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <QCoro/QCoroTask>

namespace corvela::test {

// Members are built in the order the header declares them, so home exists before the paths taken
// from it, and network and clock before api.
AiTestRig::AiTestRig(std::shared_ptr<OnDeviceModel> model)
    : clock(std::make_shared<pelnor::test::FakeClock>()),
      settings(home.filePath(QStringLiteral("Pelnor.json"))),
      secretBackend(std::make_shared<MemorySecretBackend>()),
      secrets(secretBackend, home.filePath(QStringLiteral("secrets.json")), [] {}),
      api(network, clock), onDeviceModel(std::move(model)),
      notes(pelnor::NotesEngine::create("en", clock)),
      questions(pelnor::QuestionsEngine::create(clock)),
      knowledgeBase(
          pelnor::KnowledgeBase::create(home.filePath(QStringLiteral("kb")).toStdString(), "")) {
    settings.registerDefaults(defaultSettings(QStringLiteral("zh-Hans")));
    // An explicit value takes precedence over the registered default, so the language is English
    // although the defaults are made for zh-Hans.
    settings.setValue(QStringLiteral("defaultLanguage"), QStringLiteral("en"));
    AiConcern::Services services{
        .settings = settings,
        .secrets = secrets,
        .clock = clock,
        .onDeviceModel = onDeviceModel,
        .onDeviceModelPath = home.filePath(QStringLiteral("models/on-device/chat.gguf")),
        .api = api,
        .consentAlert = alert,
        .log = appLogSink(),
    };
    // The lambdas capture this, so the rig must stay at its address while ai exists. The demo and
    // eventActive flags are read at each call, so a test may change them after construction.
    AiConcern::Links links{
        .notes = notes,
        .questions = questions,
        .knowledgeBase = knowledgeBase,
        .addStatus = [this](const Wording& line) { statusLines.append(line.text()); },
        .demo = [this] { return demo; },
        .eventActive = [this] { return eventActive; },
        .agentContext = [] { return std::string("The user works on Alpha."); },
        .scheduleEmbedding = [this] { ++embeddingRuns; },
        .prepareTranslator = [this](std::function<void(const QString&)>,
                                    const QString& target) { translatorTargets.append(target); },
        .requestUpload = [this] { ++uploads; },
    };
    ai = std::make_unique<AiConcern>(std::move(services), std::move(links));
}

AiTestRig::~AiTestRig() {
    // A cancelled health loop resumes through the event queue, sees the concern gone and ends.
    ai.reset();
    // The other members are destroyed only after this body, so what resumes here still finds them
    // alive.
    QCoreApplication::processEvents();
}

QString AiTestRig::serverBase() const {
    return openAiEndpoint(server);
}

void AiTestRig::chooseOpenAi(const QString& endpoint, const QString& key, bool verified) {
    chooseProvider(settings, secrets, {.endpoint = endpoint, .key = key, .tested = verified});
}

void AiTestRig::answerModels(int status, std::string body) {
    // The handler holds its own copies of status and body, so it can answer long after this call
    // has returned.
    server.on("GET", "/v1/models", [status, body](const pelnor::test::FakeHttpServer::Request&) {
        return pelnor::test::FakeHttpServer::Reply{.status = status, .body = body};
    });
}

void AiTestRig::checkHealth() {
    // waitFor runs an event loop until the check finishes, so network replies can arrive
    // meanwhile.
    QCoro::waitFor(ai->checkHealth());
}

int AiTestRig::probes() const {
    int count = 0;
    for (const auto& request : server.requests()) {
        // Requests to other paths are left out of the count.
        count += request.path == "/v1/models" ? 1 : 0;
    }
    return count;
}

} // namespace corvela::test
