/*
 * Runs LlmTranslator through a real pelnor::LlmClient whose replies come from a scripted fallback,
 * so the request, the parsing of the reply and the passing on of errors are exercised together. A
 * test sets the answer first, then builds client, CoreLlmTranslateClient and translator around the
 * backend and blocks on the coroutine. It keeps its own pointer to the backend, through which it
 * can read the recorded request afterwards.
 */
#include "languages/CoreLlmTranslateClient.h"
#include "languages/LlmTranslator.h"

#include "QtPrinters.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <mutex>

namespace corvela {
namespace {

// The on-device fallback of the core client: records the request and answers from a script.
class ScriptedBackend final : public pelnor::ChatBackend {
public:
    std::expected<std::string, pelnor::BackendError> answer;
    std::string user;

    pelnor::Future<std::string, pelnor::BackendError> chat(std::string, std::string asked,
                                                           std::uint8_t) override {
        // The tests touch answer and user without this lock, which works only because they do so
        // before translate starts or after waitFor returns.
        std::lock_guard lock(mutex_);
        user = std::move(asked);
        return pelnor::Future<std::string, pelnor::BackendError>::ready_with(answer);
    }
    std::string name() override { return "On-device"; }

private:
    std::mutex mutex_;
};

// The real client with its provider switched off, so that its fallback answers.
std::shared_ptr<pelnor::LlmClient> clientWith(std::shared_ptr<ScriptedBackend> backend) {
    auto client = pelnor::LlmClient::create(pelnor::LlmConfig{.baseUrl = "http://127.0.0.1:9/v1"});
    client->set_fallback(std::move(backend));
    return client;
}

TEST(CoreLlmTranslator, TranslatesThroughTheCoreClient) {
    auto backend = std::make_shared<ScriptedBackend>();
    // The reply repeats the source next to the translation; only the text between the translation
    // tags may reach the caller.
    backend->answer = "<source>Hello there.</source><translation>Bonjour.</translation>";
    LlmTranslator translator(std::make_shared<CoreLlmTranslateClient>(clientWith(backend)),
                             QStringLiteral("French"));
    auto result = QCoro::waitFor(
        translator.translate(QStringLiteral("hello there"), {QStringLiteral("before")}));
    ASSERT_TRUE(result) << result.error().description().toStdString();
    EXPECT_EQ(*result, QStringLiteral("Bonjour."));
    // Substring checks leave the prompt's wording free: "before" is the context passed to
    // translate, "French" the target given to the constructor.
    EXPECT_NE(backend->user.find("before"), std::string::npos);
    EXPECT_NE(backend->user.find("French"), std::string::npos);
}

TEST(CoreLlmTranslator, TheClientsErrorReachesTheCaller) {
    auto backend = std::make_shared<ScriptedBackend>();
    backend->answer = std::unexpected(pelnor::BackendError::refused("not now"));
    LlmTranslator translator(std::make_shared<CoreLlmTranslateClient>(clientWith(backend)),
                             QStringLiteral("French"));
    auto result = QCoro::waitFor(translator.translate(QStringLiteral("hello"), {}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), TranslationError::Kind::Core);
    ASSERT_TRUE(result.error().coreError());
}

} // namespace
} // namespace corvela
