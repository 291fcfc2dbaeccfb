/*
 * Runs the engine's vocabulary suggestion and publication end to end, with a loopback HTTP server
 * playing the language model. A test writes records and a vocabulary file to disk, sets the canned
 * reply with answer(), then calls suggest(), which rescans and blocks until the engine is done.
 * The results are read back from the request the server received, the vocabulary file, the log
 * lines, the notice and the published list. The server's handler and the test body share the
 * reply, the status and a one-shot hook, guarded by one mutex.
 */
#include "session/Engine.h"

#include "kb/KnowledgeBase.h"
#include "languages/L10n.h"
#include "languages/Vocabulary.h"
#include "settings/Settings.h"

#include "ChosenProvider.h"
#include "FakeHttpServer.h"
#include "QtTestFiles.h"
#include "TempHome.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <utility>

using pelnor::test::readText;
using pelnor::test::writeText;

namespace corvela {
namespace {

using Reply = pelnor::test::FakeHttpServer::Reply;

// Requests are recognized by exact comparison with this text, so it must match the engine's prompt
// character for character. If the two drift apart, suggestionRequests() finds nothing: the tests
// that read the material fail, but the check that nothing was asked would pass without proving
// anything.
const char* const kSystem =
    "You maintain the vocabulary of a speech-to-text meeting assistant. From transcripts and "
    "notes of one project, list the proper nouns and domain terms (people, companies, "
    "products, projects, jargon) that recur or matter, in their correct spelling, and for each "
    "the forms a speech recognizer is likely to produce instead (homophones, "
    "mis-segmentations, wrong case; Chinese homophone characters). Output one entry per line "
    "as `正确写法 | 误写1, 误写2  # 一句说明`; aliases only when you are confident, otherwise "
    "leave that field empty. At most 30 lines, no headers, no numbering, nothing else. Skip "
    "terms already known.";

// A controller whose language model is an OpenAI-compatible service on loopback, and a
// knowledge base with the projects "Weekly" (the target) and "Other".
class ProjectVocabularyTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.on("POST", "/v1/chat/completions", [this](const auto&) {
            // The lock is held for the whole answer, the hook included. The mutex is not
            // recursive, so a hook must not call answer() or take the lock itself.
            std::lock_guard lock(mutex);
            if (whileAnswering) {
                // The exchange empties the member before the hook runs, so a second request during
                // the same test does not run it again.
                std::exchange(whileAnswering, {})();
            }
            if (status != 200) {
                return Reply{.status = status, .body = "{}"};
            }
            // The nested braces build {"choices": [{"message": {"content": reply}}]}, the shape of
            // a chat completion.
            return Reply{
                .body = nlohmann::json{{"choices", {{{"message", {{"content", reply}}}}}}}.dump()};
        });
        // The provider and the target project are set before the services are moved into the
        // engine, so it finds them in place when it is constructed.
        Services services = home.services();
        test::chooseProvider(services, {.endpoint = test::openAiEndpoint(server)});
        services.settings->setValue("kbTargetProject", "Weekly");
        engine = std::make_unique<Engine>(std::move(services));
        L10n::setLang("en");
        root = engine->knowledge().kbRoot();
        ASSERT_TRUE(engine->knowledge().kb()->create_project("Weekly"));
        ASSERT_TRUE(engine->knowledge().kb()->create_project("Other"));
    }

    // Call this before suggest(). A call that names no status puts it back to 200, so an earlier
    // failure does not linger.
    void answer(std::string text, int answerStatus = 200) {
        std::lock_guard lock(mutex);
        reply = std::move(text);
        status = answerStatus;
    }
    // The rescan comes first because the tests write files straight to disk, past the knowledge
    // base. The result is the number of terms suggested, 0 included, or nullopt when the request
    // failed or the project name was refused.
    std::optional<int> suggest(const QString& project) {
        engine->knowledge().kb()->rescan();
        return QCoro::waitFor(engine->suggestVocabulary(project));
    }
    // The suggestion requests the server had. Other parts of the controller may ask the same
    // server for their own work meanwhile.
    std::vector<nlohmann::json> suggestionRequests() const {
        std::vector<nlohmann::json> asked;
        for (const auto& request : server.requests()) {
            // With exceptions off, a body that is not JSON parses to a discarded value, which
            // is_object() rejects.
            auto body = nlohmann::json::parse(request.body, nullptr, false);
            // On a non-const json, operator[] creates missing entries as null, so an object
            // without messages compares unequal and is skipped.
            if (body.is_object() && body["messages"][0]["content"] == kSystem) {
                asked.push_back(std::move(body));
            }
        }
        return asked;
    }
    // The material of the one suggestion request, after "Material:".
    std::string userText() const {
        const std::vector<nlohmann::json> asked = suggestionRequests();
        // ASSERT_EQ needs a function returning void, so a wrong count is only recorded here and
        // the empty case is handled by the return below.
        EXPECT_EQ(asked.size(), 1u);
        return asked.empty() ? std::string()
                             : asked[0]["messages"][1]["content"].get<std::string>();
    }

    test::TempHome home;
    pelnor::test::FakeHttpServer server;
    std::mutex mutex;
    std::string reply;
    int status = 200;
    // Runs once, while the model is being asked.
    std::function<void()> whileAnswering;
    // Declared after the home and the server, so it is destroyed before both. It is a pointer
    // because SetUp must prepare the services first.
    std::unique_ptr<Engine> engine;
    QString root;
};

TEST_F(ProjectVocabularyTest, SuggestionsFromTheNewestRecordsWaitUnderTheirHeading) {
    writeText(root + "/Weekly/词表.md",
              Vocabulary::templateText() + "Pelnor | pelner\n\n## Suggestions\n\nStale | stail\n");
    // The newest record speaks through its companion transcript, not its document.
    writeText(root + "/Weekly/2025-03-07 0905 Plan.md", "# Plan\n\nthe document itself\n");
    writeText(root + "/Weekly/transcripts/2025-03-07 0905 Plan 转写.md",
              "# Plan · 转写 / Transcript\n\n**Ana** · 09:05:12  \nWe ship Corvela on Friday.\n\n"
              "**Ben** · 09:06:00  \nNimbus is the code name.\n");
    // A document without a transcript gives its first 10,000 characters.
    writeText(root + "/Weekly/2025-01-02 1000 Kickoff.md", QString(12'000, u'k'));
    // These make five records in all. The newest four are Plan, Kickoff, A and B, so C falls out
    // of the material.
    for (const char* older :
         {"2024-05-01 0900 A.md", "2024-04-01 0900 B.md", "2024-03-01 0900 C.md"}) {
        writeText(root + "/Weekly/" + older, QStringLiteral("older record"));
    }
    // Three lines come back, but "pelnor" matches the confirmed Pelnor without regard to case,
    // which leaves two.
    answer("Corvela | corvella, cor vela  # the product\npelnor | pel nor\nNimbus\n");

    EXPECT_EQ(suggest("Weekly"), 2) << "a known term in another case is dropped";
    const std::string user = userText();
    // rfind with position 0 tests for a prefix. The speaker lines arrive without times or bold
    // marks, and Kickoff's 12,000 characters are cut to 10,000.
    EXPECT_EQ(user.rfind("Known terms: Pelnor\n\nMaterial:\n\n[2025-03-07 0905 Plan.md]\n"
                         "Ana: We ship Corvela on Friday.\nBen: Nimbus is the code name.\n\n"
                         "[2025-01-02 1000 Kickoff.md]\n" +
                             std::string(10'000, 'k') + "\n\n[2024-05-01 0900 A.md]\n",
                         0),
              0u)
        << user.substr(0, 300);
    EXPECT_NE(user.find("[2024-04-01 0900 B.md]"), std::string::npos);
    EXPECT_EQ(user.find("2024-03-01"), std::string::npos) << "four files at most";
    EXPECT_EQ(user.find("Stale"), std::string::npos) << "suggestions are not known terms";
    // The new suggestions replace the old section, so Stale is gone, while aliases and the
    // trailing comment are kept as the model wrote them.
    EXPECT_EQ(readText(root + "/Weekly/词表.md"),
              Vocabulary::templateText() + "Pelnor | pelner\n\n" +
                  Vocabulary::suggestionsHeading() +
                  "\n\nCorvela | corvella, cor vela  # the product\nNimbus\n");
    EXPECT_TRUE(home.hasLogLine("[vocab] suggested 2 terms for Weekly"));
    ASSERT_TRUE(engine->projectVocabulary().vocabularyNotice());
    EXPECT_EQ(engine->projectVocabulary().vocabularyNotice()->project, "Weekly");
    EXPECT_EQ(engine->projectVocabulary().vocabularyNotice()->count, 2);
    // The target project's vocabulary is published again, suggestions marked as such.
    EXPECT_EQ(engine->vocabulary().projectVocabulary().size(), 3);
    EXPECT_TRUE(home.hasLogLine("[vocab] Weekly: 3 entries (2 suggested)"));
}

// The user saves the vocabulary while the model thinks: the edit stays, and what it added is
// no longer suggested.
TEST_F(ProjectVocabularyTest, AnEditSavedWhileTheModelAnswersIsKept) {
    const QString file = root + "/Weekly/词表.md";
    writeText(file, Vocabulary::templateText() + "Pelnor | pelner\n");
    writeText(root + "/Weekly/2025-03-07 0905 Plan.md", QString(300, u'p'));
    answer("Corvela | corvella\nNimbus\n");
    {
        std::lock_guard lock(mutex);
        whileAnswering = [&] {
            writeText(file, Vocabulary::templateText() + "Pelnor | pelner\nNimbus | nimbas\n");
        };
    }
    // Nimbus was new when the model was asked and confirmed by the time it answered. A result of 1
    // therefore needs the file as it stands after the answer, not the copy read before the
    // request.
    EXPECT_EQ(suggest("Weekly"), 1);
    EXPECT_EQ(readText(file), Vocabulary::templateText() + "Pelnor | pelner\nNimbus | nimbas\n\n" +
                                  Vocabulary::suggestionsHeading() + "\n\nCorvela | corvella\n");
}

TEST_F(ProjectVocabularyTest, NothingNewRemovesTheOldSuggestionsAndAnotherProjectStaysUnpublished) {
    engine->loadProjectVocabulary();
    // Weekly is the target, so this is its list. Suggesting for Other must leave it as it is.
    const auto published = engine->vocabulary().projectVocabulary();
    writeText(root + "/Other/词表.md", Vocabulary::templateText() + "Atlas\n\n" +
                                           Vocabulary::suggestionsHeading() +
                                           "\n\nStale | stail\n");
    writeText(root + "/Other/2025-02-01 0900 Sync.md", QString(300, u'a') + " Atlas");
    answer("atlas\nstale\n");
    // "atlas" is the confirmed Atlas in another case, and "stale", an old suggestion that does not
    // occur in the record, is not offered again.
    EXPECT_EQ(suggest("Other"), 0);
    // With nothing to suggest, the heading goes along with its entries.
    EXPECT_EQ(readText(root + "/Other/词表.md"), Vocabulary::templateText() + "Atlas\n");
    EXPECT_TRUE(home.hasLogLine("[vocab] suggested 0 terms for Other"));
    EXPECT_FALSE(engine->projectVocabulary().vocabularyNotice());
    EXPECT_EQ(engine->vocabulary().projectVocabulary(), published);
}

TEST_F(ProjectVocabularyTest, TooLittleMaterialAsksNothingAndAFailedRequestTouchesNothing) {
    writeText(root + "/Weekly/2025-03-07 0905 Short.md", QString(150, u's'));
    // 150 characters are too few to ask about. That counts as a finished run with 0 suggestions,
    // not as a failure.
    EXPECT_EQ(suggest("Weekly"), 0);
    EXPECT_TRUE(suggestionRequests().empty());
    EXPECT_EQ(readText(root + "/Weekly/词表.md"), Vocabulary::templateText())
        << "a missing file is made from the template";

    writeText(root + "/Weekly/2025-03-08 0905 Long.md", QString(400, u'l'));
    answer("", 500);
    home.onDeviceModel->setState(OnDeviceModel::State::Unavailable); // no fallback either
    const QString before = readText(root + "/Weekly/词表.md");
    // nullopt tells a failed request apart from a run that found nothing new.
    EXPECT_EQ(suggest("Weekly"), std::nullopt);
    EXPECT_EQ(readText(root + "/Weekly/词表.md"), before);
    EXPECT_TRUE(home.logLines("[vocab] suggested").isEmpty());

    EXPECT_EQ(suggest("../Weekly"), std::nullopt) << "not a project name";
    EXPECT_FALSE(QFile::exists(root + "/../Weekly/词表.md"));
}

TEST_F(ProjectVocabularyTest, TheTargetProjectsVocabularyIsPublishedOncePerChange) {
    writeText(root + "/Weekly/词表.md", Vocabulary::templateText() + "Pelnor | pelner\n");
    engine->loadProjectVocabulary();
    engine->loadProjectVocabulary();
    // The second load finds the same entries, so it neither publishes nor logs again.
    EXPECT_EQ(home.logLines("[vocab] Weekly: ").size(), 1);
    EXPECT_TRUE(home.hasLogLine("[vocab] Weekly: 1 entries (0 suggested)"));
    ASSERT_EQ(engine->vocabulary().projectVocabulary().size(), 1);

    // A target without a vocabulary file: an empty list, published and logged.
    engine->knowledge().setTargetProject("Other");
    // Changing the target is enough to publish; no explicit load is needed.
    EXPECT_TRUE(engine->vocabulary().projectVocabulary().isEmpty());
    EXPECT_TRUE(home.hasLogLine("[vocab] Other: 0 entries (0 suggested)"));
}

} // namespace
} // namespace corvela
