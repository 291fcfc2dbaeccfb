// The whole import over real parts: a file made here (espeak-ng speech of two voices, encoded
// by FFmpeg as m4a and inside an mp4 with a picture track), decoded by FFmpeg, recognized by
// PocketSphinx through the classic recognizer, told apart by the real diarizer on a tiny model
// that knows the second voice by a pilot tone under it, translated by Apertium, with notes and
// answers from the language-model client against a loopback server, saved into a temporary
// knowledge base.

#include "ChatCompletionReply.h"
#include "FakeHttpServer.h"
#include "ImportTestHost.h"
#include "LogLines.h"
#include "MediaFiles.h"
#include "TestModels.h"
#include "WaitUntil.h"
#include "import/ImportHost.h"
#include "import/ImportPipeline.h"
#include "import/ImportedRecordFiles.h"
#include "kb/KnowledgeBase.h"
#include "languages/L10n.h"
#include "llm/LlmClient.h"
#include "platform/classicspeech/PocketSphinxEngine.h"
#include "platform/secrets/MemorySecretBackend.h"
#include "platform/translation/ApertiumTranslation.h"
#include "questions/KnowledgeBaseSource.h"
#include "recognition/ClassicTranscriber.h"
#include "recognition/ModelStore.h"
#include "records/RecordFiles.h"
#include "records/TranscriptRecord.h"
#include "settings/SecretStore.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>

#include <optional>
#include <utility>
#include <vector>

using pelnor::test::waitUntil;

namespace corvela {
namespace {

using pelnor::test::chatCompletionReply;
using pelnor::test::FakeHttpServer;
using test::MediaFiles;

const QString kFirstVoice =
    "Good morning everyone. The budget report is ready and the numbers look good for the third "
    "quarter. Who owns the budget for the launch?";
const QString kSecondVoice =
    "Ann owns the budget for the launch. Please send me the slides before Friday so that I can "
    "read them on the train. I will share my comments with the whole team on Monday morning.";

// Answers like a chat provider: the question classifier, the question extraction, the answer,
// the notes (streamed when asked to), the record title, and "OK" to anything else (which no
// caption check takes).
FakeHttpServer::Reply answer(const FakeHttpServer::Request& request) {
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
        text = "## Summary\n- The budget report for the third quarter is ready.";
    } else if (system.starts_with("You name the record of a meeting")) {
        text = "## Title: 「Launch budget」。";
    }
    return chatCompletionReply(text, body.value("stream", false));
}

class ImportRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        home = new QTemporaryDir;
        media = new MediaFiles;
        // The models folder and, once the media are made, the temporary folder of the whole
        // program live in here until the suite ends.
        for (auto& [name, value] : savedVariables) {
            value = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        }
        qputenv("XDG_DATA_HOME", (home->path() + "/data").toUtf8());
        qputenv("TMPDIR", (home->path() + "/tmp").toUtf8());
        QDir().mkpath(home->path() + "/tmp");
        const QString first = media->speech("first.wav", "en-us", kFirstVoice);
        const QString second = media->withPilot(
            "second.wav", media->speech("second-plain.wav", "en+f3", kSecondVoice));
        ASSERT_FALSE(first.isEmpty() || second.isEmpty()) << media->error().toStdString();
        speech = media->joined("talk.wav", {first, second}, 0.5, 1.5);
        ASSERT_FALSE(speech.isEmpty()) << media->error().toStdString();
        m4a = media->encoded("Weekly call.m4a", speech, 44100, 1);
        mp4 = media->movie("Weekly call.mp4", speech);
        ASSERT_FALSE(m4a.isEmpty() || mp4.isEmpty()) << media->error().toStdString();
    }
    static void TearDownTestSuite() {
        delete media;
        delete home;
        // The suites after this one get the program's folders back, not the removed ones.
        for (const auto& [name, value] : savedVariables) {
            if (value) {
                qputenv(name, *value);
            } else {
                qunsetenv(name);
            }
        }
    }

    void SetUp() override {
        L10n::setLang("en");
        pelnor::test::install_test_model("sortformer-tiny-voices.onnx",
                                         ModelStore::sortformerPath().toStdString());
        ASSERT_TRUE(QDir().mkpath(kbFolder.path() + "/Apollo"));
        QFile plan(kbFolder.path() + "/Apollo/Launch plan.md");
        ASSERT_TRUE(plan.open(QIODevice::WriteOnly));
        plan.write("# Launch budget\nAnn owns the launch budget for the third quarter.\n");
        plan.close();
        kb = pelnor::KnowledgeBase::create(kbFolder.path().toStdString(), "");
        kb->set_active_projects({"Apollo"});
        server.on("POST", "/v1/chat/completions", answer);

        settings = std::make_unique<Settings>(home->path() + "/settings-" +
                                              QString::number(++serial) + ".json");
        settings->setValue("classicSpeech", true);
        settings->setValue("targetLanguage", "es");
        secrets = std::make_unique<SecretStore>(std::make_shared<MemorySecretBackend>(),
                                                home->path() + "/no-secrets.json", [] {});
        host = std::make_shared<test::ImportTestHost>(kb, server.url(), log);
        auto clock = pelnor::system_clock();
        auto engine = std::make_shared<PocketSphinxEngine>();
        pipeline = std::make_unique<ImportPipeline>(
            ImportPipeline::Services{
                .settings = *settings,
                .secrets = *secrets,
                .clock = clock,
                .log = log,
                .onDeviceTranslation = std::make_shared<ApertiumTranslation>(),
                .speechAnalyzer = [] { return std::shared_ptr<Transcriber>(); },
                .speechAnalyzerSupports = [](const QString&) { return false; },
                .speechAnalyzerInstalled = [](const QString&) { return false; },
                .classic =
                    [engine, clock, this] {
                        return std::make_shared<ClassicTranscriber>(
                            engine, ClassicTranscriber::Settings{}, log, clock);
                    },
                .precise = [](pelnor::LocalAsrConfig) { return std::shared_ptr<Transcriber>(); },
                .preciseAllowed = false,
                .belowHardwareLine = true,
                .preferredLanguages = {"en-US"}},
            host);
    }

    // The options of the import this test asks for.
    ImportPipeline::Config options() const {
        ImportPipeline::Config config;
        config.project = "Apollo";
        config.asr = RecognizerEngine::whisper;
        config.language = "en-US";
        config.translation = ImportPipeline::Translation::onDevice;
        config.notes = ImportPipeline::Notes::api("local");
        config.makeNotes = true;
        config.makeQa = true;
        config.speakers = true;
        return config;
    }

    bool ended() const {
        const auto kind = pipeline->stage().kind;
        return kind == ImportPipeline::Stage::Kind::done ||
               kind == ImportPipeline::Stage::Kind::cancelled ||
               kind == ImportPipeline::Stage::Kind::failed;
    }

    // Waits for the import to end, or says where it stood. An import of the 25 s talk takes
    // under a minute alone and took over two in the sanitized build with twice as many busy
    // threads as cores; a hung one still fails well inside the test run's 15 minutes.
    ::testing::AssertionResult importEnded() const {
        constexpr std::chrono::minutes limit(5);
        if (waitUntil([this] { return ended(); }, limit)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "the import did not end within " << limit.count() << " minutes; its stage is "
               << static_cast<int>(pipeline->stage().kind) << " ("
               << pipeline->stage().message.text().toStdString() << "), its log:\n"
               << logged.lines().join('\n').toStdString();
    }

    // Takes the file, waits for the probe and starts the import with options().
    void startImport(const QString& path, bool handedOver = false) {
        ASSERT_TRUE(pipeline->prepare(path, handedOver));
        ASSERT_TRUE(waitUntil([this] { return !pipeline->stage().busy(); }));
        ASSERT_FALSE(pipeline->sourceError()) << pipeline->sourceError()->text().toStdString();
        pipeline->setConfig(options());
        pipeline->start();
        ASSERT_EQ(pipeline->stage().kind, ImportPipeline::Stage::Kind::transcribing);
    }

    // Every file under the project's folder and the temporary folder, but the plan.
    QStringList leftovers() const {
        QStringList found;
        for (const QString& folder : {kbFolder.path(), home->path() + "/tmp"}) {
            QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                // The knowledge base keeps its index in hidden files of its own.
                if (!path.endsWith("/Launch plan.md") && !path.endsWith("/index.json") &&
                    !path.endsWith("/kb.json") && !path.contains("/.")) {
                    found << path;
                }
            }
        }
        return found;
    }

    std::vector<TranscriptRecord> records() const {
        std::vector<TranscriptRecord> found;
        QDirIterator it(kbFolder.path() + "/Apollo/transcripts", {"*.json"}, QDir::Files);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly)) {
                if (auto record = TranscriptRecord::fromJson(file.readAll())) {
                    found.push_back(*record);
                }
            }
        }
        return found;
    }

    static QTemporaryDir* home;
    static MediaFiles* media;
    static QString speech;
    static QString m4a;
    static QString mp4;
    static int serial;
    static std::vector<std::pair<const char*, std::optional<QByteArray>>> savedVariables;

    QTemporaryDir kbFolder{home->path() + "/kb-XXXXXX"};
    std::shared_ptr<pelnor::KnowledgeBase> kb;
    FakeHttpServer server;
    test::LogLines logged;
    pelnor::LogSink log = logged.sink();
    std::unique_ptr<Settings> settings;
    std::unique_ptr<SecretStore> secrets;
    std::shared_ptr<test::ImportTestHost> host;
    std::unique_ptr<ImportPipeline> pipeline;
};

QTemporaryDir* ImportRunTest::home = nullptr;
MediaFiles* ImportRunTest::media = nullptr;
QString ImportRunTest::speech;
QString ImportRunTest::m4a;
QString ImportRunTest::mp4;
int ImportRunTest::serial = 0;
std::vector<std::pair<const char*, std::optional<QByteArray>>> ImportRunTest::savedVariables{
    {"XDG_DATA_HOME", std::nullopt}, {"TMPDIR", std::nullopt}};

TEST_F(ImportRunTest, AnAudioFileAndAMovieBecomeRecordsWithSpeakersNotesAnswersAndTranslations) {
    for (const QString& source : {m4a, mp4}) {
        SCOPED_TRACE(source.toStdString());
        // The file is handed over as a copy of ours, to be deleted once it is let go.
        const QString copy = home->path() + "/tmp/handed over " + QFileInfo(source).fileName();
        ASSERT_TRUE(QFile::copy(source, copy));
        const std::size_t before = records().size();
        startImport(copy, true);
        ASSERT_TRUE(importEnded());
        const std::string log = logged.lines().join('\n').toStdString();
        ASSERT_EQ(pipeline->stage(), ImportPipeline::Stage::of(ImportPipeline::Stage::Kind::done))
            << pipeline->stage().message.text().toStdString() << "\n"
            << log;
        EXPECT_EQ(pipeline->savedProject(), "Apollo");
        ASSERT_TRUE(pipeline->savedName());
        // Named by the model's title, cleaned.
        EXPECT_TRUE(pipeline->savedName()->endsWith(" Launch budget.md") ||
                    pipeline->savedName()->contains(" Launch budget ("))
            << pipeline->savedName()->toStdString();
        EXPECT_EQ(pipeline->qaCount(), 1);
        EXPECT_EQ(host->suggested.last(), "Apollo");

        ASSERT_EQ(records().size(), before + 1) << log;
        // The record of this file: the one before it bears the same title.
        const auto files = RecordFiles::locate(kbFolder.path(), "Apollo", *pipeline->savedName());
        ASSERT_TRUE(files) << files.error().toStdString();
        QFile json(files->json);
        ASSERT_TRUE(json.open(QIODevice::ReadOnly)) << files->json.toStdString();
        const auto record = TranscriptRecord::fromJson(json.readAll());
        ASSERT_TRUE(record);
        EXPECT_EQ(record->title, "Launch budget");
        ASSERT_GE(record->lines.size(), 2u) << log;
        QString all;
        double previous = -1;
        QSet<QString> speakers;
        int translated = 0;
        for (const auto& line : record->lines) {
            all += line.text.toLower() + " ";
            EXPECT_GE(line.t, previous) << "in order on the file's timeline";
            EXPECT_LE(line.t, 22.0);
            previous = line.t;
            if (line.speaker) {
                speakers << *line.speaker;
            }
            if (line.text.contains("comments")) {
                // The second voice begins after the first voice's 9 s and the pause.
                EXPECT_GT(line.s.value_or(line.t), 9.0) << line.text.toStdString();
            }
            translated += line.translation && !line.translation->isEmpty() ? 1 : 0;
        }
        // Words PocketSphinx hears in espeak-ng's voices, the first voice's before the second's.
        EXPECT_GE(all.indexOf("ready"), 0) << all.toStdString();
        EXPECT_LT(all.indexOf("ready"), all.indexOf("comments")) << all.toStdString();
        EXPECT_EQ(speakers, (QSet<QString>{"S1", "S2"})) << log;
        EXPECT_EQ(translated, static_cast<int>(record->lines.size()));
        ASSERT_TRUE(record->notes);
        EXPECT_TRUE(record->notes->contains("The budget report for the third quarter is ready."));
        EXPECT_TRUE(record->notes->contains("### Who owns the budget for the launch?\n\nAnn owns "
                                            "the launch budget [1]."))
            << record->notes->toStdString();

        pipeline->closeSheet();
        EXPECT_FALSE(QFile::exists(copy)) << "the handed-over copy goes with the sheet";
        EXPECT_EQ(pipeline->stage().kind, ImportPipeline::Stage::Kind::idle);
    }
}

TEST_F(ImportRunTest, ACancelAtEachStageLeavesNoRecordAndNoFile) {
    using Kind = ImportPipeline::Stage::Kind;
    for (const Kind stage : {Kind::transcribing, Kind::translating, Kind::notes, Kind::qa}) {
        SCOPED_TRACE(static_cast<int>(stage));
        bool asked = false;
        // The cancel comes as a user's would, once the stage is shown, and is asked again at
        // each change of the stage until the run takes it: the first stage shows before the
        // run begins. A cancel left for the event loop could come after a quick stage ended.
        const auto connection = QObject::connect(pipeline.get(), &ImportPipeline::changed, [&] {
            if (!asked && pipeline->stage().kind == stage) {
                pipeline->cancel();
                asked = pipeline->cancelling();
            }
        });
        const QString copy = home->path() + "/tmp/to cancel.m4a";
        ASSERT_TRUE(QFile::copy(m4a, copy));
        startImport(copy, true);
        ASSERT_TRUE(importEnded());
        QObject::disconnect(connection);
        EXPECT_TRUE(asked);
        EXPECT_EQ(pipeline->stage().kind, Kind::cancelled)
            << logged.lines().join('\n').toStdString();
        EXPECT_FALSE(pipeline->cancelling());
        EXPECT_FALSE(pipeline->savedName());
        pipeline->closeSheet();
        // A helper the cancel cut short may still be on its way out: Apertium listing its
        // pairs keeps a temporary file of its own until it ends, which takes its time on a
        // loaded machine.
        EXPECT_TRUE(waitUntil([this] { return leftovers().isEmpty(); }, std::chrono::seconds(30)))
            << leftovers().join('\n').toStdString();
    }
    EXPECT_TRUE(logged.lines().contains("I [import] cancelled"));
    EXPECT_TRUE(host->suggested.isEmpty());
}

TEST_F(ImportRunTest, FilesThatCannotBeImportedFailWithTheirTextsAndLeaveNothing) {
    QByteArray noise(48 * 1024, '\0');
    for (int i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<char>((i * 7919 + i / 13) % 251);
    }
    const std::vector<std::pair<QString, QString>> cases = {
        {media->raw("corrupt.m4a", noise), "cannot decode the file: "},
        {media->raw("empty.m4a", {}), "cannot decode the file: "},
        {media->silentMovie("pictures only.mp4", 2), "the file has no audio track"},
        {media->raw("minutes.docx", "These are the minutes, not a recording.\n"),
         "cannot decode the file: "},
    };
    for (const auto& [path, text] : cases) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_FALSE(path.isEmpty()) << media->error().toStdString();
        ASSERT_TRUE(pipeline->prepare(path, false));
        ASSERT_TRUE(waitUntil([this] { return !pipeline->stage().busy(); }));
        ASSERT_TRUE(pipeline->sourceError());
        EXPECT_TRUE(pipeline->sourceError()->text().startsWith(text))
            << pipeline->sourceError()->text().toStdString();
        pipeline->start();
        EXPECT_EQ(pipeline->stage().kind, ImportPipeline::Stage::Kind::idle)
            << "a file that cannot be imported is never started";
        pipeline->closeSheet();
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join('\n').toStdString();
    }

    // A file FFmpeg reads in which nothing is said.
    const QString tone =
        media->encoded("silence.m4a", media->toneAt("silence.wav", 0, 0, 4, 16000, 1), 44100, 1);
    ASSERT_FALSE(tone.isEmpty()) << media->error().toStdString();
    startImport(tone);
    ASSERT_TRUE(importEnded());
    EXPECT_EQ(pipeline->stage().kind, ImportPipeline::Stage::Kind::failed);
    EXPECT_EQ(pipeline->stage().message.text(), "nothing was recognized (wrong language?)");
    EXPECT_TRUE(logged.lines().contains("W [import] failed: nothingRecognized"));
    pipeline->closeSheet();
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join('\n').toStdString();

    // A live session keeps an import from starting.
    host->live = true;
    ASSERT_TRUE(pipeline->prepare(m4a, false));
    ASSERT_TRUE(waitUntil([this] { return !pipeline->stage().busy(); }));
    pipeline->start();
    EXPECT_EQ(pipeline->stage().kind, ImportPipeline::Stage::Kind::idle);
    EXPECT_EQ(pipeline->statusLine().text(), "a session is running; import after it ends");
}

// A saved record recognized again from its kept recording, which starts a minute into the
// record: the new lines on the record's timeline in place of the old, the speakers named as
// the record named them at the same moments, the notes written again, and nothing new saved.
TEST_F(ImportRunTest, ASavedRecordRecognizedAgainKeepsItsNamesAndItsPlace) {
    using Kind = ImportPipeline::Stage::Kind;
    const pelnor::KbFile target{.name = "2025-03-01 0930 Weekly call.md", .project = "Apollo"};
    const QString key = "Apollo/2025-03-01 0930 Weekly call.md";
    TranscriptRecord saved;
    saved.title = "Weekly call";
    saved.project = "Apollo";
    saved.audioSpans = std::vector<TranscriptRecord::AudioSpan>{{.t = 60, .at = 0}};
    // The first voice speaks up to about 9.5 s of the recording, the second from about 11 s.
    saved.lines = {{.t = 70.2, .speaker = "Ann", .text = "old first", .s = 60},
                   {.t = 90, .speaker = "Bob", .text = "old second", .s = 70.2}};

    struct Case {
        const char* what;
        bool inUse;
    };
    for (const Case& row :
         {Case{"the record may be edited", false}, Case{"the record is open elsewhere", true}}) {
        SCOPED_TRACE(row.what);
        host->records[key] = saved;
        host->recordInUse = row.inUse;
        host->regenerated.clear();
        ASSERT_TRUE(pipeline->prepare(m4a, false, target));
        EXPECT_FALSE(pipeline->presented()) << "the record's own screen shows the import";
        EXPECT_EQ(pipeline->config().project, "Apollo");
        EXPECT_EQ(pipeline->config().translation, ImportPipeline::Translation::off)
            << "no translations again for a record that had none";
        ASSERT_TRUE(waitUntil([this] { return !pipeline->stage().busy(); }));
        ImportPipeline::Config config = options();
        config.translation = ImportPipeline::Translation::off;
        pipeline->setConfig(config);

        QList<Kind> stages;
        bool cancelRefused = true;
        const auto connection = QObject::connect(pipeline.get(), &ImportPipeline::changed, [&] {
            const Kind kind = pipeline->stage().kind;
            if (kind != Kind::idle && (stages.isEmpty() || stages.last() != kind)) {
                stages << kind;
            }
            if (kind == Kind::saving || kind == Kind::notes) {
                pipeline->cancel();
                cancelRefused = cancelRefused && !pipeline->cancelling();
            }
        });
        pipeline->start();
        ASSERT_TRUE(importEnded());
        QObject::disconnect(connection);
        const std::string log = logged.lines().join('\n').toStdString();
        EXPECT_TRUE(records().empty()) << "no new record";
        EXPECT_TRUE(host->suggested.isEmpty());

        if (row.inUse) {
            EXPECT_EQ(pipeline->stage().kind, ImportPipeline::Stage::Kind::failed);
            EXPECT_EQ(pipeline->stage().message.text(),
                      "saving failed: the record is open elsewhere");
            EXPECT_EQ(host->records[key].lines, saved.lines);
            EXPECT_TRUE(host->regenerated.isEmpty());
            continue;
        }
        ASSERT_EQ(pipeline->stage().kind, Kind::done)
            << pipeline->stage().message.text().toStdString() << "\n"
            << log;
        EXPECT_EQ(stages, (QList<Kind>{Kind::transcribing, Kind::saving, Kind::notes, Kind::done}));
        EXPECT_TRUE(cancelRefused) << "the old transcript is gone: the run finishes";
        EXPECT_EQ(pipeline->savedName(), QString::fromStdString(target.name));
        EXPECT_EQ(pipeline->savedProject(), "Apollo");
        EXPECT_EQ(host->regenerated, QStringList{key});
        EXPECT_EQ(pipeline->notesText(), "- again");
        EXPECT_EQ(pipeline->notesStatus().text(), "");

        const auto& lines = host->records[key].lines;
        ASSERT_GE(lines.size(), 2u) << log;
        QString all;
        QSet<QString> speakers;
        for (const auto& line : lines) {
            all += line.text.toLower() + " ";
            ASSERT_TRUE(line.s);
            EXPECT_GE(*line.s, 60.0) << "on the record's timeline";
            EXPECT_GE(line.t, *line.s);
            if (line.speaker) {
                speakers << *line.speaker;
            }
        }
        EXPECT_LT(all.indexOf("ready"), all.indexOf("comments")) << all.toStdString();
        EXPECT_EQ(speakers, (QSet<QString>{"Ann", "Bob"})) << log;
        EXPECT_TRUE(logged.lines()
                        .filter(QRegularExpression("^I \\[import\\] recognized again: \\d+ "
                                                   "lines in place of 2, \\d+ s for \\d+ s of "
                                                   "audio$"))
                        .size() == 1)
            << log;
    }
}

} // namespace
} // namespace corvela
