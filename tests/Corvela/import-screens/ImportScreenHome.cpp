/*
 * Builds the fixture for the import screens' tests: recordings made once per process, and an
 * engine wired to real recognition and translation with a loopback chat server in place of the
 * language model. The constructor installs the model, registers the server's answers, fills in the
 * services and only then moves them into the engine. While an import runs, its requests reach the
 * server's handler, which shares a mutex, a flag and a counter with the test so that the notes can
 * be held back and released. The remaining methods read the home's folders to tell what an import
 * left on disk.
 */
#include "ImportScreenHome.h"

#include "ChatCompletionReply.h"
#include "ChosenProvider.h"
#include "TestModels.h"
#include "WaitUntil.h"
#include "platform/classicspeech/PocketSphinxEngine.h"
#include "platform/speechanalyzer/FakeSpeechAnalyzerPlatform.h"
#include "platform/translation/ApertiumTranslation.h"
#include "recognition/ModelStore.h"
#include "session/StandardRecognizers.h"
#include "settings/Settings.h"

#include <QDirIterator>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

namespace corvela::test {

namespace {

const QString kFirstVoice =
    "Good morning everyone. The budget report is ready and the numbers look good for the third "
    "quarter. Who owns the budget for the launch?";
const QString kSecondVoice =
    "Ann owns the budget for the launch. Please send me the slides before Friday so that I can "
    "read them on the train. I will share my comments with the whole team on Monday morning.";

// The temporary folder the program started with: each home points TMPDIR into itself, and
// the media outlive every home.
const std::optional<QByteArray> kStartTmp =
    qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;

} // namespace

// The static is filled on the first call and never deleted, so the returned reference stays valid
// until the process ends. Later calls skip the synthesis and encoding.
const ImportMedia& ImportMedia::shared() {
    static const ImportMedia* media = [] {
        // Only the construction of ImportMedia runs with the starting TMPDIR; the home's value is
        // put back before any audio is made.
        const QByteArray homeTmp = qgetenv("TMPDIR");
        if (kStartTmp) {
            qputenv("TMPDIR", *kStartTmp);
        } else {
            qunsetenv("TMPDIR");
        }
        auto* made = new ImportMedia;
        qputenv("TMPDIR", homeTmp);
        MediaFiles& files = made->files;
        const QString first = files.speech("first.wav", "en-us", kFirstVoice);
        const QString second =
            files.withPilot("second.wav", files.speech("second-plain.wav", "en+f3", kSecondVoice));
        // An empty path marks a failed step and is passed along: if either voice is missing, talk
        // and meeting stay empty too, and the reason is read from error.
        const QString talk = first.isEmpty() || second.isEmpty()
                                 ? QString()
                                 : files.joined("talk.wav", {first, second}, 0.5, 1.5);
        made->meeting =
            talk.isEmpty() ? QString() : files.encoded("Weekly call.m4a", talk, 44100, 1);
        made->tone =
            files.encoded("Silence.m4a", files.toneAt("silence.wav", 0, 0, 4, 16000, 1), 44100, 1);
        made->garbage = files.raw("Broken.m4a", QByteArray("this is not a recording"));
        made->error = files.error();
        return made;
    }();
    return *media;
}

ImportScreenHome::ImportScreenHome() {
    pelnor::test::install_test_model("sortformer-tiny-voices.onnx",
                                     ModelStore::sortformerPath().toStdString());
    // The handler tells requests apart by how their system prompt begins. A prompt that is
    // reworded so that no prefix matches gets a plain "OK", and the tests then miss their
    // question, answer or notes.
    server.on("POST", "/v1/chat/completions",
              [this](const pelnor::test::FakeHttpServer::Request& request) {
                  const auto body = nlohmann::json::parse(request.body);
                  const std::string system = body["messages"][0]["content"].get<std::string>();
                  std::string text = "OK";
                  if (system.starts_with("Classify the text")) {
                      text = "YES";
                  } else if (system.starts_with("Extract the speaker's intended questions")) {
                      text = "Q: Who owns the budget for the launch?";
                  } else if (system.starts_with("You answer questions raised during a meeting")) {
                      text = "Ann owns the launch budget [1].";
                  } else if (system.starts_with("You turn a complete meeting transcript")) {
                      // Waiting gives up the mutex, so the test can still call notesWaiting() and
                      // releaseNotes(). Without a hold the counter goes up and down under one lock
                      // and is never seen above zero. After 60 seconds the answer goes out even if
                      // nobody released it.
                      std::unique_lock lock(mutex_);
                      ++waiting_;
                      released_.wait_for(lock, std::chrono::seconds(60), [this] { return !held_; });
                      --waiting_;
                      text = "## Summary\n- The budget report for the third quarter is ready.";
                  } else if (system.starts_with("You name the record of a meeting")) {
                      text = "## Title: 「Launch budget」。";
                  }
                  return pelnor::test::chatCompletionReply(text, body.value("stream", false));
              });

    Services services = home.services();
    // PocketSphinx hears a file in real time, and the import waits for it on the controller's
    // clock: a clock driven by hand would race it.
    services.clock = pelnor::system_clock();
    services.settings->setValue("defaultLanguage", QStringLiteral("en"));
    services.settings->setValue("classicSpeech", true);
    services.settings->setValue("targetLanguage", QStringLiteral("es"));
    services.recognizers = std::make_shared<StandardRecognizers>(
        std::make_shared<FakeSpeechAnalyzerPlatform>(), std::make_shared<PocketSphinxEngine>(),
        services.settings, services.clock, services.log);
    services.onDeviceTranslation = std::make_shared<ApertiumTranslation>();
    chooseProvider(services, {.endpoint = openAiEndpoint(server)});
    // The services are moved from here on, so later code reaches them through the engine.
    engine = std::make_unique<Engine>(std::move(services));
    engine->applyAiSettings();
    (void)engine->knowledge().createProject(QStringLiteral("Apollo"));
    engine->knowledge().refreshKnowledgeBase();
}

// The hold is lifted first, since a request still waiting would keep the import busy and would use
// the mutex and condition that are destroyed before the engine and the server. A running import is
// then cancelled and waited for.
ImportScreenHome::~ImportScreenHome() {
    releaseNotes();
    ImportPipeline& importer = engine->importer();
    if (importer.stage().busy()) {
        importer.cancel();
        EXPECT_TRUE(pelnor::test::waitUntil([&] { return !importer.stage().busy(); }));
    }
}

void ImportScreenHome::holdNotes() {
    std::lock_guard lock(mutex_);
    held_ = true;
}

void ImportScreenHome::releaseNotes() {
    std::lock_guard lock(mutex_);
    held_ = false;
    released_.notify_all();
}

bool ImportScreenHome::notesWaiting() const {
    std::lock_guard lock(mutex_);
    return waiting_ > 0;
}

QStringList ImportScreenHome::leftovers() const {
    QStringList found;
    for (const QString& folder : {engine->knowledge().kbRoot() + "/Apollo", home.path("tmp")}) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Drops hidden files and whatever lies in a hidden folder: "Apollo/.index/a" is passed
            // over, "Apollo/transcripts/a.json" is reported.
            if (!path.contains("/.")) {
                found << path;
            }
        }
    }
    return found;
}

int ImportScreenHome::records() const {
    int count = 0;
    // Counts only the JSON files directly in the folder; a folder that does not exist yet gives 0.
    QDirIterator it(engine->knowledge().kbRoot() + "/Apollo/transcripts", {"*.json"}, QDir::Files);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

} // namespace corvela::test
