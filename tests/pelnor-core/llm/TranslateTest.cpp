/*
 * Tests caption translation and correction from both sides. A test scripts the model's reply,
 * calls the client, compares the cleaned result, and then checks the system and user texts that
 * the backend recorded. A new script() starts its answers afresh, but recorded calls pile up for
 * the length of a test, so the order of calls and checks matters.
 */
#include "CoreLog.h"
#include "LlmTestSupport.h"
#include "llm/TranslationPrompts.h"

#include <gtest/gtest.h>

namespace pelnor::test {
namespace {

// Captions go to the fallback here (the provider is disabled), which shows exactly what the
// model is asked.
struct Captions : ::testing::Test {
    std::shared_ptr<FakeChatBackend> backend = std::make_shared<FakeChatBackend>();
    // Must stay below backend: members are initialised in the order of declaration, and this
    // lambda reads backend.
    std::shared_ptr<LlmClient> client = [this] {
        auto made = LlmClient::create(LlmConfig{.baseUrl = "https://api.example.com/v1"});
        made->set_fallback(backend);
        return made;
    }();

    // Fits only while a single request has been made. The size check does not stop the test, so an
    // empty Call is returned instead of indexing an empty vector.
    FakeChatBackend::Call only_call() {
        auto calls = backend->calls();
        EXPECT_EQ(calls.size(), 1u);
        return calls.empty() ? FakeChatBackend::Call{} : calls[0];
    }
};

TEST_F(Captions, ThePromptsAreSentByteForByte) {
    // Sizes are in bytes. An edit that changes this length also changes the 1876 expected for the
    // " French" target: 1878 less one byte for each of two placeholders.
    EXPECT_EQ(llm::kTranslationPrompt.size(), 1878u);
    EXPECT_EQ(llm::kCorrectionPrompt.size(), 1192u);
}

TEST_F(Captions, TranslateSendsPromptContextAndGlossaryUrgently) {
    backend->script({"<source>We meet at ten.</source><translation>我们十点见。</translation>"});
    // The blank target stands for Simplified Chinese. The glossary entry is trimmed at its ends,
    // and the empty one is dropped.
    auto result = await(client->translate("we meet at ten", {"hello → 你好", "ok → 好"}, "  ",
                                          {" Pelnor | pell nor ", ""}));
    EXPECT_EQ(result.value(), (TranslationResult{"我们十点见。", "We meet at ten."}));
    auto call = only_call();
    EXPECT_EQ(call.priority, 0);
    std::string prompt(llm::kTranslationPrompt);
    // Replaces all placeholders; 8 is the length of "{TARGET}". Searching from the start again
    // still ends, because the inserted name contains no placeholder.
    for (std::size_t at; (at = prompt.find("{TARGET}")) != std::string::npos;) {
        prompt.replace(at, 8, "Simplified Chinese");
    }
    EXPECT_EQ(call.system,
              prompt + "\n\nGlossary (canonical | misheard forms):\nPelnor | pell nor");
    EXPECT_EQ(call.user, "Recent captions for context:\nhello → 你好\nok → 好\n\n"
                         "Translate this latest caption into Simplified Chinese:\nwe meet at ten");
}

TEST_F(Captions, TranslateWithoutContextAndAnUntrimmedTarget) {
    backend->script({"Bonjour"});
    // A target that is not blank is used as given, so its leading space gives "into  French" with
    // two spaces. The untagged reply counts as the translation and leaves the source empty.
    auto result = await(client->translate("hello", {}, " French", {}));
    EXPECT_EQ(result.value(), (TranslationResult{"Bonjour", ""}));
    auto call = only_call();
    EXPECT_EQ(call.user, "Recent captions for context:\n\n\nTranslate this latest caption into  "
                         "French:\nhello");
    // Both "{TARGET}" (8 bytes) become " French" (7 bytes).
    EXPECT_EQ(call.system.size(), 1876u);
}

TEST_F(Captions, RemovedCommentaryIsLoggedOnOneLine) {
    backend->script({"我们明天见\n\nNote: the speaker probably meant tomorrow."});
    CoreLog::clear();
    auto result = await(client->translate("we meet tomorrow", {}, "Chinese", {}));
    EXPECT_EQ(result.value().translation, "我们明天见");
    // Each newline is logged as " ⏎ ", so the two in a row appear as " ⏎  ⏎ ".
    EXPECT_EQ(CoreLog::lines("INFO"),
              std::vector<std::string>{"[translate] commentary removed: 我们明天见 ⏎  ⏎ Note: the "
                                       "speaker probably meant tomorrow."});

    // With the tags the model kept to the format: nothing to report.
    backend->script({"<source>x</source><translation>好</translation> (note: short)"});
    CoreLog::clear();
    EXPECT_EQ(await(client->translate("ok", {}, "Chinese", {})).value().translation, "好");
    EXPECT_TRUE(CoreLog::lines("INFO").empty());
}

TEST_F(Captions, CorrectCaptionGivesOnlyAUsableSource) {
    struct Case {
        std::string reply;
        std::string corrected;
    };
    // A cut-off closing tag still yields the source. A reply without tags, a comment inside them
    // or a blank source gives an empty string, which is a success and not an error.
    const Case cases[] = {
        {"<source>Kubernetes is up.</source>", "Kubernetes is up."},
        {"<source>Kubernetes is up.</sou", "Kubernetes is up."},
        {"Kubernetes is up.", ""},
        {"<source>Note: nothing to fix</source>", ""},
        {"<source>  </source>", ""},
    };
    for (const auto& c : cases) {
        backend->script({c.reply});
        EXPECT_EQ(
            await(client->correct_caption("cooper netties is up", {"a"}, {"Kubernetes"})).value(),
            c.corrected)
            << c.reply;
    }
    // The loop has made five calls with the same input, so only_call() would fail here and the
    // first call speaks for the others.
    auto call = backend->calls().at(0);
    EXPECT_EQ(call.priority, 0);
    EXPECT_EQ(call.system, std::string(llm::kCorrectionPrompt) +
                               "\n\nGlossary (canonical | misheard forms):\nKubernetes");
    EXPECT_EQ(call.user,
              "Recent captions for context:\na\n\nFix this latest caption:\ncooper netties is up");
}

TEST_F(Captions, TranslatePlainAndFailures) {
    backend->script({"<translation>Guten Morgen</translation>"});
    EXPECT_EQ(await(client->translate_plain("good morning", "German")).value(), "Guten Morgen");
    auto call = only_call();
    EXPECT_EQ(call.system, "Translate the user's text into German. Output only the German "
                           "translation inside <translation></translation>, nothing else.");
    EXPECT_EQ(call.user, "good morning");
    EXPECT_EQ(call.priority, 0);

    // The last scripted answer repeats, so this one refusal also reaches the two calls at the end
    // of the test.
    backend->script({std::unexpected(BackendError::refused("guardrail"))});
    auto refused = await(client->translate("x", {}, "German", {}));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().display(), "refused: guardrail");
    EXPECT_FALSE(await(client->translate_plain("x", "")).has_value());
    EXPECT_FALSE(await(client->correct_caption("x", {}, {})).has_value());
}

} // namespace
} // namespace pelnor::test
