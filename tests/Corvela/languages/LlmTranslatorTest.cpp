/*
 * Drives the translator through a fake client that records what it was given and answers at once,
 * so QCoro::waitFor has nothing slow to wait for. One test follows a line from QString arguments
 * to the std::string values the client receives and back to a QString result; the other follows an
 * error the same way.
 */
#include "languages/LlmTranslator.h"

#include "QtPrinters.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace corvela {
namespace {

// Records the call and answers with a set result.
class FakeClient final : public LlmTranslateClient {
public:
    // Set this before translating. It is copied into the future on every call, so repeated calls
    // get the same answer until a test replaces it.
    pelnor::CoreResult<Result> answer = Result{"bonjour", "hello"};
    std::string text, target;
    std::vector<std::string> context, glossary;
    int calls = 0;

    pelnor::Future<Result> translate(std::string t, std::vector<std::string> c, std::string g,
                                     std::vector<std::string> words) override {
        // The recorded arguments are overwritten here, so the fields describe the latest call and
        // nothing earlier.
        ++calls;
        text = std::move(t);
        context = std::move(c);
        target = std::move(g);
        glossary = std::move(words);
        return pelnor::Future<Result>::ready_with(answer);
    }
};

TEST(LlmTranslator, PassesTheLineAndContextWithNoGlossary) {
    auto client = std::make_shared<FakeClient>();
    LlmTranslator translator(client, QStringLiteral("French"));

    auto result = QCoro::waitFor(translator.translate(
        QStringLiteral("hello"), {QStringLiteral("first"), QStringLiteral("second")}));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, QStringLiteral("bonjour"));
    EXPECT_EQ(client->text, "hello");
    EXPECT_EQ(client->context, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(client->target, "French");
    EXPECT_TRUE(client->glossary.empty());

    // The first call left two context lines in the fake, so an empty context now shows that they
    // were not carried over.
    auto alone = QCoro::waitFor(translator.translate(QStringLiteral("x"), {}));
    EXPECT_TRUE(alone.has_value());
    EXPECT_TRUE(client->context.empty());
}

TEST(LlmTranslator, AClientErrorComesBackUnchanged) {
    auto client = std::make_shared<FakeClient>();
    client->answer = std::unexpected(pelnor::CoreError::api("HTTP 500"));
    auto result = QCoro::waitFor(
        LlmTranslator(client, QStringLiteral("French")).translate(QStringLiteral("hello"), {}));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), TranslationError::Kind::Core);
    EXPECT_EQ(result.error().coreError(), pelnor::CoreError::api("HTTP 500"));
}

} // namespace
} // namespace corvela
