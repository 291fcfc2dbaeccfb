// Caption correction and the live translation queue over the real language-model client,
// against a loopback model server that speaks the chat-completions wire format, and over the
// real Apertium pair of the build root.
#include "session/Engine.h"

#include "async/CoreAwait.h"
#include "platform/translation/ApertiumTranslation.h"
#include "settings/AiProvider.h"
#include "settings/ApiClient.h"
#include "settings/SecretStore.h"
#include "settings/Settings.h"

#include "FakeHttpServer.h"
#include "TempHome.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using Reply = pelnor::test::FakeHttpServer::Reply;
using Request = pelnor::test::FakeHttpServer::Request;

// The extra pair of braces round the message makes "choices" an array. For "hi" the text is
// {"choices":[{"message":{"content":"hi"}}]}.
std::string completion(const std::string& content) {
    return nlohmann::json{{"choices", {{{"message", {{"content", content}}}}}}}.dump();
}

// Holds the model's answers back until opened; opens itself at the end of the test, however
// the test ends.
class Gate {
public:
    ~Gate() { open(); }
    void open() {
        std::lock_guard lock(mutex_);
        // Stays true, so a pass() that comes after open() returns at once.
        open_ = true;
        opened_.notify_all();
    }
    void pass() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        // The wait gives up the mutex while it sleeps, so open() and waiting() can get in. After
        // 30 seconds it returns even with the gate shut, so a forgotten open() delays an answer
        // but can't hang the server for good.
        opened_.wait_for(lock, 30s, [&] { return open_; });
        --waiting_;
    }
    int waiting() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    int waiting_ = 0;
};

// What a chat request asks for, told by its system prompt.
enum class Ask { correction, translation, plain, other };

Ask askOf(const Request& request) {
    // With exceptions switched off, malformed JSON gives a discarded value, which is not an object
    // and so counts as other.
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("messages")) {
        return Ask::other;
    }
    const std::string system = body["messages"][0].value("content", std::string());
    // The match is on the opening words of the engine's prompts. If such a prompt is reworded, its
    // requests fall through to other, and both the answers and the counts of asked() change with
    // it.
    if (system.starts_with("You fix speech-to-text errors")) {
        return Ask::correction;
    }
    if (system.starts_with("You are a real-time subtitle translator")) {
        return Ask::translation;
    }
    if (system.starts_with("Translate the user's text into")) {
        return Ask::plain;
    }
    return Ask::other;
}

// The latest caption of a correction or translation request.
std::string captionOf(const Request& request) {
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    const std::string user = body["messages"][1].value("content", std::string());
    // Lines before the last newline are dropped: "earlier line\nwe met in paris" gives "we met in
    // paris". A message of one line is returned whole.
    const auto newline = user.rfind('\n');
    return newline == std::string::npos ? user : user.substr(newline + 1);
}

// A temporary home whose language model is the loopback server, the chosen provider with a
// tested key; the test says how the server answers.
class Rig {
public:
    using Answer = std::function<Reply(Ask, const std::string& caption)>;

    Rig() {
        server.on("POST", "/v1/chat/completions", [this](const Request& request) {
            Answer handler;
            {
                // The handler is copied under the lock and called after it is released. It may
                // block in a Gate, and answerWith() would have to wait for it if the lock were
                // still held.
                std::lock_guard lock(mutex_);
                handler = answer_;
            }
            return handler ? handler(askOf(request), captionOf(request)) : Reply{.status = 500};
        });
    }

    void answerWith(Answer handler) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(handler);
    }

    Services services(const std::vector<std::pair<QString, QVariant>>& settings = {}) {
        Services made = home.services();
        const QString endpoint = QString::fromStdString(server.url()) + QStringLiteral("/v1");
        const AiProvider entry = AiProvider::find(QStringLiteral("openai"));
        made.settings->setValue(QStringLiteral("apiProvider"), QStringLiteral("openai"));
        made.settings->setValue(AiProvider::baseUrlKey(entry), endpoint);
        made.secrets->setValue(AiProvider::secretName(entry), QStringLiteral("sk-test"));
        // The signature covers the same endpoint and key that were stored just above. Change one
        // of them and the signature must be made anew, or it no longer belongs to the stored
        // provider.
        made.settings->setValue(AiProvider::verifiedSignatureKey(entry),
                                apiVerificationSignature(endpoint, QStringLiteral("sk-test")));
        // Stored last, so a test's own value replaces a provider value set above under the same
        // key.
        for (const auto& [key, value] : settings) {
            made.settings->setValue(key, value);
        }
        return made;
    }

    int asked(Ask ask) const {
        int count = 0;
        for (const Request& request : server.requests()) {
            // The comparison adds 1 or 0. The path is checked first, so requests to other paths
            // are not parsed.
            count += request.path == "/v1/chat/completions" && askOf(request) == ask;
        }
        return count;
    }

    test::TempHome home;
    pelnor::test::FakeHttpServer server;

private:
    std::mutex mutex_;
    Answer answer_;
};

int commit(Engine& engine, const QString& text) {
    return engine.captions().commitLine(text, std::nullopt, std::nullopt, 0, true, std::nullopt);
}

bool waitUntil(const std::function<bool()>& done) {
    // Runs the event loop while it polls, which lets the engine's coroutines resume on this
    // thread. It returns as soon as the condition holds and gives up after 20 seconds.
    return QTest::qWaitFor(done, 20000);
}

// Nothing of the queue or the corrections is still running or held.
bool settled(Engine& engine) {
    // The conditions must hold at the same moment. An empty queue alone is not enough, because a
    // worker may still be busy with a line it has already taken.
    return waitUntil([&] {
        return engine.translationQueue().translateWorkers() == 0 &&
               engine.translationQueue().queue().empty() && engine.correction().running() == 0 &&
               engine.captions().pendingAnalysis().empty();
    });
}

// The model's correction: "paris" gets its capital, anything else comes back as it was.
Reply correction(const std::string& caption) {
    // The comparison is exact and in lower case, so the second caption of the test comes back
    // unchanged and counts as a line that needed no fix.
    const std::string fixed = caption == "we met in paris" ? "We met in Paris" : caption;
    return Reply{.body = completion("<source>" + fixed + "</source>")};
}

// Runs the same two captions with the setting missing, of the wrong type and false. Only a real
// false turns correction off; the text "no" leaves it on, as a missing value does.
TEST(LiveCorrection, ACorrectedLineReachesTheNotesOnlyOnceItsCorrectionIsBack) {
    struct Row {
        const char* name;
        QVariant setting; // invalid: not stored
        bool held;
    };
    for (const Row& row :
         {Row{"unset", QVariant(), true}, Row{"not a Boolean", QVariant(QStringLiteral("no")), true},
          Row{"off", QVariant(false), false}}) {
        SCOPED_TRACE(row.name);
        Rig rig;
        Gate gate;
        rig.answerWith([&](Ask ask, const std::string& caption) {
            if (ask == Ask::correction) {
                // Corrections alone wait at the gate. Other requests get an empty list at once, so
                // the notes work isn't held up along with them.
                gate.pass();
                return correction(caption);
            }
            return Reply{.body = completion("[]")};
        });
        std::vector<std::pair<QString, QVariant>> settings;
        // An invalid variant stores nothing, so this row tests the default and not a stored empty
        // value.
        if (row.setting.isValid()) {
            settings.emplace_back(QStringLiteral("captionCorrection"), row.setting);
        }
        Engine engine(rig.services(settings));
        // Without a usable provider no correction would be asked for, and the "off" row would pass
        // without proving anything.
        ASSERT_TRUE(engine.ai().llm() && engine.ai().llm()->api_available());
        EXPECT_EQ(engine.correction().captionCorrectionActive(), row.held);

        const int id = commit(engine, QStringLiteral("we met in paris"));
        // The gate is still shut here, so these checks see the state between commit and answer.
        // With correction on, the line is held and the notes have 0 pending; with it off, the line
        // is there already and they have 1.
        EXPECT_EQ(engine.captions().pendingAnalysis().contains(id), row.held);
        EXPECT_EQ(engine.notes().notes()->stats().pending, row.held ? 0u : 1u);
        // Captions keep going while the model is asked.
        const int next = commit(engine, QStringLiteral("and then we went home"));
        EXPECT_EQ(engine.captions().captions().archive.size(), 2u);
        gate.open();
        ASSERT_TRUE(settled(engine));

        const CaptionModel& captions = engine.captions().captions();
        // Both lines have arrived by now in every row, whether they were held or not.
        EXPECT_EQ(engine.notes().notes()->stats().pending, 2u);
        EXPECT_EQ(captions.archive.at(next), u"and then we went home");
        // With correction off, the wording stays as spoken and the model was not asked for a
        // correction at all.
        if (!row.held) {
            EXPECT_EQ(captions.archive.at(id), u"we met in paris");
            EXPECT_EQ(rig.asked(Ask::correction), 0);
            continue;
        }
        EXPECT_EQ(captions.archive.at(id), u"We met in Paris");
        EXPECT_EQ(engine.captions().context(),
                  (QStringList{"We met in Paris", "and then we went home"}));
        EXPECT_TRUE(rig.home.hasLogLine("[asr] model fix: we met in paris -> We met in Paris"));
        // The corrected wording is what the questions engine got.
        rig.home.clock->advance(30s);
        (void)engine.notes().questions()->tick().get();
        // Requests of the other kind alone count. A later correction request could carry the fixed
        // line as context, which would not show that the notes received it.
        bool sawFixed = false;
        for (const Request& request : rig.server.requests()) {
            sawFixed = sawFixed || (askOf(request) == Ask::other &&
                                    request.body.find("We met in Paris") != std::string::npos);
        }
        EXPECT_TRUE(sawFixed);
    }
}

} // namespace
} // namespace corvela
