// The steps of an import around recognition, each over the real language-model client against
// a loopback provider; the lines come from a recognizer that plays a script (the recognizers
// themselves are tested with real speech in ImportRunTest).

#include "ChatCompletionReply.h"
#include "FakeClock.h"
#include "FakeHttpServer.h"
#include "ImportTestHost.h"
#include "LogLines.h"
#include "MediaFiles.h"
#include "WaitUntil.h"
#include "async/CoreAwait.h"
#include "import/ImportPipeline.h"
#include "kb/KnowledgeBase.h"
#include "languages/L10n.h"
#include "llm/LlmClient.h"
#include "platform/secrets/MemorySecretBackend.h"
#include "platform/speechanalyzer/FakeSpeechAnalyzerPlatform.h"
#include "platform/translation/ApertiumTranslation.h"
#include "platform/translation/FakeOnDeviceTranslation.h"
#include "recognition/WhisperRecognizer.h"
#include "settings/SecretStore.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>

using pelnor::test::waitUntil;

namespace corvela {
namespace {

using pelnor::test::chatCompletionReply;
using pelnor::test::FakeHttpServer;

// Plays its script when it is stopped, then ends its stream.
class ScriptedTranscriber final : public Transcriber {
public:
    // The script is fixed at construction. The fixture's factory passes a copy of its `script`
    // member, so changing that member later doesn't affect a transcriber that already exists.
    explicit ScriptedTranscriber(std::vector<TranscriptEvent> script)
        : script_(std::move(script)) {}

    // Hands out the one stream made with the object, so a reader can subscribe before `start` and
    // still receive what `stop` yields.
    std::shared_ptr<TranscriptEventStream> events() const override { return stream_; }
    QCoro::Task<std::expected<void, TranscriberError>> start(QString, QStringList) override {
        co_return std::expected<void, TranscriberError>{};
    }
    // The audio is ignored, which is why a silent file is enough: the lines come from the script
    // and not from the sound.
    void feed(const std::shared_ptr<const PcmBuffer>&, std::span<const float>) override {}
    // Yields the events before finishing the stream, because `finish` marks the end for the
    // reader. An empty script just ends the stream, which gives an import without lines.
    QCoro::Task<> stop() override {
        for (const auto& event : script_) {
            stream_->yield(event);
        }
        stream_->finish();
        co_return;
    }

private:
    std::vector<TranscriptEvent> script_;
    std::shared_ptr<TranscriptEventStream> stream_ = std::make_shared<TranscriptEventStream>();
};

// Returns the content of the second message in a chat request, the one the tests match lines
// against. A body that isn't JSON, or has no string there, throws and so fails the test rather
// than passing as empty text.
std::string userText(const FakeHttpServer::Request& request) {
    return nlohmann::json::parse(request.body)["messages"][1]["content"].get<std::string>();
}

// Builds a whole pipeline on a temporary folder, a loopback server and an in-memory secret store.
// Derived fixtures swap the clock, the recognizer or the translator by assigning the members below
// before they call this `SetUp`.
class ImportStepsTest : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::setLang("en");
        // This folder is the project that `startImportOfSilence` names in its config, so it has to
        // exist before the knowledge base is opened over its parent.
        ASSERT_TRUE(QDir(folder.path()).mkpath("kb/Apollo"));
        kb = pelnor::KnowledgeBase::create((folder.path() + "/kb").toStdString(), "");
        settings = std::make_unique<Settings>(folder.path() + "/settings.json");
        settings->setValue("speakerId", false);
        // The provider is the local one, whose requests go to the loopback server through the URL
        // given to the host below. It is offered without a key or consent.
        settings->setValue("apiProvider", "local");
        secrets = std::make_unique<SecretStore>(std::make_shared<MemorySecretBackend>(),
                                                folder.path() + "/no-secrets.json", [] {});
        host = std::make_shared<test::ImportTestHost>(kb, server.url(), log);
        // Clock, log and translator are read from the members at this point, so a replacement
        // assigned after `SetUp` doesn't reach the pipeline. The lambdas for the recognizers
        // capture `this` and read their members when called, so `script` and `speechAnalyzer` can
        // still be changed until the import makes its recognizer.
        pipeline = std::make_unique<ImportPipeline>(
            ImportPipeline::Services{
                .settings = *settings,
                .secrets = *secrets,
                .clock = clock,
                .log = log,
                .onDeviceTranslation = onDeviceTranslation,
                .speechAnalyzer = [this] { return speechAnalyzer(); },
                .speechAnalyzerSupports = [this](const QString&) { return bool(speechAnalyzer); },
                .speechAnalyzerInstalled =
                    [this](const QString& language) { return speechAnalyzerInstalled(language); },
                .classic = [this] { return std::make_shared<ScriptedTranscriber>(script); },
                .precise = [](pelnor::LocalAsrConfig) { return std::shared_ptr<Transcriber>(); },
                .preciseAllowed = false,
                .belowHardwareLine = true,
                .preferredLanguages = {"en-US"}},
            host);
    }
    // Prepares `seconds` of silence as the file `name` and starts its import into "Apollo"
    // in English, with no speakers, no notes and no caption check.
    void startImportOfSilence(
        const QString& name, int seconds,
        ImportPipeline::Translation translation = ImportPipeline::Translation::off) {
        // An empty path means the media file could not be made; the reason is then in
        // `media.error()`.
        const QString silence = media.toneAt(name, 0, 0, seconds, 16000, 1);
        ASSERT_FALSE(silence.isEmpty()) << media.error().toStdString();
        ASSERT_TRUE(pipeline->prepare(silence, false));
        // `prepare` returns while the pipeline is still busy with the file. The config and the
        // start have to wait until it has settled, since a busy pipeline refuses new work.
        ASSERT_TRUE(waitUntil([this] { return !pipeline->stage().busy(); }));
        ImportPipeline::Config config;
        config.project = "Apollo";
        config.language = "en-US";
        config.speakers = false;
        config.notes = ImportPipeline::Notes::off();
        config.translation = translation;
        pipeline->setConfig(config);
        // Switched off before the start, so this import sends no lines to the model. Tests that
        // call `checkText` themselves need the setting removed again, which `recognizeLines` does.
        settings->setValue("captionCorrection", false);
        // Returns with the import still running. The caller waits for the stage it needs, or
        // cancels on the way.
        pipeline->start();
    }
    // Imports a second of silence whose recognizer says `texts`, one timed final each, with
    // nothing after recognition but the save.
    void recognizeLines(const QStringList& texts) {
        script.clear();
        for (int i = 0; i < texts.size(); ++i) {
            // Line i lasts a tenth of a second from i * 0.1: the third line (i = 2) runs from 0.2
            // to 0.3. Ten lines end at 1.0, exactly the length of the one-second file, so a longer
            // list would run past its end.
            script.push_back(
                TranscriptEvent::FinalTimed{texts[i], {{texts[i], i * 0.1, i * 0.1 + 0.1}}});
        }
        ASSERT_NO_FATAL_FAILURE(startImportOfSilence("silence.wav", 1));
        ASSERT_TRUE(waitUntil([this] { return !pipeline->stage().busy(); }));
        ASSERT_EQ(pipeline->stage().kind, ImportPipeline::Stage::Kind::done)
            << pipeline->stage().message.text().toStdString();
        // One line per text, in other words nothing was merged, split or dropped. The tests rely
        // on this when they count windows and requests.
        ASSERT_EQ(pipeline->lines().size(), static_cast<std::size_t>(texts.size()));
        // Removing the key brings back the default, under which `checkText` does ask the model.
        settings->remove("captionCorrection");
        // Forgets whatever the import itself requested, so that a test's request count covers just
        // the step it runs.
        server.clear_requests();
    }

    QStringList texts() const {
        QStringList out;
        for (const auto& line : pipeline->lines()) {
            out << line.text;
        }
        return out;
    }

    // Every status line shown while `step` runs.
    template <class Step> QStringList statusLinesOf(Step step) {
        // Seeded with the line already showing, so that a `changed` signal that leaves the text
        // alone adds nothing. The seed is dropped again at the end.
        QStringList shown{pipeline->statusLine().text()};
        const auto connection = QObject::connect(pipeline.get(), &ImportPipeline::changed, [&] {
            // `changed` also fires for things other than the status text. Comparing with the last
            // entry collapses repeats: "", "3 of 7", "3 of 7", "6 of 7" is recorded as "3 of 7",
            // "6 of 7" once the seed is gone.
            if (shown.isEmpty() || shown.last() != pipeline->statusLine().text()) {
                shown << pipeline->statusLine().text();
            }
        });
        step();
        // The slot captures `shown` by reference, so it must be disconnected before this function
        // returns.
        QObject::disconnect(connection);
        shown.removeFirst();
        return shown;
    }

    // What the pipeline is made with: the real clock, Apertium, and no speech analyzer.
    std::shared_ptr<pelnor::Clock> clock = pelnor::system_clock();
    std::shared_ptr<OnDeviceTranslation> onDeviceTranslation =
        std::make_shared<ApertiumTranslation>();
    // Empty means that there is no speech analyzer: `speechAnalyzerSupports` answers false for it.
    // Calling an empty function would throw, so support has to be asked before a recognizer is
    // made.
    std::function<std::shared_ptr<Transcriber>()> speechAnalyzer;
    std::function<bool(const QString&)> speechAnalyzerInstalled = [](const QString&) {
        return true;
    };
    // Members are destroyed in reverse order, so the pipeline goes first, ahead of the settings,
    // secrets, host and server it works with, and the folder holding their files goes last.
    QTemporaryDir folder;
    test::MediaFiles media;
    FakeHttpServer server;
    std::shared_ptr<pelnor::KnowledgeBase> kb;
    // Has to stand before `log`, whose initializer takes its sink from this object.
    test::LogLines logged;
    pelnor::LogSink log = logged.sink();
    std::unique_ptr<Settings> settings;
    std::unique_ptr<SecretStore> secrets;
    std::shared_ptr<test::ImportTestHost> host;
    std::vector<TranscriptEvent> script;
    std::unique_ptr<ImportPipeline> pipeline;
};

// Seven lines make the windows 1 to 3, 4 to 6 and 7 alone, hence the progress counts 3, 6 and 7.
// There is one request per line, and the empty status at the end shows that the step clears its
// message.
TEST_F(ImportStepsTest, TheTextCheckGoesThroughWindowsOfThreeWithTheLinesBeforeAsContext) {
    recognizeLines({"one", "we met in paris", "three", "four", "five", "six", "seven"});
    server.on("POST", "/v1/chat/completions", [](const FakeHttpServer::Request& request) {
        const std::string user = userText(request);
        // The line to check is the last one of the user message, after any context. Without a
        // newline, `rfind` gives `npos`, and adding 1 wraps to 0, which takes the whole text.
        const std::string text = user.substr(user.rfind('\n') + 1);
        // Six lines come back as they were and one comes back altered, so the number of changes is
        // 1 although seven answers arrived.
        return chatCompletionReply(
            "<source>" + (text == "we met in paris" ? "We met in Paris" : text) + "</source>");
    });
    // `checkText` gives no value when it is cancelled, so the result is tested for presence before
    // its count is compared.
    std::optional<int> changed;
    const QStringList shown = statusLinesOf([&] {
        changed = QCoro::waitFor(pipeline->checkText({}, std::make_shared<CancellationToken>()));
    });
    ASSERT_TRUE(changed);
    EXPECT_EQ(*changed, 1);
    EXPECT_EQ(texts(),
              (QStringList{"one", "We met in Paris", "three", "four", "five", "six", "seven"}));
    EXPECT_EQ(shown, (QStringList{"AI checking the text: 3 of 7", "AI checking the text: 6 of 7",
                                  "AI checking the text: 7 of 7", ""}));
    EXPECT_TRUE(logged.lines().contains("I [import] model fixes: 1 of 7 line(s)"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 7u);
    for (const auto& request : requests) {
        const std::string user = userText(request);
        // The newline in the pattern makes it match a whole last line, so this picks the request
        // about "one" and not one that merely mentions it as context.
        if (user.ends_with("\none")) {
            EXPECT_EQ(user.find("seven"), std::string::npos) << "the first line has no context";
        }
        if (user.ends_with("\nseven")) {
            EXPECT_NE(user.find("We met in Paris"), std::string::npos)
                << "later windows see the corrections of earlier ones\n"
                << user;
        }
    }
}

// Ten lines make the windows a1 to a3, a4 to a6, a7 to a9 and a10. The check gives up in the third
// window, so the status never reaches "9 of 10" and a10 is not asked about.
TEST_F(ImportStepsTest, TheTextCheckStopsWhenTheModelKeepsFailingAndWhenItIsSwitchedOff) {
    recognizeLines({"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10"});
    server.on("POST", "/v1/chat/completions", [](const FakeHttpServer::Request&) {
        return FakeHttpServer::Reply{.status = 500, .body = R"({"error": {"message": "down"}})"};
    });
    const QStringList shown = statusLinesOf([&] {
        // Giving up counts as a finished check with 0 changes, unlike a cancelled one, which
        // yields no value.
        EXPECT_EQ(QCoro::waitFor(pipeline->checkText({}, std::make_shared<CancellationToken>())),
                  0);
    });
    EXPECT_EQ(shown,
              (QStringList{"AI checking the text: 3 of 10", "AI checking the text: 6 of 10", ""}));
    EXPECT_TRUE(logged.lines().contains(
        "W [import] the model stopped answering; the remaining lines stay as recognized"));
    for (const auto& request : server.requests()) {
        EXPECT_FALSE(userText(request).ends_with("\na10")) << "no window after the ninth failure";
    }

    // Cleared so that the empty list below speaks for the switched-off run alone and not for the
    // failures before it.
    server.clear_requests();
    settings->setValue("captionCorrection", false);
    EXPECT_EQ(QCoro::waitFor(pipeline->checkText({}, std::make_shared<CancellationToken>())), 0);
    EXPECT_TRUE(server.requests().empty());

    auto cancelled = std::make_shared<CancellationToken>();
    cancelled->cancel();
    // The check must be on again here: switched off it gives 0, and the test is after the missing
    // value that a cancelled token produces.
    settings->remove("captionCorrection");
    EXPECT_EQ(QCoro::waitFor(pipeline->checkText({}, cancelled)), std::nullopt);
}

// Nine lines go out in windows of three. Failures 7 to 9 fall in the third window, so the limit of
// eight is met inside it and the counter still ends at 9.
TEST_F(ImportStepsTest, ModelTranslationGivesUpAfterEightUnusableAnswersInARow) {
    recognizeLines({"b1 is here", "b2 is here", "b3 is here", "b4 is here", "b5 is here",
                    "b6 is here", "b7 is here", "b8 is here", "b9 is here"});
    // The model answers with the source itself, which is no translation.
    server.on("POST", "/v1/chat/completions", [](const FakeHttpServer::Request& request) {
        const std::string user = userText(request);
        return chatCompletionReply(user.substr(user.rfind('\n') + 1));
    });
    ImportPipeline::Config config = pipeline->config();
    // No language is fixed, so the source language is detected from the lines.
    config.language = "";
    config.translation = ImportPipeline::Translation::ai;
    // True even though the translation gave up, so the result doesn't mean that lines were
    // translated. The status line and the log carry that news.
    EXPECT_TRUE(QCoro::waitFor(
        pipeline->translateLines(config, "es", "local", std::make_shared<CancellationToken>())));
    EXPECT_EQ(pipeline->toTranslate(), 9);
    // Counts the lines dealt with, including those without a usable answer; none of the nine has a
    // translation in the end.
    EXPECT_EQ(pipeline->translated(), 9)
        << "windows of three: the eighth failure falls in the third";
    EXPECT_EQ(pipeline->statusLine().text(),
              "translation keeps failing; the rest stays untranslated");
    EXPECT_TRUE(logged.lines().contains("W [import] translation aborted after repeated failures"));
    // An answer that repeats the source must not be stored, or the line would appear to have a
    // translation.
    for (const auto& line : pipeline->lines()) {
        EXPECT_FALSE(line.translation);
    }
}

TEST_F(ImportStepsTest, OnDeviceTranslationOfLinesAlreadyInTheTargetDoesNothing) {
    recognizeLines({"the budget is ready"});
    ImportPipeline::Config config = pipeline->config();
    config.translation = ImportPipeline::Translation::onDevice;
    // With the language fixed, the line is counted as work before the pair is looked at. "en-US"
    // and "en" are the same language, so 1 line is due, 0 are done, and no error is shown.
    config.language = "en-US";
    EXPECT_TRUE(QCoro::waitFor(
        pipeline->translateLines(config, "en", "apple", std::make_shared<CancellationToken>())));
    EXPECT_EQ(pipeline->toTranslate(), 1);
    EXPECT_EQ(pipeline->translated(), 0) << "the same language on both sides: no pair to use";
    EXPECT_EQ(pipeline->statusLine().text(), "");

    // With no language set, the line's own text is examined first and found to be English already,
    // so it isn't counted as work at all: 0 lines instead of 1.
    config.language = "";
    EXPECT_TRUE(QCoro::waitFor(
        pipeline->translateLines(config, "en", "apple", std::make_shared<CancellationToken>())));
    EXPECT_EQ(pipeline->toTranslate(), 0) << "detected English needs no English translation";
}

// The reply breaks off after one piece of text. The caller must get an empty string, so that
// half-written notes are not taken for finished ones, while `notesText` keeps the piece for
// display.
TEST_F(ImportStepsTest, NotesThatFailAfterStreamingKeepWhatCameAndGiveNothing) {
    recognizeLines({"we ship on friday"});
    server.on("POST", "/v1/chat/completions", [](const FakeHttpServer::Request& request) {
        const auto body = nlohmann::json::parse(request.body);
        // A request without streaming fails outright, so the text seen below can only have come
        // from the stream.
        if (!body.value("stream", false)) {
            return FakeHttpServer::Reply{.status = 500, .body = R"({"error": {"message": "x"}})"};
        }
        FakeHttpServer::Reply reply;
        reply.contentType = "text/event-stream";
        const nlohmann::json piece = {{"choices", {{{"delta", {{"content", "## Summary\n"}}}}}}};
        // Each chunk is one server-sent event, closed by a blank line. `dump` escapes the newline
        // inside the content, which keeps the JSON on a single `data:` line.
        reply.chunks = {"data: " + piece.dump() + "\n\n", "data: never sent\n\n"};
        // True for index 0 and false for index 1: the first event goes out and the second does
        // not, leaving the stream without a proper end.
        reply.beforeChunk = [](std::size_t index) { return index == 0; };
        return reply;
    });
    const auto llm = host->makeLlmClient("local", 15);
    const QString notes =
        QCoro::waitFor(pipeline->writeNotes(llm, {}, QDateTime::currentDateTime()));
    EXPECT_EQ(notes, "");
    EXPECT_TRUE(pipeline->notesStatus().text().startsWith("Notes failed: "))
        << pipeline->notesStatus().text().toStdString();
    EXPECT_EQ(pipeline->notesText(), "## Summary\n");
    EXPECT_TRUE(std::ranges::any_of(logged.lines(), [](const QString& line) {
        return line.startsWith("W [import] notes failed: ");
    }));
}

// Settings pile up from step to step, and each expectation depends on those before it. A cloud
// provider is offered when it has a key, the consent names the host in use, and the storefront
// allows it; the local server stays on offer throughout.
TEST_F(ImportStepsTest, OfferedEnginesFollowKeysConsentAndStorefront) {
    using Notes = ImportPipeline::Notes;
    // No speech analyzer is set and the precise recognizer is not allowed, which leaves one
    // engine.
    EXPECT_EQ(pipeline->recognizerEngines(), QList{RecognizerEngine::whisper});
    EXPECT_EQ(pipeline->aiEngines(), QList<Notes>{Notes::api("local")})
        << "a local server needs no key and no consent";
    ASSERT_TRUE(secrets->setValue("openai_api_key", "sk-test"));
    EXPECT_EQ(pipeline->aiEngines(), QList<Notes>{Notes::api("local")}) << "never asked";
    // Consent is stored as the host it was given for, not as a yes or no. This is why changing
    // `apiBaseUrl` further down withdraws the offer while key and consent are untouched.
    settings->setValue("aiConsent_openai", "api.openai.com");
    EXPECT_EQ(pipeline->aiEngines(), (QList<Notes>{Notes::api("openai"), Notes::api("local")}));
    settings->setValue("storefrontCountry", "CHN");
    EXPECT_EQ(pipeline->aiEngines(), QList<Notes>{Notes::api("local")});
    // Lifted before the next step, so that the changed host alone explains why the provider is
    // missing.
    settings->remove("storefrontCountry");
    settings->setValue("apiBaseUrl", "https://elsewhere.example/v1");
    EXPECT_EQ(pipeline->aiEngines(), QList<Notes>{Notes::api("local")})
        << "the consent names another host";
    host->onDevice = true;
    EXPECT_EQ(pipeline->aiEngines(), (QList<Notes>{Notes::onDevice(), Notes::api("local")}));

    // The settings' choices fall back to what is offered.
    settings->setValue("engine", "qwen");
    settings->setValue("apiProvider", "deepseek");
    settings->setValue("speakerId", true);
    // Neither the engine nor the provider chosen here is on offer, so the snapshot takes one that
    // is: the sole recognizer, and for notes the on-device engine, which leads the list. The
    // language agrees with the preferred one passed in `SetUp`.
    const auto config = pipeline->settingsSnapshot();
    EXPECT_EQ(config.asr, RecognizerEngine::whisper);
    EXPECT_EQ(config.notes, Notes::onDevice());
    EXPECT_FALSE(config.speakers) << "no speaker model is installed";
    EXPECT_EQ(config.language, "en-US");
}

TEST_F(ImportStepsTest, TheLifecycleRefusesWhatABusyImportCannotTake) {
    recognizeLines({"first"});
    EXPECT_EQ(pipeline->savedProject(), "Apollo");
    // After a finished import, `retry` drops the result and its saved name but keeps the file, so
    // `start` can run again without another `prepare`.
    pipeline->retry();
    EXPECT_EQ(pipeline->stage().kind, ImportPipeline::Stage::Kind::idle);
    EXPECT_TRUE(pipeline->lines().empty());
    EXPECT_FALSE(pipeline->savedName());
    ASSERT_TRUE(pipeline->file());

    pipeline->start();
    ASSERT_TRUE(pipeline->stage().busy());
    EXPECT_FALSE(pipeline->prepare(folder.path() + "/other.m4a", false));
    // The log gives the file's name without its folder.
    EXPECT_TRUE(logged.lines().contains("W [import] busy, ignoring other.m4a"));
    pipeline->closeSheet();
    EXPECT_FALSE(pipeline->presented());
    EXPECT_TRUE(pipeline->file()) << "the file stays while the import runs";
    pipeline->cancel();
    // The second call must change nothing while the first is still being carried out; the single
    // log line below proves it.
    pipeline->cancel();
    EXPECT_EQ(logged.lines().count("I [import] cancel asked for"), 1);
    ASSERT_TRUE(waitUntil([this] { return !pipeline->stage().busy(); }));
    EXPECT_EQ(pipeline->stage().kind, ImportPipeline::Stage::Kind::cancelled);
    EXPECT_FALSE(pipeline->cancelling());
    // With nothing running any more, the same call that kept the file above now lets it go and
    // resets the stage to idle.
    pipeline->closeSheet();
    EXPECT_FALSE(pipeline->file());
    EXPECT_EQ(pipeline->stage().kind, ImportPipeline::Stage::Kind::idle);
}

// The end of an import on the speech analyzer's recognizer, its analyzer played by the test
// on a clock the test moves.
class ImportEndTest : public ImportStepsTest {
protected:
    // The members are assigned before the base `SetUp` because that is where the pipeline receives
    // its clock. The recognizer shares the same fake clock, so a single `advance` moves both.
    void SetUp() override {
        clock = fakeClock;
        speechAnalyzer = [this] {
            return std::make_shared<WhisperRecognizer>(platform, fakeClock);
        };
        speechAnalyzerInstalled = [this](const QString& language) {
            return platform->installedLocales().contains(language);
        };
        ImportStepsTest::SetUp();
    }
    void TearDown() override {
        // Wakes what still sleeps on the clock, so that nothing outlives the test.
        fakeClock->advance(std::chrono::minutes(1));
    }
    // Starts the import of three seconds of silence; the analyzer answers for its first
    // second, then holds its last stretch until the test lets it go.
    void importUntilTheAnalyzerFinalizes() {
        platform->finalizeAnswers = false;
        ASSERT_NO_FATAL_FAILURE(startImportOfSilence("three.wav", 3));
        // `analyzer()` takes the last element of the list, which is undefined on an empty list, so
        // one must exist before it is called.
        ASSERT_TRUE(waitUntil([this] { return !platform->analyzers().empty(); }));
        analyzer()->transcriber->results()->yield(
            {.runs = {{.text = "first words", .range = {{0.2, 0.9}}}}, .isFinal = true});
        // The drain gives up on a recognizer that says nothing for 6 s; then it is finished.
        ASSERT_TRUE(waitUntil([this] {
            // Time moves only while the test polls. At 100 ms a poll, the 6 s of silence need
            // about 60 rounds.
            fakeClock->advance(std::chrono::milliseconds(100));
            return analyzer()->finalized;
        }));
        // Long past the 4 s a live session's stop would grant the analyzer.
        for (int i = 0; i < 300; ++i) {
            // 300 steps of 100 ms make 30 s. Events are processed after every step, so that
            // whatever a step wakes can run, and go back to sleep, before the clock moves on.
            fakeClock->advance(std::chrono::milliseconds(100));
            QCoreApplication::processEvents();
        }
    }
    std::shared_ptr<FakeSpeechAnalyzerPlatform::Analyzer> analyzer() const {
        return platform->analyzers().back();
    }

    std::shared_ptr<pelnor::test::FakeClock> fakeClock =
        std::make_shared<pelnor::test::FakeClock>();
    std::shared_ptr<FakeSpeechAnalyzerPlatform> platform =
        std::make_shared<FakeSpeechAnalyzerPlatform>();
};

TEST_F(ImportEndTest, AnImportEndsOnlyOnceTheRecognizerAnsweredForEverythingFed) {
    importUntilTheAnalyzerFinalizes();
    // Still transcribing after those 30 s: no time-out has ended the import while the analyzer
    // owes an answer.
    EXPECT_EQ(pipeline->stage().kind, ImportPipeline::Stage::Kind::transcribing);
    EXPECT_FALSE(analyzer()->cancelled) << "the last stretch is not dropped";
    EXPECT_EQ(texts(), QStringList{"first words"});

    // The last result is yielded before the finalize completes, since completing it is what allows
    // the import to end.
    analyzer()->transcriber->results()->yield(
        {.runs = {{.text = "the last words", .range = {{2.1, 2.8}}}}, .isFinal = true});
    analyzer()->completeFinalize();
    ASSERT_TRUE(waitUntil([this] { return !pipeline->stage().busy(); }));
    ASSERT_EQ(pipeline->stage().kind, ImportPipeline::Stage::Kind::done)
        << pipeline->stage().message.text().toStdString();
    EXPECT_EQ(texts(), (QStringList{"first words", "the last words"}));
    EXPECT_FALSE(analyzer()->cancelled);
}

// Offline, the speech analyzer's model cannot be fetched: the classic recognizer hears the
// file instead, as it captions a live session then.
class ImportOfflineTest : public ImportEndTest {
protected:
    void importOffline() {
        platform->installed.clear();
        platform->assetsMissing = true;
        platform->downloadError = QStringLiteral("Could not resolve host: hub");
        // The text that the classic recognizer will say. Finding it in the lines later shows which
        // of the two recognizers was heard.
        script = {TranscriptEvent::FinalTimed{"heard offline", {{"heard offline", 0.1, 0.6}}}};
        ASSERT_NO_FATAL_FAILURE(startImportOfSilence("offline.wav", 1));
        ASSERT_TRUE(waitUntil([this] {
            // The fake clock has to be moved while waiting, or anything sleeping on it would never
            // wake and the import could not finish.
            fakeClock->advance(std::chrono::milliseconds(100));
            return !pipeline->stage().busy();
        }));
    }
    void expectTheClassicRecognizerTookOver() {
        ASSERT_EQ(pipeline->stage().kind, ImportPipeline::Stage::Kind::done)
            << pipeline->stage().message.text().toStdString();
        EXPECT_EQ(texts(), QStringList{"heard offline"});
        EXPECT_TRUE(platform->analyzers().empty()) << "the analyzer never ran";
        EXPECT_TRUE(std::ranges::any_of(logged.lines(), [](const QString& line) {
            // Checks the start, the cause and the end of the message, so the download error must
            // reach the log while the wording around it may vary.
            return line.startsWith("W [import] the speech model could not be had (") &&
                   line.contains("Could not resolve host: hub") &&
                   line.endsWith("; the classic recognizer takes over");
        })) << logged.lines().join(u'\n').toStdString();
    }
};

TEST_F(ImportOfflineTest, AModelThatCannotBeFetchedGivesWayToTheClassicRecognizer) {
    ASSERT_NO_FATAL_FAILURE(importOffline());
    expectTheClassicRecognizerTookOver();
}

// The user turns "classic speech" on just as the import makes its recognizer: the import keeps
// the choice it made, so the speech analyzer's failed start still gives way.
TEST_F(ImportOfflineTest, ASettingSwitchedWhileTheRecognizerIsMadeKeepsTheFallback) {
    // Keeps a copy of the original factory, because the replacement calls it; calling the member
    // from inside would recurse without end. The replacement takes effect after `SetUp` because
    // the pipeline's lambda reads the member at each call.
    const auto makeAnalyzer = speechAnalyzer;
    speechAnalyzer = [this, makeAnalyzer] {
        settings->setValue("classicSpeech", true);
        return makeAnalyzer();
    };
    ASSERT_NO_FATAL_FAILURE(importOffline());
    expectTheClassicRecognizerTookOver();
}

TEST_F(ImportEndTest, ACancelWhileTheRecognizerFinishesStopsIt) {
    importUntilTheAnalyzerFinalizes();
    ASSERT_TRUE(pipeline->stage().busy());
    pipeline->cancel();
    // The clock isn't moved in this wait, so the cancel has to end the import by itself and not
    // through a time-out.
    ASSERT_TRUE(waitUntil([this] { return !pipeline->stage().busy(); }));
    EXPECT_EQ(pipeline->stage().kind, ImportPipeline::Stage::Kind::cancelled);
    EXPECT_TRUE(analyzer()->cancelled);
    EXPECT_FALSE(pipeline->savedName()) << "nothing saved";
}

// Lines translated on the device by a session the test answers, on a clock that stands
// still: a line's 20 s time-out never comes.
class ImportOnDeviceTranslationTest : public ImportStepsTest {
protected:
    void SetUp() override {
        clock = fakeClock;
        onDeviceTranslation = translation;
        // The key is source and target joined by a bar. The source must equal the language of the
        // config that `startImportOfSilence` builds, the target the `targetLanguage` set below.
        translation->availabilities["en-US|es"] = OnDeviceTranslation::Availability::Installed;
        ImportStepsTest::SetUp();
        settings->setValue("targetLanguage", "es");
        settings->setValue("captionCorrection", false);
    }
    void TearDown() override {
        // Wakes what still sleeps on the clock, so that nothing outlives the test.
        fakeClock->advance(std::chrono::minutes(1));
    }

    std::shared_ptr<pelnor::test::FakeClock> fakeClock =
        std::make_shared<pelnor::test::FakeClock>();
    std::shared_ptr<FakeOnDeviceTranslation> translation =
        std::make_shared<FakeOnDeviceTranslation>();
};

TEST_F(ImportOnDeviceTranslationTest, ACancelWhileALineIsTranslatedEndsTheImportAndItsSession) {
    script = {
        TranscriptEvent::FinalTimed{"good morning", {{"good morning", 0.1, 0.6}}},
        TranscriptEvent::FinalTimed{"the budget is ready", {{"the budget is ready", 0.6, 0.9}}}};
    ASSERT_NO_FATAL_FAILURE(
        startImportOfSilence("silence.wav", 1, ImportPipeline::Translation::onDevice));
    ASSERT_TRUE(waitUntil([this] {
        // The emptiness test comes first because `back()` needs an element. One unanswered request
        // means that the first line is in flight.
        return !translation->sessions.isEmpty() && translation->sessions.back()->unanswered() == 1;
    })) << logged.lines().join('\n').toStdString();
    const auto session = translation->sessions.back();
    // The second line is not requested while the first is open: lines go to the session one at a
    // time.
    EXPECT_EQ(session->requested, QStringList{"good morning"});
    ASSERT_EQ(pipeline->stage().kind, ImportPipeline::Stage::Kind::translating);

    pipeline->cancel();
    // These 20 s are real time, a bound for the test. The line's own time-out runs on the fake
    // clock, which stands still, so the cancel alone can release the import.
    ASSERT_TRUE(waitUntil([this] { return !pipeline->stage().busy(); }, std::chrono::seconds(20)))
        << "the import still waits for the line";
    EXPECT_EQ(pipeline->stage().kind, ImportPipeline::Stage::Kind::cancelled);
    EXPECT_FALSE(pipeline->savedName()) << "nothing saved";
    // The session ends with the import, its line in flight stopped, and none comes after it.
    EXPECT_TRUE(waitUntil([&] { return session->cancels == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(session->requested, QStringList{"good morning"});
    EXPECT_EQ(translation->sessions.size(), 1);
}

} // namespace
} // namespace corvela
